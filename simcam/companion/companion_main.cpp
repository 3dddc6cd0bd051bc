// The companion stand-in: owns the "SNOWPEA" window and the device table, records what
// a TWAIN source tells it, and forwards snapshot button presses to the source dialog.
// See companion_protocol.h for its command line and log.
#include "simcam/companion/camera_names.h"
#include "simcam/companion/companion_log.h"
#include "simcam/companion/companion_protocol.h"
#include "simcam/companion/device_table.h"
#include "simcam/companion/source_dialog.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace simcam::companion;

namespace {

constexpr UINT_PTR kScanTimer = 1;
// Marks written to the table without a message are noticed within about this many milliseconds.
constexpr UINT kScanMs = 50;

// The defaults describe a start without arguments. Count stays at -1 unless --count is given, and
// ParseCount refuses negative numbers, so the two cases cannot be confused.
struct Options {
    std::wstring LogPath;
    bool ListCameras = true;
    bool Duplicate = false;
    std::vector<std::wstring> Extra;
    long Count = -1;
    bool Window = true;
    UINT ButtonMessage = kSnapshotMessage;
};

// Points at the table on WinMain's stack. WindowProc tests it for null because messages can arrive
// outside the time it is set.
DeviceTable* g_table = nullptr;

// The whole text must be a decimal number of 0 or more: "12" passes, while "", "12x" and "-1" fail
// and leave *out unchanged.
bool ParseCount(const wchar_t* text, long* out) {
    wchar_t* end = nullptr;
    const long v = wcstol(text, &end, 10);
    if (!*text || *end || v < 0) return false;
    *out = v;
    return true;
}

// An option that needs a value but comes last fails its hasValue test, falls through to the final
// branch and makes the whole command line invalid.
bool ParseOptions(Options* options) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return false;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::wstring a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == L"--log" && hasValue) options->LogPath = argv[++i];
        else if (a == L"--no-cameras") options->ListCameras = false;
        else if (a == L"--duplicate") options->Duplicate = true;
        else if (a == L"--entry" && hasValue) options->Extra.push_back(argv[++i]);
        else if (a == L"--count" && hasValue) ok = ParseCount(argv[++i], &options->Count);
        else if (a == L"--no-window") options->Window = false;
        else if (a == L"--message" && hasValue) {
            const std::wstring m = argv[++i];
            if (m == L"snapshot") options->ButtonMessage = kSnapshotMessage;
            else if (m == L"capture") options->ButtonMessage = kCompanionCaptureMessage;
            else ok = false;
        } else {
            ok = false;
        }
    }
    LocalFree(argv);
    return ok;
}

// With cameras A and B, --duplicate gives A, A, B, B, followed by the --entry names, which are not
// doubled. COM is needed just for the enumeration, whose interface pointers are gone before
// CoUninitialize runs.
std::vector<std::wstring> TableNames(const Options& options) {
    std::vector<std::wstring> names;
    if (options.ListCameras) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (const std::wstring& name : SimulatedCameraDisplayNames()) {
            names.push_back(name);
            if (options.Duplicate) names.push_back(name);
        }
        CoUninitialize();
    }
    names.insert(names.end(), options.Extra.begin(), options.Extra.end());
    return names;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kScanTimer && g_table) g_table->Scan();
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // The code travels in the WM_QUIT message, and RunLoop returns it as the exit code.
        PostQuitMessage(kExitClosed);
        return 0;
    default:
        break;
    }
    // Covers the application range from 0x8000 up. Registered window messages start at 0xC000 and
    // go to the default handler.
    if (message >= WM_APP && message <= 0xBFFF) {
        // The source writes its mark before it posts: read the table first so the log
        // shows the flag before the message.
        if (g_table) g_table->Scan();
        char line[96];
        if (message == kCompanionNotifyMessage)
            snprintf(line, sizeof line, "notify %llu %lld", static_cast<unsigned long long>(wParam),
                     static_cast<long long>(lParam));
        else
            snprintf(line, sizeof line, "message %x %llu %lld", message, static_cast<unsigned long long>(wParam),
                     static_cast<long long>(lParam));
        LogLine(line);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// With --no-window a window is still created, since the timer and the message loop need one. It
// gets a different class name, so a search for the usual class does not find it.
HWND CreateCompanionWindow(HINSTANCE instance, bool snowpea) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = snowpea ? kWindowClass : kHiddenWindowClass;
    if (!RegisterClassW(&wc)) return nullptr;
    // Never shown: the companion works in the background, as the driver's does.
    return CreateWindowExW(0, wc.lpszClassName, L"SimCam Companion", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, nullptr);
}

// Scans first so that a hold taken since the last timer tick counts. The table must be set, as it
// is whenever RunLoop is running.
void ForwardButtonPress(UINT message) {
    g_table->Scan();
    if (!g_table->AnyHeld()) {
        LogLine("button ignored not held");
        return;
    }
    HWND dialog = FindSourceDialog();
    if (!dialog) {
        LogLine("button ignored no dialog");
        return;
    }
    // Posted, not sent: a source that hangs must not hang the companion.
    PostMessageW(dialog, message, 0, 0);
    char line[64];
    snprintf(line, sizeof line, "button %llx %u", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(dialog)),
             message);
    LogLine(line);
}

// Serves the button event and the window's messages on one thread, so table scans and log lines do
// not overlap.
int RunLoop(HANDLE button, UINT buttonMessage) {
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjects(1, &button, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            ForwardButtonPress(buttonMessage);
            continue;
        }
        if (r != WAIT_OBJECT_0 + 1) return kExitFailed;
        MSG msg;
        // The queue must be emptied before waiting again: the wait does not wake for messages that
        // were already there when an earlier peek looked at the queue.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    Options options;
    if (!ParseOptions(&options)) return kExitBadCommandLine;
    SetLogFile(options.LogPath);

    // The table is created before the window, so whoever finds the window finds the table too. An
    // existing table ends the start with its own exit code.
    DeviceTable table;
    switch (table.Create(TableNames(options), options.Count)) {
    case DeviceTable::CreateResult::Created: break;
    case DeviceTable::CreateResult::Exists: LogLine("failed table exists"); return kExitTableExists;
    default: LogLine("failed table"); return kExitFailed;
    }
    g_table = &table;

    // An auto-reset event: the wait that sees a press also clears it, so one signal forwards one
    // press.
    HANDLE button = CreateEventW(nullptr, FALSE, FALSE, kButtonEvent);
    HWND window = CreateCompanionWindow(instance, options.Window);
    if (!button || !window || !SetTimer(window, kScanTimer, kScanMs, nullptr)) {
        LogLine("failed window");
        if (button) CloseHandle(button);
        return kExitFailed;
    }
    // Written once the table, event, window and timer all exist, so a test can wait for this line.
    LogLine("ready");
    const int code = RunLoop(button, options.ButtonMessage);
    // A last look, so that marks made since the previous tick are handled before the closing line.
    table.Scan();
    LogLine("close");
    g_table = nullptr;
    CloseHandle(button);
    return code;
}
