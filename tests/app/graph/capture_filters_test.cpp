/*
 * Starts the program with simulated devices and checks what setting up, switching and releasing
 * the capture filters leaves in the shared App state. Settings go in through the profile before
 * StartApp, devices are chosen by menu command or SwitchDevices, and results are read back from
 * App, the message list and the names of the filters in the graph. The last test releases
 * everything and then builds the graph again with the same devices.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/graph/capture_builder.h"
#include "app/graph/crossbar_router.h"
#include "app/graph/capture_filters.h"
#include "app/graph/devices.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/settings.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using CaptureFiltersTest = AppTest;

TEST_F(CaptureFiltersTest, CaptureFormatBecomesRgb24AndSettingsAreCorrectedToTheDevices) {
    WriteProfileStringA(kSettingsSection, "CaptureCC", "1");
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");
    // Both settings ask for something these devices cannot give, and they must be in the profile
    // before the start that corrects them.
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    ASSERT_TRUE(App.VideoStreamConfig);
    MediaTypePtr type;
    ASSERT_EQ(App.VideoStreamConfig->GetFormat(type.Put()), S_OK);
    EXPECT_TRUE(IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB24));
    EXPECT_TRUE(App.PlainVideoFormat);
    // No audio device was remembered, and the camera has neither VBI nor closed-caption pins.
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_EQ(App.CaptureCC, 0);
    EXPECT_EQ(App.CcAvailable, 0);
    EXPECT_FALSE(App.Crossbar);
    EXPECT_TRUE(MessagesShown().empty());

    // Closing the window saves the settings, so the profile is read only afterwards; the "1"
    // values stored above must have become "0".
    SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    char value[8];
    GetProfileStringA(kSettingsSection, "CaptureAudio", "", value, sizeof value);
    EXPECT_STREQ(value, "0");
    GetProfileStringA(kSettingsSection, "CaptureCC", "", value, sizeof value);
    EXPECT_STREQ(value, "0");
}

TEST_F(CaptureFiltersTest, ChosenMicrophoneJoinsTheGraphUnderItsName) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Desk Mic")}));
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    ASSERT_TRUE(App.AudioCaptureFilter);
    EXPECT_TRUE(App.AudioStreamConfig);
    const auto names = GraphFilterNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Desk Mic"), names.end());
    EXPECT_TRUE(App.Previewing);
}

TEST_F(CaptureFiltersTest, AudioWithoutVideoReportsTheMissingVideoFilter) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    // A microphone without a camera is refused as a whole: one message, and no graph is left for
    // the audio alone.
    SwitchDevices(nullptr, App.AudioDeviceMonikers[0].Get());
    const auto shown = MessagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Error 0: Cannot create video capture filter");
    EXPECT_FALSE(App.VideoCaptureFilter);
    EXPECT_FALSE(App.FilterGraph);
    EXPECT_FALSE(App.Previewing);
}

TEST_F(CaptureFiltersTest, ReleaseLeavesNothingBehindAndIsSafeTwice) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    // The preview stops first, then the graph comes apart, then the filters go; the second release
    // runs with the App pointers already empty.
    HaltPreview();
    DismantleGraph();
    ReleaseCaptureFilters();
    ReleaseCaptureFilters();
    EXPECT_FALSE(App.FilterGraph);
    EXPECT_FALSE(App.CaptureBuilder);
    EXPECT_FALSE(App.VideoCaptureFilter);
    EXPECT_FALSE(App.AudioCaptureFilter);
    EXPECT_FALSE(App.VideoStreamConfig);
    EXPECT_FALSE(App.AudioStreamConfig);
    // And the same devices can be set up again.
    EXPECT_TRUE(SetUpCaptureFilters());
    EXPECT_TRUE(AssemblePreviewGraph());
    EXPECT_TRUE(RunPreview());
}

}  // namespace
