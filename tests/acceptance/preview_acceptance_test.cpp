// OrvantaCam.exe on simulated cameras: it chooses, previews and remembers the camera.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "media/device_enumeration.h"
#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

namespace {

const char kSection[] = "vcapset";

std::string ProfileValue(const char* key) {
    char value[1100];
    // The default text tells a key that was never written from one holding an empty value.
    GetProfileStringA(kSection, key, "<absent>", value, sizeof value);
    return value;
}

// The names come in enumeration order, and the test relies on it: the first entry is the camera
// the program is expected to choose when none is remembered. An empty result also stands for a
// category that could not be enumerated.
std::vector<std::string> VideoDisplayNames() {
    std::vector<std::string> names;
    ComPtr<IEnumMoniker> monikers;
    if (EnumerateCategory(CLSID_VideoInputDeviceCategory, monikers) != S_OK) return names;
    ComPtr<IMoniker> moniker;
    while (NextMoniker(monikers.Get(), moniker) == S_OK) {
        wchar_t wide[1024];
        char name[1024];
        ReadDisplayName(moniker.Get(), wide, 1024);
        WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
        names.push_back(name);
    }
    return names;
}

// The starting values are ones the test's expectations reject, so a run that returns early fails
// on them without a separate flag.
struct RunResult {
    std::string status;
    LONG clientWidth = 0;
    bool pictureMoves = false;
    DWORD exitCode = 99;
};

// Starts the program, reads the status line before the first frame-rate tick replaces it,
// checks the picture moves, and closes it.
RunResult RunOnce(const std::string& screenshotName) {
    RunResult result;
    ProgramRunner program;
    if (!program.Start("OrvantaCam.exe")) return result;
    HWND main = program.WaitForWindow("OrvantaCam", 20000);
    if (!main) return result;
    HWND bar = FindWindowExA(main, nullptr, "StatusClass", nullptr);
    // The line is set once the preview runs, which a loaded machine may take a while to reach.
    char text[256] = {};
    const DWORD start = GetTickCount();
    do {
        // The text window is looked up again on each round, so it may appear after the bar itself.
        // If 15 seconds pass without a text, status stays empty and the comparison with the
        // camera's name fails.
        GetWindowTextA(FindWindowExA(bar, nullptr, "SText", nullptr), text, sizeof text);
        if (text[0]) break;
        Sleep(20);
    } while (GetTickCount() - start < 15000);
    result.status = text;

    RECT client;
    GetClientRect(main, &client);
    result.clientWidth = client.right;
    POINT origin = {0, 0};
    // The capture works in screen coordinates, so the client area's corner is converted first.
    ClientToScreen(main, &origin);
    RECT picture = {origin.x, origin.y, origin.x + 640, origin.y + 480};
    const auto first = CaptureScreenRect(picture);
    Sleep(400);
    const auto second = CaptureScreenRect(picture);
    result.pictureMoves = !first.empty() && first != second;
    // Taken before the close is posted, while the window is still there to be captured.
    SaveScreenshot(main, screenshotName);

    PostMessageA(main, WM_CLOSE, 0, 0);
    program.WaitForExit(15000, &result.exitCode);
    return result;
}

class PreviewAcceptance : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // A null key removes the whole section, so the program starts with no camera remembered.
        WriteProfileStringA(kSection, nullptr, nullptr);
    }
    void TearDown() override {
        WriteProfileStringA(kSection, nullptr, nullptr);
        UseDefaultSimulatedDevices();
        CoUninitialize();
    }
};

TEST_F(PreviewAcceptance, ChoosesPreviewsAndRemembersTheCamera) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Camera One"), SimCamera("Camera Two"), SimMicrophone()}));
    const auto names = VideoDisplayNames();
    // An assertion and not an expectation, because names[0] and names[1] are read below.
    ASSERT_EQ(names.size(), 2u);

    RunResult run = RunOnce("acceptance_preview_first_start");
    EXPECT_EQ(run.status, "Camera One");
    EXPECT_EQ(run.clientWidth, 640);
    EXPECT_TRUE(run.pictureMoves);
    EXPECT_EQ(run.exitCode, 0u);
    // The choice made without a remembered camera must have been written back to the profile.
    EXPECT_EQ(ProfileValue("VideoDevice2"), names[0]);

    // The second camera is remembered on purpose: choosing it cannot be confused with falling back
    // to the first in the list.
    WriteProfileStringA(kSection, "VideoDevice2", names[1].c_str());
    run = RunOnce("acceptance_preview_remembered");
    EXPECT_EQ(run.status, "Camera Two");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(ProfileValue("VideoDevice2"), names[1]);

    // The remembered camera is unplugged: the first camera is chosen.
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Camera Three"), SimMicrophone()}));
    // Written again so that the fallback case does not depend on what the run before left in the
    // profile.
    WriteProfileStringA(kSection, "VideoDevice2", names[1].c_str());
    const auto now = VideoDisplayNames();
    ASSERT_EQ(now.size(), 1u);
    // If the new camera had the remembered display name, the program would simply find it again
    // and the fallback would go untested.
    ASSERT_NE(now[0], names[1]);
    run = RunOnce("acceptance_preview_fallback");
    EXPECT_EQ(run.status, "Camera Three");
    EXPECT_EQ(run.exitCode, 0u);
    // The fallback also replaces the remembered name of the camera that has gone.
    EXPECT_EQ(ProfileValue("VideoDevice2"), now[0]);
}

}  // namespace
