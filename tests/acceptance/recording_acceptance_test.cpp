// OrvantaCam.exe records from the simulated camera and microphone, driven from outside like a
// person: Start Capture, the save-as dialog, the file-size and ready-to-capture dialogs, Esc.
// The files go to the artifacts folder "capture_acceptance", where
// scripts/check-capture-files.sh reads them back with ffprobe.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/device_enumeration.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/recording/dialog_script.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

namespace {

const char kSection[] = "vcapset";
const char kFolder[] = "capture_acceptance";

std::string MicrophoneDisplayName() {
    ComPtr<IEnumMoniker> monikers;
    if (EnumerateCategory(CLSID_AudioInputDeviceCategory, monikers) != S_OK) return "";
    ComPtr<IMoniker> moniker;
    if (NextMoniker(monikers.Get(), moniker) != S_OK) return "";
    wchar_t wide[1024];
    char name[1024];
    ReadDisplayName(moniker.Get(), wide, 1024);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
    return name;
}

std::string StatusLine(HWND main) {
    HWND bar = FindWindowExA(main, nullptr, "StatusClass", nullptr);
    char text[256] = {};
    GetWindowTextA(FindWindowExA(bar, nullptr, "SText", nullptr), text, sizeof text);
    return text;
}

// Polls the status line until the condition holds; false on timeout.
template <typename Condition>
bool WaitForStatus(HWND main, Condition condition, DWORD timeoutMs, std::string* line) {
    const DWORD start = GetTickCount();
    for (;;) {
        *line = StatusLine(main);
        if (condition(*line)) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(15);
    }
}

bool IsRunningLine(const std::string& line, unsigned* seconds) {
    long frames = 0, dropped = 0;
    unsigned whole = 0, tenth = 0;
    if (sscanf(line.c_str(), "Captured %ld frames (%ld dropped) %u.%usec", &frames, &dropped, &whole, &tenth) != 4) {
        return false;
    }
    *seconds = whole;
    return true;
}

// A real Esc key press, through the platform's input queue, at the program's main window.
void PressEscape(HWND main) {
    SetForegroundWindow(main);
    SetActiveWindow(main);
    Sleep(100);
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

struct Recording {
    std::string finalLine;
    long frames = -1;
    double seconds = 0;
    long dropped = -1;
};

class RecordingAcceptance : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WriteProfileStringA(kSection, nullptr, nullptr);
        ASSERT_TRUE(UseSimulatedDevices({SimCamera(), SimMicrophone()}));
        const std::string microphone = MicrophoneDisplayName();
        ASSERT_FALSE(microphone.empty());
        // A microphone remembered in the profile, so that audio is recorded from the start.
        WriteProfileStringA(kSection, "AudioDevice2", microphone.c_str());
        folder_ = ArtifactFile(kFolder, "");
        CreateDirectoryA(folder_.c_str(), nullptr);
    }

    void TearDown() override {
        if (main_) PostMessageA(main_, WM_CLOSE, 0, 0);
        watcher_.reset();
        WriteProfileStringA(kSection, nullptr, nullptr);
        UseDefaultSimulatedDevices();
        CoUninitialize();
    }

    void Launch() {
        ASSERT_TRUE(program_.Start("OrvantaCam.exe"));
        watcher_.reset(new DialogWatcher(program_.ProcessId(), [this](HWND dialog, const SeenDialog& seen) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (seen.Caption == "Set Capture File") return TypeFileName(dialog, file_) ? IDOK : IDCANCEL;
            if (seen.Caption == "Error") boxes_.push_back(seen.Text);
            return IDOK;
        }));
        main_ = program_.WaitForWindow("OrvantaCam", 20000);
        ASSERT_NE(main_, nullptr);
    }

    // Starts a recording into a new file and waits until it runs.
    void StartRecording(const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            file_ = folder_ + name;
        }
        DeleteFileA((folder_ + name).c_str());
        PostMessageA(main_, WM_COMMAND, IDM_START_CAPTURE, 0);
        std::string line;
        unsigned seconds = 0;
        ASSERT_TRUE(WaitForStatus(main_, [&](const std::string& l) { return IsRunningLine(l, &seconds); }, 30000, &line))
            << "status: " << line << "; boxes: " << ::testing::PrintToString(Boxes());
    }

    void WaitUntilRecorded(unsigned seconds) {
        std::string line;
        unsigned shown = 0;
        EXPECT_TRUE(WaitForStatus(
            main_, [&](const std::string& l) { return IsRunningLine(l, &shown) && shown >= seconds; }, seconds * 1000 + 5000,
            &line))
            << line;
    }

    Recording WaitForFinalLine(DWORD timeoutMs) {
        Recording r;
        const bool seen = WaitForStatus(
            main_, [&](const std::string& l) { return ParseFinalStatus(l, &r.frames, &r.seconds, &r.dropped); },
            timeoutMs, &r.finalLine);
        EXPECT_TRUE(seen) << "status: " << r.finalLine;
        return r;
    }

    void KeepForCheck(const std::string& name, double fps, long frames, double seconds, const Recording& r,
                      int framesPercent = 5) {
        std::ofstream manifest(folder_ + name + ".manifest");
        char text[256];
        snprintf(text, sizeof text, "%s 640 480 %g %ld %g 1 %ld %d", name.c_str(), fps, frames, seconds, r.frames,
                 framesPercent);
        manifest << text << "\n";
    }

    std::vector<std::string> Boxes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return boxes_;
    }

    bool PictureMoves() {
        POINT origin = {0, 0};
        ClientToScreen(main_, &origin);
        RECT picture = {origin.x, origin.y, origin.x + 640, origin.y + 480};
        const auto first = CaptureScreenRect(picture);
        Sleep(400);
        const auto second = CaptureScreenRect(picture);
        return !first.empty() && first != second;
    }

    void CloseAndExpectCleanExit() {
        PostMessageA(main_, WM_CLOSE, 0, 0);
        DWORD exitCode = 99;
        const bool exited = program_.WaitForExit(15000, &exitCode);
        if (!exited) SaveScreenshot(nullptr, "acceptance_recording_not_closed");
        EXPECT_TRUE(exited);
        EXPECT_EQ(exitCode, 0u);
        main_ = nullptr;
    }

    ProgramRunner program_;
    std::unique_ptr<DialogWatcher> watcher_;
    HWND main_ = nullptr;
    std::string folder_;
    std::mutex mutex_;
    std::string file_;
    std::vector<std::string> boxes_;
};

// The only box this platform shows on the way: its multiplexer cannot choose a master stream.
void ExpectNoUnexpectedBox(const std::vector<std::string>& boxes) {
    for (const std::string& text : boxes) EXPECT_EQ(text, "SetMasterStream failed!");
}

TEST_F(RecordingAcceptance, FiveSecondsStoppedWithEscTwiceIntoNewFiles) {
    Launch();
    for (const char* name : {"first.avi", "second.avi"}) {
        StartRecording(name);
        WaitUntilRecorded(5);
        PressEscape(main_);
        const Recording r = WaitForFinalLine(5000);
        EXPECT_GE(r.seconds, 5.0) << r.finalLine;
        EXPECT_LT(r.seconds, 6.0) << r.finalLine;
        // The machine is shared: a frame may be lost now and then (the benchmark holds the no-drop goal).
        EXPECT_LE(r.dropped, 7) << r.finalLine;
        KeepForCheck(name, 30, 150, 5, r);
        SaveScreenshot(main_, std::string("acceptance_recorded_") + name);
        // The preview comes back.
        std::string line;
        EXPECT_TRUE(WaitForStatus(main_, [](const std::string& l) { return l.find("framerate") != std::string::npos; },
                                  5000, &line))
            << line;
    }
    EXPECT_TRUE(PictureMoves());
    ExpectNoUnexpectedBox(Boxes());
    CloseAndExpectCleanExit();
}

TEST_F(RecordingAcceptance, ThreeSecondTimeLimitStopsByItselfAndThePreviewResumes) {
    WriteProfileStringA(kSection, "UseTimeLimit", "1");
    WriteProfileStringA(kSection, "TimeLimit", "3");
    Launch();
    StartRecording("limit3.avi");
    const Recording r = WaitForFinalLine(10000);
    EXPECT_GE(r.seconds, 3.0) << r.finalLine;
    EXPECT_LT(r.seconds, 3.3) << r.finalLine;
    // The graph's clock starts a moment after Run returns (about 0.17 s measured under Wine), and
    // the limit counts from Run: on three seconds that start weighs twice what it does on five.
    KeepForCheck("limit3.avi", 30, 90, 3, r, 10);
    std::string line;
    EXPECT_TRUE(WaitForStatus(main_, [](const std::string& l) { return l.find("framerate") != std::string::npos; }, 5000,
                              &line))
        << line;
    EXPECT_TRUE(PictureMoves());
    ExpectNoUnexpectedBox(Boxes());
    CloseAndExpectCleanExit();
}

TEST_F(RecordingAcceptance, FifteenFramesASecondWithUseFrameRate) {
    WriteProfileStringA(kSection, "UseFrameRate", "1");
    WriteProfileStringA(kSection, "FrameRate", "666666");
    Launch();
    StartRecording("rate15.avi");
    WaitUntilRecorded(4);
    PressEscape(main_);
    const Recording r = WaitForFinalLine(5000);
    EXPECT_GE(r.seconds, 4.0) << r.finalLine;
    EXPECT_LT(r.seconds, 5.0) << r.finalLine;
    KeepForCheck("rate15.avi", 15, static_cast<long>(r.seconds * 15 + 0.5), r.seconds, r);
    ExpectNoUnexpectedBox(Boxes());
    CloseAndExpectCleanExit();
}

}  // namespace
