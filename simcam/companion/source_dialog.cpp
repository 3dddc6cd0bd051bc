/*
 * Searches the top-level windows for a dialog of another process that carries the capture control.
 * FindSourceDialog notes the foreground window, then EnumWindows passes each window to Consider,
 * which collects candidates in the Search structure. A qualifying foreground window ends the
 * search at once; otherwise the first visible match wins over the first hidden one.
 */
#include "simcam/companion/source_dialog.h"

#include "simcam/companion/companion_protocol.h"

namespace simcam::companion {
namespace {

struct Search {
    HWND Foreground;
    HWND Visible = nullptr;
    HWND Hidden = nullptr;
    bool FoundForeground = false;
};

bool IsSourceDialog(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return false;
    wchar_t cls[16] = {};
    if (!GetClassNameW(window, cls, 16) || lstrcmpW(cls, L"#32770") != 0) return false;
    return GetDlgItem(window, kCaptureButtonId) != nullptr;
}

BOOL CALLBACK Consider(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!IsSourceDialog(window)) return TRUE;
    // Tested only after IsSourceDialog, so an unrelated foreground window is never chosen.
    // Returning FALSE stops the enumeration.
    if (window == search->Foreground) {
        search->FoundForeground = true;
        return FALSE;
    }
    if (IsWindowVisible(window)) {
        if (!search->Visible) search->Visible = window;
    } else if (!search->Hidden) {
        search->Hidden = window;
    }
    return TRUE;
}

}  // namespace

HWND FindSourceDialog() {
    Search search;
    search.Foreground = GetForegroundWindow();
    EnumWindows(Consider, reinterpret_cast<LPARAM>(&search));
    if (search.FoundForeground) return search.Foreground;
    return search.Visible ? search.Visible : search.Hidden;
}

}  // namespace simcam::companion
