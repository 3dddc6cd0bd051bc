/*
 * A background thread polls the top-level windows for visible dialogs of one process, reads each
 * into a SeenDialog, asks the answer function for a button and posts the click. The test thread
 * sees the results through Seen and WaitForCount, so seen_ is guarded by the mutex. handled_
 * belongs to the watcher thread alone and needs no lock.
 */
#include "tests/support/dialog_watcher.h"

#include <algorithm>

#include "tests/support/window_search.h"

std::string WindowText(HWND window) {
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

namespace {

std::wstring WideText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

void ReadChildren(HWND dialog, SeenDialog& seen) {
    seen.CaptionW = WideText(dialog);
    for (HWND child : ChildWindows(dialog)) {
        if (_stricmp(WindowClassName(child).c_str(), "Static") != 0) continue;
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        // The kind of a static control is a number in the low style bits, not a flag, so it is
        // compared after masking.
        if ((style & SS_TYPEMASK) == SS_ICON) {
            seen.HasIcon = seen.HasIcon || SendMessageA(child, STM_GETICON, 0, 0) != 0;
        } else {
            seen.Texts.push_back(WideText(child));
        }
    }
}

}  // namespace

DialogWatcher::DialogWatcher(DWORD processId, Answer answer)
    : processId_(processId), answer_(std::move(answer)) {
    if (!answer_) answer_ = [](HWND, const SeenDialog&) { return IDOK; };
    // Started last, once answer_ is sure to hold a function, because Run may call it at once.
    thread_ = std::thread([this] { Run(); });
}

// The flag is checked once per round, so the join can last until the current round, with its
// answer calls and its sleep, is over.
DialogWatcher::~DialogWatcher() {
    stop_ = true;
    thread_.join();
}

// Returns a copy, which stays valid while the watcher goes on adding dialogs.
std::vector<SeenDialog> DialogWatcher::Seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

bool DialogWatcher::WaitForCount(size_t count, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (seen_.size() >= count) return true;
        }
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
}

void DialogWatcher::Run() {
    while (!stop_) {
        for (HWND dialog : TopLevelWindows()) {
            if (WindowProcessId(dialog) != processId_ || WindowClassName(dialog) != "#32770" ||
                !IsWindowVisible(dialog))
                continue;
            // Each window handle is answered once, including dialogs left open on purpose.
            if (std::find(handled_.begin(), handled_.end(), dialog) != handled_.end()) continue;
            SeenDialog seen;
            seen.Caption = WindowText(dialog);
            if (HWND message = GetDlgItem(dialog, 0xFFFF)) seen.Text = WindowText(message);
            seen.Style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
            seen.Owner = GetWindow(dialog, GW_OWNER);
            ReadChildren(dialog, seen);
            // A window that went while it was read (a dialog closing) has given empty texts.
            if (!IsWindow(dialog)) continue;
            // A dialog caught while it is being created has no caption yet: it is read again
            // on the next round, never answered for what it is not.
            if (seen.Caption.empty() && !IsWindowVisible(dialog)) continue;
            // Called without the lock, so the answer function may itself call Seen; the current
            // dialog is not in that list yet.
            const int button = answer_(dialog, seen);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(seen);
            }
            handled_.push_back(dialog);
            // The dialog is recorded before the click is posted, so a test that notices it closing
            // already finds it in Seen.
            if (button != 0) {
                HWND control = GetDlgItem(dialog, button);
                if (control) {
                    PostMessageA(control, BM_CLICK, 0, 0);
                } else {
                    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                }
            }
        }
        Sleep(20);
    }
}
