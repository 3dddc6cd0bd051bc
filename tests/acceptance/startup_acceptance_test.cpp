// OrvantaCam.exe started as a person would start it, looked at and closed from outside.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

namespace {

const char kSection[] = "vcapset";

std::string ProfileValue(const char* key) {
    char value[1100];
    GetProfileStringA(kSection, key, "<absent>", value, sizeof value);
    return value;
}

TEST(StartupAcceptance, OpensWithMenuBarAndStatusBarAndClosesCleanly) {
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    WriteProfileStringA(kSection, nullptr, nullptr);
    WriteProfileStringA(kSection, "AudioDevice2", "kept microphone");

    ProgramRunner program;
    ASSERT_TRUE(program.Start("OrvantaCam.exe"));
    HWND main = program.WaitForWindow("OrvantaCam", 20000);
    ASSERT_NE(main, nullptr) << "no main window titled OrvantaCam";

    HWND bar = FindWindowExA(main, nullptr, "StatusClass", nullptr);
    ASSERT_NE(bar, nullptr) << "no status bar";
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_NE(FindWindowExA(bar, nullptr, "SText", nullptr), nullptr);

    // A menu bar sits between the caption and the client area.
    RECT window, client;
    GetWindowRect(main, &window);
    GetClientRect(main, &client);
    POINT clientTop = {0, 0};
    ClientToScreen(main, &clientTop);
    const int nonClientTop = clientTop.y - window.top;
    EXPECT_GE(nonClientTop, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));

    // The status bar runs along the bottom of the client area.
    RECT barRect;
    GetWindowRect(bar, &barRect);
    POINT clientBottom = {client.right, client.bottom};
    ClientToScreen(main, &clientBottom);
    EXPECT_NEAR(barRect.bottom, clientBottom.y + GetSystemMetrics(SM_CYBORDER), 1);
    EXPECT_GT(barRect.bottom - barRect.top, 4);

    Sleep(300);
    EXPECT_FALSE(SaveScreenshot(main, "acceptance_startup").empty());

    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD exitCode = 1234;
    ASSERT_TRUE(program.WaitForExit(15000, &exitCode)) << "the program did not end after WM_CLOSE";
    EXPECT_EQ(exitCode, 0u);

    // Closing wrote the settings; the audio device is never written.
    EXPECT_EQ(ProfileValue("WantPreview"), "1");
    // No audio device is chosen at start unless one is remembered, so audio capture is off.
    EXPECT_EQ(ProfileValue("CaptureAudio"), "0");
    EXPECT_EQ(ProfileValue("MasterStream"), "1");
    EXPECT_EQ(ProfileValue("FrameRate"), "333333");
    EXPECT_EQ(ProfileValue("TimeLimit"), "0");
    EXPECT_EQ(ProfileValue("VideoDevice2").rfind("@device:", 0), 0u) << ProfileValue("VideoDevice2");
    EXPECT_EQ(ProfileValue("AudioDevice2"), "kept microphone");
    WriteProfileStringA(kSection, nullptr, nullptr);
}

}  // namespace
