// Answers dialogs and message boxes as a person would: a watcher thread finds each
// new "#32770" window of a process, records its caption and text, and presses a button.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SeenDialog {
    std::string Caption;
    std::string Text;  // the message of a message box (its static control 0xFFFF)
    DWORD Style = 0;
    HWND Owner = nullptr;
    std::wstring CaptionW;             // the caption as the window holds it
    std::vector<std::wstring> Texts;   // every static text, in child order
    bool HasIcon = false;              // a static control showing an icon
};

class DialogWatcher {
public:
    // Decides, for each dialog seen, which control to press; 0 leaves it open.
    using Answer = std::function<int(HWND dialog, const SeenDialog& seen)>;

    // Watches the dialogs of a process (by default this one) and presses IDOK.
    explicit DialogWatcher(DWORD processId = GetCurrentProcessId(), Answer answer = nullptr);
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    std::vector<SeenDialog> Seen() const;
    // Waits until at least count dialogs were seen; false on timeout.
    bool WaitForCount(size_t count, DWORD timeoutMs) const;

private:
    void Run();

    DWORD processId_;
    Answer answer_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<SeenDialog> seen_;
    std::vector<HWND> handled_;
    std::thread thread_;
};

std::string WindowText(HWND window);
