// OrvantaCam.exe kept busy from outside for a while: device switches, preview toggles, stills
// saved automatically and recordings, cycle after cycle. Its handle, window, GDI/USER object and
// memory counts after the first cycle and after the last must stay within fixed bounds, no step may
// hang, and every recording must read back (tests/checks/check-capture-files.sh, ffprobe).
// ORVANTA_SOAK_SECONDS sets the length (60 by default; 600 for the long run) and
// ORVANTA_SOAK_RECORD_SECONDS the length of each recording (5, or 60 in runs of 300 s or more).
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "resources/orvantacam_ids.h"
#include "tests/acceptance/main_window_driver.h"
#include "tests/acceptance/orvantacam_fixture.h"
#include "tests/support/dialog_script.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/handle_counts.h"
#include "tests/support/program_runner.h"
#include "tests/support/simcam_devices.h"
#include "tests/support/window_search.h"

namespace {

const char kFolder[] = "soak";

// Growth allowed between the first and the last cycle. Each cycle rebuilds every graph, so a
// leak of one object per cycle shows as several over the run. Two leaks of the platform itself
// are allowed for, per cycle, as measured in isolation under Wine 8: its filter graph keeps one
// event of every graph it made and released (a cycle builds at most three), and its device
// enumerator and file dialog keep registry keys open on every use (up to 12 in a cycle).
constexpr long kEventsPerCycle = 3;
constexpr long kKeysPerCycle = 16;
constexpr long kOtherHandleGrowth = 6;  // threads, files, sections, ...: no allowance per cycle
constexpr long kGdiGrowth = 20;
constexpr long kUserGrowth = 20;
constexpr long kWindowGrowth = 0;
constexpr double kPrivateGrowthMb = 24.0;

unsigned EnvSeconds(const char* name, unsigned fallback) {
    const char* text = getenv(name);
    const long value = text ? strtol(text, nullptr, 10) : 0;
    return value > 0 ? static_cast<unsigned>(value) : fallback;
}

struct Counters {
    long handles = -1;
    long events = 0;
    long keys = 0;
    long gdi = -1;
    long user = -1;
    long windows = -1;
    double privateMb = -1;
};

// The process's top-level windows and every window inside them.
long CountWindows(DWORD processId) {
    long count = 0;
    for (HWND window : TopLevelWindows()) {
        if (WindowProcessId(window) != processId) continue;
        count += 1 + static_cast<long>(ChildWindows(window).size());
    }
    return count;
}

Counters ReadCounters(HANDLE process, DWORD processId) {
    Counters c;
    const HandleCounts handles = CountHandles(processId);
    c.handles = handles.Handles;
    c.events = handles.Events;
    c.keys = handles.Keys;
    // Wine answers 0 for both; Windows counts them.
    c.gdi = static_cast<long>(GetGuiResources(process, GR_GDIOBJECTS));
    c.user = static_cast<long>(GetGuiResources(process, GR_USEROBJECTS));
    c.windows = CountWindows(processId);
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        // Wine fills the committed private bytes in only as the page-file usage.
        const SIZE_T privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
        if (privateBytes) c.privateMb = privateBytes / (1024.0 * 1024.0);
    }
    return c;
}

std::string Describe(const Counters& c) {
    char text[240];
    snprintf(text, sizeof text,
             "handles %ld (events %ld, registry keys %ld), GDI objects %ld, USER objects %ld, windows %ld, "
             "private %.1f MB",
             c.handles, c.events, c.keys, c.gdi, c.user, c.windows, c.privateMb);
    return text;
}

bool MenuChecked(HWND main, UINT id) {
    return (GetMenuState(GetMenu(main), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

class SoakAcceptance : public OrvantaCamAcceptance {
protected:
    void SetUp() override {
        OrvantaCamAcceptance::SetUp();
        ASSERT_TRUE(
            UseDevicesRememberingTheMicrophone({SimCamera("Soak Camera A"), SimCamera("Soak Camera B"), SimMicrophone()}));
        folder_ = FreshArtifactFolder(kFolder) + "\\";
    }

    void TearDown() override {
        if (process_) CloseHandle(process_);
        OrvantaCamAcceptance::TearDown();
    }

    int Answer(HWND dialog, const SeenDialog& seen) override {
        if (seen.Caption == "Set Image File Path") return TypeFileName(dialog, folder_ + "Image") ? IDOK : IDCANCEL;
        // Room for a one-minute recording (about 1.7 GB); the free-space floor would end it sooner.
        if (seen.Caption == "Set File Size") TypeText(dialog, IDC_FILE_SIZE, "2000");
        return IDOK;
    }

    void Launch() {
        OrvantaCamAcceptance::Launch();
        if (HasFatalFailure()) return;
        process_ = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, program_.ProcessId());
        ASSERT_NE(process_, nullptr);
        std::string line;
        ASSERT_TRUE(WaitForStatus(main_, IsPreviewLine, 20000, &line)) << line;
    }

    // A menu command handled to its end; false when the program does not answer in time (a hang).
    bool Command(UINT id, DWORD timeoutMs = 30000) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(main_, WM_COMMAND, id, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
    }

    void ChooseCamera(int index) {
        const UINT id = IDM_VIDEO_DEVICE_FIRST + index;
        ASSERT_TRUE(Command(id)) << "switching to camera " << index + 1;
        EXPECT_TRUE(MenuChecked(main_, id)) << "camera " << index + 1;
        std::string line;
        EXPECT_TRUE(WaitForStatus(main_, IsPreviewLine, 10000, &line)) << "camera " << index + 1 << ": " << line;
    }

    void TogglePreviewTwice() {
        ASSERT_TRUE(Command(IDM_PREVIEW));
        ASSERT_TRUE(Command(IDM_PREVIEW));
        std::string line;
        EXPECT_TRUE(WaitForStatus(main_, IsPreviewLine, 10000, &line)) << line;
    }

    // Autosave on (the folder dialog answered; its first file type is JPEG), three stills, autosave
    // off. The numbering starts again at Image0000 each time: the files are written over.
    void StillsWithAutosave() {
        ASSERT_TRUE(Command(IDM_AUTOSAVE));
        for (int i = 0; i < 3; ++i) {
            char name[32];
            snprintf(name, sizeof name, "Image%04d.jpg", i);
            const std::string path = folder_ + name;
            FILETIME before = {};
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) before = data.ftLastWriteTime;
            ASSERT_TRUE(Command(IDM_GET_IMAGE));
            bool written = false;
            for (int wait = 0; wait < 200 && !written; ++wait) {
                Sleep(25);
                written = GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
                          CompareFileTime(&data.ftLastWriteTime, &before) != 0 && data.nFileSizeLow > 10000;
            }
            EXPECT_TRUE(written) << name;
        }
        ASSERT_TRUE(Command(IDM_AUTOSAVE));
    }

    void Record(int cycle, unsigned seconds) {
        char name[32];
        snprintf(name, sizeof name, "soak%02d.avi", cycle);
        ASSERT_NO_FATAL_FAILURE(StartRecording(name)) << name;
        std::string line;
        unsigned shown = 0;
        EXPECT_TRUE(WaitForStatus(
            main_, [&](const std::string& l) { return IsRunningLine(l, &shown) && shown >= seconds; },
            seconds * 1000 + 10000, &line))
            << name << ": " << line;
        ASSERT_TRUE(Command(IDM_STOP_CAPTURE)) << name;
        Recording r;
        EXPECT_TRUE(WaitForStatus(
            main_, [&](const std::string& l) { return ParseFinalStatus(l, &r.frames, &r.seconds, &r.dropped); }, 10000,
            &r.finalLine))
            << name << ": " << r.finalLine;
        // Readable with one 640x480 video and one audio stream, the frames the status line counted;
        // the count against the time is loose, the machine being shared during a long run.
        EXPECT_TRUE(WriteCaptureManifest(folder_, name, 30, static_cast<long>(r.seconds * 30 + 0.5), r.seconds, r, 10));
        EXPECT_TRUE(WaitForStatus(main_, IsPreviewLine, 10000, &line)) << name << ": " << line;
    }

    void Cycle(int cycle, unsigned recordSeconds) {
        ChooseCamera(1);
        ChooseCamera(0);
        TogglePreviewTwice();
        StillsWithAutosave();
        Record(cycle, recordSeconds);
    }

    HANDLE process_ = nullptr;
};

TEST_F(SoakAcceptance, CyclesStayWithinTheirResourcesAndNeverHang) {
    const unsigned seconds = EnvSeconds("ORVANTA_SOAK_SECONDS", 60);
    const unsigned recordSeconds = EnvSeconds("ORVANTA_SOAK_RECORD_SECONDS", seconds >= 300 ? 60 : 5);
    Launch();
    const DWORD start = GetTickCount();
    Cycle(1, recordSeconds);
    if (HasFatalFailure()) return;
    const Counters first = ReadCounters(process_, program_.ProcessId());
    printf("after cycle 1: %s\n", Describe(first).c_str());
    int cycles = 1;
    Counters last = first;
    while (cycles < 2 || GetTickCount() - start < seconds * 1000u) {
        Cycle(++cycles, recordSeconds);
        if (HasFatalFailure()) return;
        last = ReadCounters(process_, program_.ProcessId());
        printf("after cycle %d: %s\n", cycles, Describe(last).c_str());
    }
    printf("%d cycles in %.0f s\n", cycles, (GetTickCount() - start) / 1000.0);

    ASSERT_GE(first.handles, 0);
    const long laterCycles = cycles - 1;
    EXPECT_LE(last.events - first.events, kEventsPerCycle * laterCycles);
    EXPECT_LE(last.keys - first.keys, kKeysPerCycle * laterCycles);
    const long others = (last.handles - last.events - last.keys) - (first.handles - first.events - first.keys);
    EXPECT_LE(others, kOtherHandleGrowth);
    EXPECT_LE(last.gdi - first.gdi, kGdiGrowth);
    EXPECT_LE(last.user - first.user, kUserGrowth);
    EXPECT_LE(last.windows - first.windows, kWindowGrowth);
    ASSERT_GE(first.privateMb, 0);
    EXPECT_LE(last.privateMb - first.privateMb, kPrivateGrowthMb);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
    }

    PostMessageA(main_, WM_CLOSE, 0, 0);
    DWORD exitCode = 99;
    EXPECT_TRUE(program_.WaitForExit(20000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    main_ = nullptr;
}

}  // namespace
