/*
 * Checks how the preview graph is built, run, halted and dismantled, and how the program reacts to
 * events raised in it. The direct tests follow the order the functions need: assemble before run,
 * halt before dismantle. The event tests put events into the filter graph's own sink; the program
 * handles them later from its message loop, so these tests pump messages before they judge the
 * result. Results are read from the global App, the graph's filter names and the messages shown.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/graph/capture_builder.h"
#include "app/graph/capture_filters.h"
#include "app/graph/devices.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/main_window.h"
#include "app/shell/settings.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

using PreviewGraphTest = AppTest;

// Frame duration of the current capture format in units of 100 ns, or -1 when there is no stream
// configuration or no format, a value no real duration has. The cast needs a format block that is
// a VIDEOINFOHEADER.
LONGLONG CurrentFrameDuration() {
    MediaType type;
    if (!App.VideoStreamConfig || FAILED(App.VideoStreamConfig->GetFormat(type.Put())) || type.Empty()) return -1;
    return reinterpret_cast<VIDEOINFOHEADER*>(type.Get().pbFormat)->AvgTimePerFrame;
}

TEST_F(PreviewGraphTest, PreviewsFromTheCapturePinWhenThereIsNoPreviewPin) {
    struct Case { unsigned long flags; bool smartTee; };
    for (Case c : {Case{0, true}, Case{simcam::kPreviewPin, false}}) {
        ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam", c.flags), SimMicrophone()}));
        // Clearing the current device and the fresh flag makes the second pass take up the new
        // camera, although it has the same name as the first.
        App.CurrentVideoDevice = nullptr;
        App.DevicesMenuFresh = 0;
        // The first pass starts the program. The second finds its window and changes the camera of
        // the running program instead.
        if (!App.MainWindow) {
            ASSERT_TRUE(StartApp({SimCamera("Cam", c.flags), SimMicrophone()}));
        } else {
            // The list is rebuilt before the switch, so that the choice is made among the new
            // devices.
            RebuildDevicesMenu();
            SwitchDevicesByName("", "");
        }
        EXPECT_TRUE(App.HavePreviewGraph) << c.flags;
        EXPECT_TRUE(App.Previewing) << c.flags;
        ComPtr<IPin> capture;
        // FALSE for the "unconnected" argument accepts the pin whether or not it is connected; the
        // first case has it connected, the second does not.
        ASSERT_EQ(App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE,
                                              nullptr, FALSE, 0, capture.Put()),
                  S_OK);
        // Without a preview pin the builder splits the capture pin through a Smart Tee.
        ComPtr<IPin> partner;
        ComPtr<IBaseFilter> next;
        const bool captureConnected = SUCCEEDED(capture->ConnectedTo(partner.Put())) && partner;
        EXPECT_EQ(captureConnected, c.smartTee) << c.flags;
    }
}

TEST_F(PreviewGraphTest, BuildsOnceRunsOnceAndDismantlesToTheCaptureFilters) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);  // no audio device is chosen at start
    ASSERT_TRUE(App.AudioCaptureFilter);
    const auto built = GraphFilterNames();
    // Assembling and running again must both succeed as no-ops: the filter list stays the one
    // recorded above.
    EXPECT_TRUE(AssemblePreviewGraph());
    EXPECT_TRUE(RunPreview());
    EXPECT_EQ(GraphFilterNames(), built);

    ASSERT_TRUE(HaltPreview());
    EXPECT_FALSE(HaltPreview());  // quietly refused when not previewing
    // Takes away the preview chain but keeps the two capture filters, so a later build can start
    // from them.
    DismantleGraph();
    EXPECT_FALSE(App.HavePreviewGraph);
    EXPECT_FALSE(App.VideoWindow);
    const auto left = GraphFilterNames();
    ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
    EXPECT_NE(std::find(left.begin(), left.end(), "Cam"), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), "Mic"), left.end());
    EXPECT_FALSE(RunPreview());  // nothing built
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(PreviewGraphTest, RefusesQuietlyWhenAudioIsWantedWithoutAnAudioFilter) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    EXPECT_EQ(App.CaptureAudio, 0);  // corrected by the filter set-up
    // The existing graph has to go first: with one already built, AssemblePreviewGraph returns
    // true at once and the audio refusal would not show.
    HaltPreview();
    DismantleGraph();
    App.CaptureAudio = 1;
    EXPECT_FALSE(AssemblePreviewGraph());
    EXPECT_FALSE(App.HavePreviewGraph);
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(PreviewGraphTest, AppliesTheChosenFrameRateBeforeRunning) {
    // Settings must be in the profile before StartApp reads them. The rate is stored as a frame
    // duration: 10,000,000 / 666,666 is about 15.000015, which the program must hold as 15.0 while
    // the camera's format keeps 666666.
    WriteProfileStringA(kSettingsSection, "UseFrameRate", "1");
    WriteProfileStringA(kSettingsSection, "FrameRate", "666666");
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone()}));
    EXPECT_DOUBLE_EQ(App.FrameRate, 15.0);
    EXPECT_EQ(CurrentFrameDuration(), 666666);
    EXPECT_TRUE(App.Previewing);
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(PreviewGraphTest, TogglingPreviewTwentyTimesLeaksNoFilter) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone()}));
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    App.CaptureAudio = 1;
    const size_t filters = GraphFilterNames().size();
    const DWORD start = GetTickCount();
    for (int i = 0; i < 20; ++i) {
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_PREVIEW, 0);
        // The preview runs at the start, so even rounds switch it off and odd ones on. The last
        // round, i = 19, leaves it running, as checked after the loop.
        EXPECT_EQ(App.Previewing, i % 2 ? 1 : 0) << "toggle " << i;
        EXPECT_EQ(App.WantPreview, i % 2 ? 1 : 0) << "toggle " << i;
        // Capture Audio twice: a full graph reset and rebuild each time.
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAPTURE_AUDIO, 0);
        // The second command sets audio capture back, so each round starts with the same setting
        // and the filter count at the end can be compared with the first.
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAPTURE_AUDIO, 0);
    }
    EXPECT_EQ(GraphFilterNames().size(), filters);
    EXPECT_TRUE(App.Previewing);
    EXPECT_LT(GetTickCount() - start, 30000u);
    EXPECT_TRUE(MessagesShown().empty());
}

class GraphEventTest : public AppTest {
protected:
    // Queues an event as a filter in the graph would. S_OK says only that the sink took it; the
    // program's reaction comes once messages are pumped.
    void Notify(long code, LONG_PTR first, LONG_PTR second) {
        ComPtr<IMediaEventSink> sink = App.FilterGraph.As<IMediaEventSink>();
        ASSERT_TRUE(sink);
        ASSERT_EQ(sink->Notify(code, first, second), S_OK);
    }
};

TEST_F(GraphEventTest, ErrorAbortRestartsThePreviewAndReportsTheCode) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone()}));
    // With the preview halted first, Previewing can be true at the end only because the handler
    // restarted it.
    HaltPreview();
    Notify(EC_ERRORABORT, static_cast<LONG_PTR>(E_OUTOFMEMORY), 0);
    ASSERT_TRUE(WaitFor([this] { return !MessagesShown().empty(); }, 5000));
    // E_OUTOFMEMORY is 0x8007000E, shown as eight lower-case hex digits without a prefix.
    EXPECT_EQ(MessagesShown()[0], "ERROR during capture, error code=8007000e");
    EXPECT_TRUE(App.Previewing);
}

TEST_F(GraphEventTest, LostCaptureDeviceStopsAndWinsOverAnAbortInTheSameBatch) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone()}));
    HaltPreview();
    // No messages are pumped between the two notifications, so both are waiting when the program
    // reads its events. The loss must win although the abort was queued first.
    Notify(EC_ERRORABORT, static_cast<LONG_PTR>(E_FAIL), 0);
    Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(App.VideoCaptureFilter.Get()), 0);
    ASSERT_TRUE(WaitFor([this] { return !MessagesShown().empty(); }, 5000));
    // Leaves time for a second message to appear before exactly one is required.
    PumpMessages(300);
    const auto shown = MessagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Stopping Capture (Device Lost). Select New Capture Device");
    EXPECT_FALSE(App.Previewing);
}

TEST_F(GraphEventTest, LossOfAnotherDeviceOrItsArrivalChangesNothing) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone()}));
    Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(App.AudioCaptureFilter.Get()), 0);
    // The second parameter of EC_DEVICE_LOST tells the direction: 0 for a device removed, 1 for
    // one that is back. Even for the camera in use, 1 must not stop the preview.
    Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(App.VideoCaptureFilter.Get()), 1);  // arrival
    PumpMessages(500);
    EXPECT_TRUE(MessagesShown().empty());
    EXPECT_TRUE(App.Previewing);
}

TEST_F(PreviewGraphTest, EscapeWithoutRecordingDoesNothing) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone()}));
    const auto before = GraphFilterNames();
    SendMessageA(App.MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(App.Previewing);
    EXPECT_EQ(GraphFilterNames(), before);
}

}  // namespace
