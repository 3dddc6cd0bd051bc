/*
 * Polls the desktop for the dialogs of one process and answers them from a thread of its own. Each
 * round collects the visible dialog windows, reads those not yet handled into a record, asks the
 * answer callback for a button, stores the record and posts the press. The mutex guards the list
 * of records, which other threads read through Seen and WaitForCount; the list of handled windows
 * belongs to the watcher thread alone. Destruction stops the loop and joins the thread.
 */
#include "tests/support/dialog_watcher.h"

#include <algorithm>

std::string WindowText(HWND window) {
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

namespace {

struct FindContext {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
    auto* ctx = reinterpret_cast<FindContext*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[64] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (pid == ctx->processId && strcmp(cls, "#32770") == 0 && IsWindowVisible(window)) ctx->found.push_back(window);
    return TRUE;
}

std::wstring WideText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK ReadChild(HWND child, LPARAM param) {
    auto* seen = reinterpret_cast<SeenDialog*>(param);
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0) return TRUE;
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    // The type is a number in the low five bits of the style, not a flag, so it is masked out and
    // compared: 0x50000003 & 0x1F is 3, which is SS_ICON.
    if ((style & SS_TYPEMASK) == SS_ICON) {
        seen->HasIcon = seen->HasIcon || SendMessageA(child, STM_GETICON, 0, 0) != 0;
    } else {
        seen->Texts.push_back(WideText(child));
    }
    return TRUE;
}

void ReadChildren(HWND dialog, SeenDialog& seen) {
    seen.CaptionW = WideText(dialog);
    EnumChildWindows(dialog, ReadChild, reinterpret_cast<LPARAM>(&seen));
}

}  // namespace

DialogWatcher::DialogWatcher(DWORD processId, Answer answer)
    : processId_(processId), answer_(std::move(answer)) {
    // The default must be in place before the thread starts, since Run calls answer_ without
    // testing it.
    if (!answer_) answer_ = [](HWND, const SeenDialog&) { return IDOK; };
    thread_ = std::thread([this] { Run(); });
}

DialogWatcher::~DialogWatcher() {
    stop_ = true;
    // Waits for the round under way, including an answer callback still running.
    thread_.join();
}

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
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
}

void DialogWatcher::Run() {
    while (!stop_) {
        FindContext ctx{processId_, {}};
        EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&ctx));
        for (HWND dialog : ctx.found) {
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
            const int button = answer_(dialog, seen);
            {
                // Locked for the push alone, so the callback above runs without the mutex and may
                // call Seen itself.
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(seen);
            }
            handled_.push_back(dialog);
            if (button != 0) {
                HWND control = GetDlgItem(dialog, button);
                if (control) {
                    // Posted, not sent: a press that opens another dialog could otherwise hold
                    // this thread until that one closed, with nobody left to answer it.
                    PostMessageA(control, BM_CLICK, 0, 0);
                } else {
                    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                }
            }
        }
        Sleep(20);
    }
}
