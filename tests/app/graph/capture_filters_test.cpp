#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "app/graph/crossbar_router.h"
#include "app/graph/capture_filters.h"
#include "app/graph/devices.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/settings.h"
#include "media/device_enumeration.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using CaptureFiltersTest = AppTest;

TEST_F(CaptureFiltersTest, CaptureFormatBecomesRgb24AndSettingsAreCorrectedToTheDevices) {
    WriteProfileStringA(kSettingsSection, "CaptureCC", "1");
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");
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

    SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(ProfileValue("CaptureAudio"), "0");
    EXPECT_EQ(ProfileValue("CaptureCC"), "0");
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

UINT CaptureAudioMenuState() {
    SendMessageA(App.MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(App.MainWindow)), 0);
    return GetMenuState(GetMenu(App.MainWindow), IDM_CAPTURE_AUDIO, MF_BYCOMMAND);
}

// The remembered microphone is unplugged for one session: that session records without sound
// and says so once, and the user's choice survives into the profile and comes back with the
// microphone.
TEST_F(CaptureFiltersTest, AMissingMicrophoneIsSaidOnceAndKeepsTheUsersChoice) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam"), SimMicrophone("Mic")}));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IEnumMoniker> microphones;
    ComPtr<IMoniker> microphone;
    ASSERT_EQ(EnumerateCategory(CLSID_AudioInputDeviceCategory, microphones), S_OK);
    ASSERT_EQ(NextMoniker(microphones.Get(), microphone), S_OK);
    wchar_t wide[kDeviceNameSize] = {};
    ASSERT_EQ(ReadDisplayName(microphone.Get(), wide, kDeviceNameSize), S_OK);
    char remembered[kDeviceNameSize] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, remembered, sizeof remembered, nullptr, nullptr);
    microphone = nullptr;
    microphones = nullptr;
    WriteProfileStringA(kSettingsSection, "AudioDevice2", remembered);
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");

    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimCamera("Second Cam")}));
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Cannot create audio capture filter"});
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_TRUE(App.Previewing);
    UINT state = CaptureAudioMenuState();
    EXPECT_FALSE(state & MF_CHECKED);
    EXPECT_TRUE(state & MF_GRAYED);

    // Another camera, the microphone still missing: nothing more is said.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST + 1, 0);
    EXPECT_EQ(MessagesShown().size(), 1u) << ::testing::PrintToString(MessagesShown());
    EXPECT_EQ(App.CaptureAudio, 0);
    SaveSettings();
    EXPECT_EQ(ProfileValue("CaptureAudio"), "1");

    // Plugged in again and chosen in the Devices menu: sound is recorded again.
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam"), SimCamera("Second Cam"), SimMicrophone("Mic")}));
    DEV_BROADCAST_DEVICEINTERFACE_A arrival = {};
    arrival.dbcc_size = sizeof arrival;
    arrival.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    arrival.dbcc_classguid = kCaptureInterfaceClass;
    SendMessageA(App.MainWindow, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&arrival));
    SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(TopMenu(MENU_POS_DEVICES)), 0);
    ASSERT_TRUE(App.AudioDeviceMonikers[0]);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    ASSERT_TRUE(App.AudioCaptureFilter);
    EXPECT_EQ(App.CaptureAudio, 1);
    EXPECT_TRUE(App.Previewing);
    state = CaptureAudioMenuState();
    EXPECT_TRUE(state & MF_CHECKED);
    EXPECT_FALSE(state & MF_GRAYED);
    EXPECT_EQ(MessagesShown().size(), 1u) << ::testing::PrintToString(MessagesShown());

    // The user's own choice is what is saved.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAPTURE_AUDIO, 0);
    EXPECT_EQ(App.CaptureAudio, 0);
    SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(ProfileValue("CaptureAudio"), "0");
}

TEST_F(CaptureFiltersTest, AudioWithoutVideoReportsTheMissingVideoFilter) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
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
