#include "app/stills/still_handoff.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "app/shell/error_message.h"

namespace {

constexpr UINT kRunTaskMessage = WM_APP + 2;
constexpr char kHandOffClass[] = "OrvantaStillHandOff";

std::atomic<HWND> HandOffWindow{nullptr};

LRESULT CALLBACK HandOffProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunTaskMessage) {
        // The data pointer goes through untouched, so what it refers to must still be valid at
        // dispatch.
        if (auto task = reinterpret_cast<StillHandOffTask>(wParam)) task(reinterpret_cast<void*>(lParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void ShowHandedOffMessage(void* data) {
    std::unique_ptr<std::string> text(static_cast<std::string*>(data));
    if (text) ShowErrorMessage("%s", text->c_str());
}

}  // namespace

void EnsureStillHandOff() {
    HWND existing = HandOffWindow.load();
    if (existing && IsWindow(existing)) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HandOffProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kHandOffClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    // A failed creation stores null, which makes HandStillTaskOff return false.
    HandOffWindow.store(CreateWindowExA(0, kHandOffClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        wc.hInstance, nullptr));
}

bool HandStillTaskOff(StillHandOffTask task, void* data) {
    HWND window = HandOffWindow.load();
    return window && PostMessageA(window, kRunTaskMessage, reinterpret_cast<WPARAM>(task),
                                  reinterpret_cast<LPARAM>(data));
}

bool HaveStillHandOff() { return HandOffWindow.load() != nullptr; }

bool OnStillHandOffThread() {
    HWND window = HandOffWindow.load();
    return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool HandStillMessageOff(const char* text) {
    std::unique_ptr<std::string> pending(new (std::nothrow) std::string);
    if (!pending) return false;
    try {
        pending->assign(text ? text : "");
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!HandStillTaskOff(ShowHandedOffMessage, pending.get())) return false;
    pending.release();
    return true;
}
