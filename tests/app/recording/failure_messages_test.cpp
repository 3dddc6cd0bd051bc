// The failures a person sees as message boxes: a camera that does not run, a microphone that
// cannot be opened, streams that cannot be rendered, and what Start Capture does after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/settings.h"
#include "media/filters.h"
#include "tests/app/recording/recording_fixture.h"
#include "tests/app/recording/stream_control_builder.h"

namespace {

// The code the graph's Run gives now (the graph is stopped again afterwards).
HRESULT GraphRunResult() {
    ComPtr<IMediaControl> control = App.FilterGraph.As<IMediaControl>();
    if (!control) return E_NOINTERFACE;
    const HRESULT hr = control->Run();
    control->Stop();
    StopAllFilters(App.FilterGraph.Get());
    return hr;
}

// "Error <code>: <what>", the code in lower-case hexadecimal.
std::string ErrorText(HRESULT hr, const char* what) {
    char code[16];
    snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(hr));
    return std::string("Error ") + code + ": " + what;
}

class FailureMessagesTest : public RecordingTest {
protected:
    void TearDown() override {
        // A file set aside for a recording that never started.
        if (!script_.file.empty()) DeleteFileA(script_.file.c_str());
        RecordingTest::TearDown();
    }

    // The boxes shown since the given count.
    std::vector<std::string> BoxesSince(size_t count) const {
        const std::vector<std::string> all = Boxes();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(count, all.size())), all.end());
    }

    // Start Capture failed: nothing records, and Start may be chosen again.
    void ExpectNotRecording() {
        EXPECT_FALSE(App.Capturing);
        EXPECT_EQ(App.RecordingArmed, 1);
    }
};

TEST_F(FailureMessagesTest, ACameraThatDoesNotRunIsReportedWithTheCodeOfRun) {
    for (unsigned long stillFlag : {0ul, static_cast<unsigned long>(simcam::kNoStillPin)}) {
        SCOPED_TRACE(stillFlag ? "without still pin" : "with still pin");
        if (!App.MainWindow) {
            StartWithAudio({SimCamera("Cam", simcam::kRunFails | stillFlag), SimMicrophone("Mic")});
        } else {
            ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam", simcam::kRunFails | stillFlag), SimMicrophone("Mic")}));
            App.DevicesMenuFresh = 0;
            App.CurrentVideoDevice = nullptr;
            SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(TopMenu(MENU_POS_DEVICES)), 1);
            SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST, 0);
        }
        const size_t before = Boxes().size();
        // Start-up (or the device change) showed its box before the watcher of the fixture: run again.
        App.Previewing = 0;
        ASSERT_TRUE(App.HavePreviewGraph);
        EXPECT_FALSE(RunPreview());
        const HRESULT hr = GraphRunResult();
        ASSERT_TRUE(FAILED(hr));
        EXPECT_EQ(BoxesSince(before), std::vector<std::string>{ErrorText(hr, "Cannot run preview graph")});
        EXPECT_FALSE(App.Previewing);
        EXPECT_TRUE(App.HavePreviewGraph);
    }
}

TEST_F(FailureMessagesTest, ACameraThatDoesNotRunCannotRecordAndSaysWhy) {
    struct Case { bool streamControl; const char* message; };
    for (const Case& c : {Case{false, "Cannot run graph"}, Case{true, "Cannot start graph"}}) {
        SCOPED_TRACE(c.message);
        if (App.MainWindow) AppTest::TearDown();
        StartWithAudio({SimCamera("Cam", simcam::kRunFails), SimMicrophone("Mic")});
        ComPtr<StreamControlBuilder> builder;
        if (c.streamControl) {
            builder = ComPtr<StreamControlBuilder>::Adopt(new StreamControlBuilder(App.CaptureBuilder->InnerBuilder));
            App.CaptureBuilder->InnerBuilder = ComPtr<ICaptureGraphBuilder2>::Share(builder.Get());
        }
        const size_t before = Boxes().size();
        Start(c.streamControl ? "runfails_control.avi" : "runfails.avi");
        ExpectNotRecording();
        const std::vector<std::string> boxes = BoxesSince(before);
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_EQ(boxes[0], ErrorText(GraphRunResult(), c.message));
        // Without stream control the user confirmed before Run failed; with it, Run failed first.
        EXPECT_EQ(script_.readyFileShown.empty(), c.streamControl);
        DeleteFileA(script_.file.c_str());
        script_.readyFileShown.clear();
    }
}

TEST_F(FailureMessagesTest, AMicrophoneThatCannotBeOpenedLeavesTheVideoAlone) {
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Broken Mic", simcam::kBindFails)}));
    Watcher.reset(new DialogWatcher());
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Cannot create audio capture filter"});
    EXPECT_FALSE(App.AudioCaptureFilter);
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_TRUE(App.Previewing);
}

struct RenderCase {
    const char* name;
    std::vector<SimDevice> devices;
    bool previews;                       // the preview graph runs
    std::vector<std::string> atStart;    // boxes of building the first preview
    std::vector<std::string> atCapture;  // boxes of Start Capture, the preview's resumption included
};

class RenderFailure : public FailureMessagesTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderFailure, StartCaptureReportsTheStreamAndGoesBackToThePreview) {
    const RenderCase& c = GetParam();
    WriteProfileStringA(kSettingsSection, "CaptureCC", "1");
    StartWithAudio(c.devices);
    // Each build of the preview says the same; which boxes, not how often, is the point here.
    std::vector<std::string> atStart = startupMessages_;
    std::sort(atStart.begin(), atStart.end());
    atStart.erase(std::unique(atStart.begin(), atStart.end()), atStart.end());
    EXPECT_EQ(atStart, c.atStart);
    EXPECT_EQ(static_cast<bool>(App.Previewing), c.previews);

    const size_t before = Boxes().size();
    Start("render_failure.avi");
    ExpectNotRecording();
    EXPECT_EQ(BoxesSince(before), c.atCapture);
    EXPECT_FALSE(App.HaveCaptureGraph);
    EXPECT_FALSE(App.MuxFilter);
    EXPECT_EQ(static_cast<bool>(App.Previewing), c.previews);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RenderFailure,
    ::testing::Values(
        RenderCase{"CaptureRefused",
                   {SimCamera("Cam", simcam::kCaptureRefused), SimMicrophone("Mic")},
                   false,
                   {"This graph cannot preview!"},
                   {"Cannot render video capture stream", "This graph cannot preview!"}},
        RenderCase{"PreviewRefused",
                   {SimCamera("Cam", simcam::kPreviewPin | simcam::kPreviewRefused), SimMicrophone("Mic")},
                   false,
                   {"This graph cannot preview!"},
                   {"Cannot render video preview stream", "This graph cannot preview!"}},
        RenderCase{"AudioRefused",
                   {SimCamera("Cam"), SimMicrophone("Mic", simcam::kCaptureRefused)},
                   true,
                   {},
                   {"Cannot render audio capture stream"}}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// The quiet failure: the user does not choose a file.
TEST_F(FailureMessagesTest, StartCaptureWithoutAFileGoesBackToThePreviewQuietly) {
    StartWithAudio();
    script_.file.clear();  // the save-as dialog is cancelled
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_START_CAPTURE, 0);
    ExpectNotRecording();
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(App.Previewing);
    EXPECT_TRUE(App.HavePreviewGraph);
    EXPECT_FALSE(App.HaveCaptureGraph);
}

}  // namespace
