// Start-up to the first preview frame on the screen: OrvantaCam.exe side by side with
// first_frame_program.exe (the camera into the Video Renderer, nothing else), round by round.
// Both are observed the same way, from outside: the clock starts before CreateProcess, and the
// first frame counts as rendered when the frame number the simulated camera stamps into the
// bottom-left pixels of every frame can be read off the screen at the bottom-left of a
// window of that process. Each program is closed (WM_CLOSE to its top-level windows) and has
// ended before the next round starts.
// Usage: startup_bench [rounds]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "simcam/frame_stamp.h"

namespace {

constexpr DWORD kFirstFrameTimeoutMs = 60000;

std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

// Reads the stamp from the screen row whose left end is at (x, y).
bool StampOnScreen(int x, int y, uint32_t* number) {
    constexpr int kWidth = static_cast<int>(simcam::kStampPixels);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool found = false;
    if (section && bits) {
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, kWidth, 1, screen, x, y, SRCCOPY);
        GdiFlush();
        found = simcam::ReadFrameStamp(static_cast<const uint8_t*>(bits), kWidth * 3, number);
        SelectObject(memory, old);
    }
    if (section) DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return found;
}

struct Search {
    DWORD ProcessId;
    std::vector<HWND> TopLevel;
    bool Stamped = false;
};

// The bottom-left of the window's client area carries the stamp once a frame is drawn there.
BOOL CALLBACK LookAtChild(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    RECT client;
    if (!GetClientRect(window, &client) || client.right < static_cast<LONG>(simcam::kStampPixels) || client.bottom < 1)
        return TRUE;
    POINT corner = {0, client.bottom - 1};
    ClientToScreen(window, &corner);
    uint32_t number = 0;
    if (StampOnScreen(corner.x, corner.y, &number)) {
        search->Stamped = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK LookAtTopLevel(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->ProcessId) return TRUE;
    search->TopLevel.push_back(window);
    if (LookAtChild(window, param) && !search->Stamped) EnumChildWindows(window, LookAtChild, param);
    return TRUE;
}

// One program started, timed to its first stamped frame on the screen, and closed again.
class Launch {
public:
    explicit Launch(std::string exe) : exe_(std::move(exe)) {}

    bench::Side Make() {
        return {[this](double* ms) { return Run(ms); }, [this] { Close(); }};
    }

private:
    bool Run(double* ms) {
        const std::string folder = ProgramFolder();
        const std::string path = folder + "\\" + exe_;
        std::string commandLine = "\"" + path + "\"";
        std::vector<char> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        const auto start = std::chrono::steady_clock::now();
        if (!CreateProcessA(path.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                            &info_)) {
            std::fprintf(stderr, "cannot start %s (%lu)\n", path.c_str(), GetLastError());
            return false;
        }
        for (;;) {
            Search search{info_.dwProcessId, {}, false};
            EnumWindows(LookAtTopLevel, reinterpret_cast<LPARAM>(&search));
            *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (search.Stamped) return true;
            if (*ms > kFirstFrameTimeoutMs || WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0) {
                std::fprintf(stderr, "%s showed no frame\n", exe_.c_str());
                return false;
            }
            Sleep(2);
        }
    }

    void Close() {
        if (!info_.hProcess) return;
        Search search{info_.dwProcessId, {}, false};
        EnumWindows(LookAtTopLevel, reinterpret_cast<LPARAM>(&search));
        for (HWND window : search.TopLevel) PostMessageA(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(info_.hProcess, 15000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "%s did not close; ended\n", exe_.c_str());
            TerminateProcess(info_.hProcess, 1);
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
        info_ = PROCESS_INFORMATION{};
        Sleep(300);  // the desktop repaints where the windows were
    }

    std::string exe_;
    PROCESS_INFORMATION info_ = {};
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv);
    Launch program("OrvantaCam.exe"), minimal("first_frame_program.exe");
    bench::MeasureRow("start-up to the first preview frame", "ms", rounds, program.Make(), minimal.Make(),
                      {bench::GoalKind::RatioAtMost, 1.3});
    return bench::FailedRows() ? 1 : 0;
}
