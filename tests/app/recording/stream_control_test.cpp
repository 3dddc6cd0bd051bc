// Recordings through a capture graph builder that controls streams, as on Windows: the capture
// stream is held off while the user confirms and started at the confirmation, while the preview
// keeps running from its own pin.
#include <gtest/gtest.h>

#include <atomic>

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "tests/app/recording/recording_fixture.h"
#include "tests/app/recording/stream_control_builder.h"
#include "tests/support/message_pump.h"

namespace {

constexpr REFERENCE_TIME kNever = 0x7FFFFFFFFFFFFFFF;

ComPtr<IAMDroppedFrames> PinCounts(const GUID& category) {
    ComPtr<IPin> pin;
    if (!App.CaptureBuilder || App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &category,
                                                           nullptr, FALSE, 0, pin.Put()) != S_OK) {
        return nullptr;
    }
    return pin.As<IAMDroppedFrames>();
}

long Delivered(IAMDroppedFrames* counts) {
    long n = -1;
    if (counts) counts->GetNumNotDropped(&n);
    return n;
}

class StreamControlRecordingTest : public RecordingTest {
protected:
    // The application's builder now reaches the platform's through the stream-controlling one.
    void UseStreamControl() {
        ASSERT_TRUE(App.CaptureBuilder && App.CaptureBuilder->InnerBuilder);
        builder_ = ComPtr<StreamControlBuilder>::Adopt(new StreamControlBuilder(App.CaptureBuilder->InnerBuilder));
        App.CaptureBuilder->InnerBuilder = ComPtr<ICaptureGraphBuilder2>::Share(builder_.Get());
    }

    ComPtr<StreamControlBuilder> builder_;
};

struct RecordCase { const char* name; unsigned long flags; bool previewPin; };

class StreamControlRecording : public StreamControlRecordingTest,
                               public ::testing::WithParamInterface<RecordCase> {};

TEST_P(StreamControlRecording, TheCaptureStreamStartsAtTheConfirmationAndRunsUntilTheStop) {
    const RecordCase c = GetParam();
    {
        StartWithAudio({SimCamera("Cam", c.flags), SimMicrophone("Mic")});
        UseStreamControl();

        // While the user decides, the capture pin delivers nothing; the preview pin goes on.
        ComPtr<IAMDroppedFrames> capture = PinCounts(PIN_CATEGORY_CAPTURE);
        ComPtr<IAMDroppedFrames> preview = PinCounts(PIN_CATEGORY_PREVIEW);
        ASSERT_TRUE(capture);
        ASSERT_EQ(static_cast<bool>(preview), c.previewPin);
        std::atomic<long> captureWhileAsked{-1}, previewWhileAsked{-1};
        script_.whileReady = [&] {
            const long c0 = Delivered(capture.Get()), p0 = Delivered(preview.Get());
            Sleep(800);
            captureWhileAsked = Delivered(capture.Get()) - c0;
            previewWhileAsked = Delivered(preview.Get()) - p0;
        };
        const long capturedBefore = Delivered(capture.Get());
        Start(c.name);
        script_.whileReady = nullptr;
        ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
        EXPECT_EQ(captureWhileAsked, 0);
        if (c.previewPin) {
            EXPECT_GT(previewWhileAsked, 10);
        }
        // The frames of the preview before the recording are not this recording's.
        EXPECT_GE(App.NotDroppedBase, capturedBefore);

        const std::vector<StreamControlCall> calls = builder_->Calls();
        ASSERT_EQ(calls.size(), 2u);
        for (const StreamControlCall& call : calls) {
            EXPECT_TRUE(IsEqualGUID(call.Category, PIN_CATEGORY_CAPTURE));
            EXPECT_TRUE(IsEqualGUID(call.Type, GUID_NULL));
            EXPECT_FALSE(call.HasFilter);
            EXPECT_EQ(call.StartCookie, 0);
            EXPECT_EQ(call.StopCookie, 0);
            EXPECT_EQ(call.PinsControlled, 2);  // the camera's and the microphone's capture pins
            EXPECT_EQ(call.Result, S_OK);
        }
        // Before the graph runs: no start yet, stop now.
        EXPECT_EQ(calls[0].GraphState, State_Stopped);
        EXPECT_TRUE(calls[0].HasStart);
        EXPECT_EQ(calls[0].Start, kNever);
        EXPECT_FALSE(calls[0].HasStop);
        // After the confirmation, in the running graph: start now, never stop.
        EXPECT_EQ(calls[1].GraphState, State_Running);
        EXPECT_FALSE(calls[1].HasStart);
        EXPECT_TRUE(calls[1].HasStop);
        EXPECT_EQ(calls[1].Stop, kNever);

        PumpMessages(2500);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
        EXPECT_FALSE(App.Capturing);
        EXPECT_EQ(builder_->Calls().size(), 2u);  // stopping is the graph's Stop alone
        ExpectFinalLineAndKeepFile(c.name, 30, 1);
        EXPECT_TRUE(App.Previewing);
    }
}

// With a preview pin the preview runs on while the user decides; through the platform's Smart
// Tee (which has no stream control of its own) the capture pin feeds both, and its earlier frames
// must not count for the recording.
INSTANTIATE_TEST_SUITE_P(Cameras, StreamControlRecording,
                         ::testing::Values(RecordCase{"stream_control_preview_pin.avi", simcam::kPreviewPin, true},
                                           RecordCase{"stream_control_tee.avi", 0, false}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                             return info.param.previewPin ? std::string("PreviewPin") : std::string("SmartTee");
                         });

TEST_F(StreamControlRecordingTest, CancellingWithStreamControlStopsTheGraphAndRestoresThePreview) {
    StartWithAudio({SimCamera("Cam", simcam::kPreviewPin), SimMicrophone("Mic")});
    UseStreamControl();
    script_.readyAnswer = IDCANCEL;
    Start("stream_control_cancelled.avi");
    EXPECT_FALSE(App.Capturing);
    EXPECT_TRUE(App.Previewing);
    EXPECT_FALSE(App.HaveCaptureGraph);
    const std::vector<StreamControlCall> calls = builder_->Calls();
    ASSERT_EQ(calls.size(), 1u);  // the capture stream was never started
    EXPECT_EQ(calls[0].Start, kNever);
    // The restored preview delivers frames again.
    ComPtr<IAMDroppedFrames> preview = PinCounts(PIN_CATEGORY_PREVIEW);
    const long before = Delivered(preview.Get());
    PumpMessages(1000);
    EXPECT_GT(Delivered(preview.Get()), before + 10);
}

}  // namespace
