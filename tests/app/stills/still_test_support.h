// Shared pieces of the still tests: frames to hand to the callback, a dialog answerer that
// leaves the still window alone and fills the save-as dialogs, a watchdog, file helpers.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_fixture.h"

// A bottom-up BGR frame: the bottom half (first rows in memory) red, the top half blue,
// with the frame number stamped into its first pixels.
std::vector<uint8_t> TestFrame(int width, int height, uint32_t number);
// Hands a frame to the callback object the way the grabber does.
HRESULT DeliverFrame(const std::vector<uint8_t>& frame);
HRESULT DeliverFrame(const uint8_t* bytes, size_t length);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// A fresh folder under the artifacts folder, emptied first.
std::string FreshArtifactFolder(const std::string& name);

// What the answerer does with the next save-as dialog and replace question.
struct DialogPlan {
    std::string FileName;       // typed into the save-as dialog's name field
    int FilterIndex = 1;        // 1 "Jpg Files", 2 "Bmp Files"
    bool CancelFileDialog = false;
    int ReplaceAnswer = IDOK;   // IDOK or IDCANCEL
};

class StillDialogAnswerer {
public:
    void Set(const DialogPlan& plan);
    // The answer for the DialogWatcher: still windows are left open (0).
    int Answer(HWND dialog, const SeenDialog& seen);

private:
    std::mutex mutex_;
    DialogPlan plan_;
};

bool IsStillWindowCaption(const std::string& caption);

// Ends the process when a step hangs, so a deadlock fails the test instead of stalling.
class Watchdog {
public:
    Watchdog(const char* what, DWORD ms);
    ~Watchdog();

private:
    const char* what_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// AppTest whose watcher answers through a StillDialogAnswerer.
class StillAppTest : public AppTest {
protected:
    bool StartStills(const std::vector<SimDevice>& devices);
    // Dialogs seen with this caption, in order.
    std::vector<SeenDialog> SeenWithCaption(const std::string& caption) const;
    // Every dialog that is neither a still window nor a save-as dialog: message boxes.
    std::vector<SeenDialog> MessageBoxesSeen() const;
    // SAVE of the still window, the save-as dialog answered with this name and filter.
    void Save(const std::string& name, int filter, int replaceAnswer = IDOK);

    StillDialogAnswerer Answers;
};
