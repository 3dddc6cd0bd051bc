/*
 * Runs the program against simulated cameras and microphones and checks that the Devices menu, the
 * chosen camera, the capture graph and the status line agree. A test starts the program with
 * StartApp, acts on it by window messages or by direct calls such as SwitchDevicesByName, then
 * reads back the menu, the graph's filters and the messages shown. UseSimulatedDevices changes
 * what an enumeration finds: before StartApp it lets a test prepare settings, afterwards it makes
 * the menu stale. The program's state is the global App, which tests both inspect and alter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/graph/capture_builder.h"
#include "app/graph/devices.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "media/device_enumeration.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

using DevicesTest = AppTest;

// Gives the name in the ANSI form that SwitchDevicesByName and the profile entry take. The slot
// must hold a moniker, so the program has to be started with more than `slot` cameras.
std::string DisplayNameOfVideoDevice(int slot) {
    wchar_t wide[1024] = {};
    ReadDisplayName(App.VideoDeviceMonikers[slot].Get(), wide, 1024);
    char name[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
    return name;
}

TEST_F(DevicesTest, ListsCamerasThenMicrophoneAndChoosesTheFirstCamera) {
    ASSERT_TRUE(StartApp({SimCamera("Camera One"), SimCamera("Camera Two"), SimMicrophone("Desk Microphone")}));
    // Camera commands count up from 16 and microphone commands from 26, whatever the position in
    // the menu: the microphone is the fourth entry here but still has id 26.
    const auto entries = ReadMenu(TopMenu(MENU_POS_DEVICES));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Id, 16u);
    EXPECT_EQ(entries[0].Text, "Camera One");
    EXPECT_TRUE(entries[0].Checked);
    EXPECT_EQ(entries[1].Id, 17u);
    EXPECT_EQ(entries[1].Text, "Camera Two");
    EXPECT_FALSE(entries[1].Checked);
    EXPECT_TRUE(entries[2].Separator);
    EXPECT_EQ(entries[3].Id, 26u);
    EXPECT_EQ(entries[3].Text, "Desk Microphone");
    EXPECT_EQ(App.VideoDeviceCount, 2);

    EXPECT_EQ(StatusText(), "Camera One");
    EXPECT_TRUE(App.Previewing);
    RECT client;
    GetClientRect(App.MainWindow, &client);
    EXPECT_EQ(client.right, 640);
    // The client area is the 480-line picture plus the status bar and one border line; the width
    // is the picture's alone.
    EXPECT_EQ(client.bottom, 480 + StatusBarHeight() + GetSystemMetrics(SM_CYBORDER));
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(DevicesTest, ChoosesTheRememberedCameraAndFallsBackToTheFirst) {
    ASSERT_TRUE(StartApp({SimCamera("Camera One"), SimCamera("Camera Two")}));
    const std::string second = DisplayNameOfVideoDevice(1);
    const std::string first = DisplayNameOfVideoDevice(0);

    struct Case { std::string remembered; int chosen; };
    // The first case names the camera in slot 1. The other three match no listed camera and must
    // land on slot 0.
    const Case cases[] = {{second, 1}, {"", 0}, {"@device:sw:{not-a-device}\\gone", 0}, {"garbage", 0}};
    for (const Case& c : cases) {
        App.CurrentVideoDevice = nullptr;  // force a real switch
        SwitchDevicesByName(c.remembered.c_str(), "");
        ASSERT_TRUE(App.CurrentVideoDevice);
        // IsEqual compares the devices the monikers stand for, not the pointers, so a separate
        // moniker for the same camera passes.
        EXPECT_EQ(App.CurrentVideoDevice->IsEqual(App.VideoDeviceMonikers[c.chosen].Get()), S_OK)
            << "remembered '" << c.remembered << "'";
        const auto entries = ReadMenu(TopMenu(MENU_POS_DEVICES));
        EXPECT_EQ(entries[c.chosen].Checked, true);
        // With two cameras, 1 - chosen is the other one: chosen 1 looks at entry 0.
        EXPECT_EQ(entries[1 - c.chosen].Checked, false);
    }

    // The last case fell back to Camera One, so its name is the one that must be stored.
    // Reordering the cases changes this expectation.
    SaveSettings();
    char stored[1024] = {};
    GetProfileStringA(kSettingsSection, "VideoDevice2", "", stored, sizeof stored);
    EXPECT_EQ(stored, first);
}

TEST_F(DevicesTest, WithoutCameraAsksTwiceAndRunsWithoutPicture) {
    const DWORD start = GetTickCount();
    ASSERT_TRUE(StartApp({SimMicrophone()}));
    // Ten attempts have nine waits between them, 9 x 500 = 4500 ms. The clock starts before
    // StartApp because the waiting happens inside it, and the unsigned difference stays right if
    // the tick count wraps.
    EXPECT_GE(GetTickCount() - start, 4500u);  // ten attempts, 500 ms apart
    const auto shown = MessagesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Please check you camera plug in!");
    EXPECT_EQ(shown[1], "Please check you camera plug in again!");
    const auto entries = ReadMenu(TopMenu(MENU_POS_DEVICES));
    ASSERT_EQ(entries.size(), 1u);  // the microphone only, no separator
    EXPECT_EQ(entries[0].Id, 26u);
    EXPECT_FALSE(App.VideoCaptureFilter);
    EXPECT_FALSE(App.Previewing);
    PumpMessages(200);
    EXPECT_TRUE(IsWindow(App.MainWindow));
}

TEST_F(DevicesTest, SwitchingCamerasRebuildsAndKeepsOnlyOneGraph) {
    ASSERT_TRUE(StartApp({SimCamera("Camera One"), SimCamera("Camera Two"), SimMicrophone()}));
    const DWORD start = GetTickCount();
    const size_t filtersAtStart = GraphFilterNames().size();  // camera, microphone, preview chain
    for (int i = 0; i < 10; ++i) {
        // Each round picks the camera not in use, so each command is a real switch: i = 0 sends 17
        // for Camera Two, i = 1 sends 16 for Camera One.
        SendMessageA(App.MainWindow, WM_COMMAND, 16 + (i + 1) % 2, 0);
        ASSERT_TRUE(App.Previewing) << "switch " << i;
        const auto names = GraphFilterNames();
        const std::string chosen = (i + 1) % 2 ? "Camera Two" : "Camera One";
        const std::string other = (i + 1) % 2 ? "Camera One" : "Camera Two";
        EXPECT_EQ(std::count(names.begin(), names.end(), chosen), 1) << "switch " << i;
        EXPECT_EQ(std::count(names.begin(), names.end(), other), 0) << "switch " << i;
        // The two counts above cover only the cameras. The total also catches a filter of the old
        // preview chain left behind.
        EXPECT_EQ(names.size(), filtersAtStart) << "switch " << i << ": " << ::testing::PrintToString(names);
        EXPECT_EQ(StatusText(), chosen);
    }
    EXPECT_LT(GetTickCount() - start, 30000u);
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(DevicesTest, ChoosingTheCurrentDeviceRebuildsNothing) {
    ASSERT_TRUE(StartApp({SimCamera("Camera One"), SimMicrophone()}));
    IBaseFilter* filter = App.VideoCaptureFilter.Get();
    // The marker shows that the command was handled: the camera's name must be written back
    // although the filter stays the same.
    StatusSetText(App.StatusWindow, "something else");
    SendMessageA(App.MainWindow, WM_COMMAND, 16, 0);
    EXPECT_EQ(App.VideoCaptureFilter.Get(), filter);
    EXPECT_EQ(StatusText(), "Camera One");
}

TEST_F(DevicesTest, ChoosingTheRememberedDeviceAgainRebuildsNothingAndKeepsTheInput) {
    const std::vector<SimDevice> devices = {SimCamera("Camera One"),
                                            SimCamera("TV Card", simcam::kAnalogInput | simcam::kCompositeFirst)};
    // Comes before StartApp so that the enumeration below already finds the simulated TV card and
    // its name can be stored for the program to read at start.
    ASSERT_TRUE(UseSimulatedDevices(devices));
    {
        // The TV card is remembered from the last run.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ComPtr<IEnumMoniker> cameras;
        ComPtr<IMoniker> camera;
        ASSERT_EQ(EnumerateCategory(CLSID_VideoInputDeviceCategory, cameras), S_OK);
        // Two steps leave the second device, the TV card, in `camera`.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(NextMoniker(cameras.Get(), camera), S_OK);
        wchar_t wide[1024] = {};
        ASSERT_EQ(ReadDisplayName(camera.Get(), wide, 1024), S_OK);
        char name[1024] = {};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
        WriteProfileStringA(kSettingsSection, "VideoDevice2", name);
        // Both interfaces must be released before CoUninitialize closes the apartment they live
        // in.
        camera = nullptr;
        cameras = nullptr;
        CoUninitialize();
    }
    ASSERT_TRUE(StartApp(devices));
    ASSERT_EQ(StatusText(), "TV Card");
    ASSERT_TRUE(ReadMenu(TopMenu(MENU_POS_DEVICES))[1].Checked);

    const UINT composite = IDM_OPTION_FIRST + App.VideoInputMenuPos + 1;
    SendMessageA(App.MainWindow, WM_COMMAND, composite, 0);
    // Checked before the device is chosen again, so that the same check afterwards shows the
    // routing was kept and not merely never set.
    ASSERT_EQ(CrossbarRoutedInput(1, 0, 0), 0);
    const ComPtr<IBaseFilter> filter = App.VideoCaptureFilter;  // held, so a new one cannot take its address
    StatusSetText(App.StatusWindow, "something else");

    SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST + 1, 0);  // the checked TV card
    EXPECT_EQ(App.VideoCaptureFilter.Get(), filter.Get());
    EXPECT_EQ(CrossbarRoutedInput(1, 0, 0), 0);  // still the composite input
    // The menu's mark has to agree with the crossbar: routed input 0 goes with a check on entry 0.
    const auto inputs = ReadMenu(App.VideoInputMenu);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_TRUE(inputs[0].Checked);
    EXPECT_FALSE(inputs[1].Checked);
    EXPECT_EQ(StatusText(), "TV Card");
    EXPECT_TRUE(App.Previewing);
}

TEST_F(DevicesTest, StaleDevicesMenuIsRebuiltWhenItOpens) {
    ASSERT_TRUE(StartApp({SimCamera("Camera One"), SimMicrophone()}));
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Camera One"), SimCamera("Camera Plugged In"), SimMicrophone()}));
    HMENU devices = TopMenu(MENU_POS_DEVICES);
    // Sent as Windows does when a popup opens: the menu handle in wParam, its position in the low
    // word of lParam. The devices have already changed, but the fresh flag is still set, so the
    // three old entries stay.
    SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(devices), MENU_POS_DEVICES);
    EXPECT_EQ(ReadMenu(devices).size(), 3u);  // fresh: not enumerated again

    App.DevicesMenuFresh = 0;  // as after a capture-device arrival
    SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(devices), MENU_POS_DEVICES);
    const auto entries = ReadMenu(devices);
    // Two cameras, the separator and the microphone; the old menu had one camera less.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].Text, "Camera Plugged In");
    EXPECT_TRUE(entries[0].Checked);  // the current device keeps its mark
}

TEST_F(DevicesTest, DeviceEntriesBuiltDuringARecordingAreDisabled) {
    ASSERT_TRUE(StartApp({SimCamera("Camera One"), SimMicrophone()}));
    // Only the flag is set, no recording runs: the rebuild takes the state of the entries from it.
    App.Capturing = 1;
    App.DevicesMenuFresh = 0;
    RebuildDevicesMenu();
    for (const MenuEntry& e : ReadMenu(TopMenu(MENU_POS_DEVICES))) {
        if (!e.Separator) {
            EXPECT_TRUE(e.Disabled) << e.Text;
        }
    }
    // App is global, so the flag must not outlast the test.
    App.Capturing = 0;
}

TEST_F(DevicesTest, PreviewShowsTheMovingTestPictureAndTheFrameRate) {
    ASSERT_TRUE(StartApp({SimCamera(), SimMicrophone()}));
    // The status line does not carry the rate at once, so the test waits up to 5 seconds for it.
    // The sscanf below then requires the exact wording and returns 1 only if the number was read
    // too.
    ASSERT_TRUE(WaitFor([] { return StatusText().find("framerate") != std::string::npos; }, 5000));
    PumpMessages(2200);
    int rate = 0;
    ASSERT_EQ(sscanf(StatusText().c_str(), "Orvanta NB PC Camera framerate %d f/sec", &rate), 1) << StatusText();
    EXPECT_NEAR(rate, 30, 2);

    RECT client;
    GetClientRect(App.MainWindow, &client);
    // Mapping two points converts both corners of the rectangle from client to screen coordinates.
    MapWindowPoints(App.MainWindow, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // Limited to the 640 x 480 picture, so that changing text in the status bar cannot make the
    // two captures differ.
    RECT picture = {client.left, client.top, client.left + 640, client.top + 480};
    const auto before = CaptureScreenRect(picture);
    PumpMessages(300);
    const auto after = CaptureScreenRect(picture);
    EXPECT_NE(before, after);  // the picture moves
    SaveScreenshot(App.MainWindow, "devices_preview");
}

TEST_F(DevicesTest, BindFailureIsReportedAndNothingIsBuilt) {
    ASSERT_TRUE(StartApp({SimCamera("Broken Camera", simcam::kBindFails), SimMicrophone()}));
    const auto shown = MessagesShown();
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a "begins with" test. The
    // error number that follows is left open.
    EXPECT_EQ(shown[0].rfind("Error ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(": Cannot create video capture filter"), std::string::npos) << shown[0];
    // After a failed bind neither the filter nor the graph objects may remain, and the preview
    // must not count as running.
    EXPECT_FALSE(App.VideoCaptureFilter);
    EXPECT_FALSE(App.FilterGraph);
    EXPECT_FALSE(App.CaptureBuilder);
    EXPECT_FALSE(App.Previewing);
}

}  // namespace
