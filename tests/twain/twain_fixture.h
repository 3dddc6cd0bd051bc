// A host session with the real source through a source manager (Wine's twain_32.dll, or
// the tests' TWAIN 2 TWAINDSM.DLL), error boxes answered and recorded, and pictures staged
// in the source's picture folder.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dialog_watcher.h"
#include "tools/twain-acquire/twain_host.h"

constexpr char kErrorCaption[] = "qvcamera Error";
constexpr char kSourceFamily[] = "qvictwn2.ds";
constexpr char kSourceKey[] = "SOFTWARE\\QVIC\\USBCAMERA\\QV0417\\TWAIN";

std::string RegistryValue(const char* name);
// Sets a value of the source's key (absent value for null) and restores it when destroyed.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(const char* name, const char* value);
    ~ScopedRegistryValue();

private:
    std::string name_;
    std::string old_;
    bool existed_;
};

// Where the source manager of this process's bitness loads the source from: the 32-bit
// manager twain_32\sane.ds, the 64-bit one twain_64\sane.ds.
std::string InstalledSourcePath();
// The Windows folder's twain_32 (32-bit) or twain_64 (64-bit), and the source in it where
// the packages put it, which the TWAIN 2 manager's scan finds.
std::string TwainFolder();
std::string PackagedSourcePath();
// The source's picture folder and its transfer file.
std::string SourcePictureFolder();
std::string TransferFilePath();
// The names in the picture folder that match the pattern, files and folders alike.
std::vector<std::string> NamesInPictureFolder(const char* pattern);
// Removes every picture file and the transfer file from the picture folder.
void ClearPictureFolder();

// A bottom-up 24-bit picture with a pattern that tells rows and pixels apart.
struct StagedPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    size_t Stride = 0;
    std::vector<uint8_t> Rows;  // as stored: bottom row first, blue-green-red
};
StagedPicture MakeTestPicture(int32_t width, int32_t height, int seed);
// Pictures are staged in a holding folder, because the dialog empties its picture
// folder when it starts; TransferReady moves them in and has the dialog list them.
std::string StagingFolder();
// Writes the picture as the numbered picture file iTwn<number>.bmp; returns its path.
std::string StagePicture(const StagedPicture& picture, int number);
// Writes raw bytes as a picture file.
std::string StagePictureBytes(const std::vector<uint8_t>& bytes, int number);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

class TwainSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A host of the manager this session uses.
    std::unique_ptr<TwainHost> MakeHost() const { return std::make_unique<TwainHost>(manager_, callback_); }
    // Opens the manager and the source (state 4).
    void OpenSource();
    // Enables with the dialog shown (state 5).
    void Enable();
    // Enables, presses the dialog's Transfer button and waits for MSG_XFERREADY (state 6).
    void TransferReady();
    HWND SourceDialog() const;
    // The dialog's thumbnail list and its item count.
    HWND ThumbList() const;
    int ThumbCount() const;
    // Presses Capture (synchronously, on this thread) and returns the camera's raw still.
    std::vector<uint8_t> Capture();
    // Moves the staged pictures into the picture folder and has the dialog list them
    // (a capture, then deleting that picture rescans the folder); selects them all.
    void ListStagedPictures();
    void SelectThumbs(const std::vector<int>& items);

    // How the "Caution" question of Delete is answered.
    std::atomic<int> cautionAnswer_{IDYES};
    // Answers the boxes the default answer does not know (a save dialog); 0 falls back.
    std::function<int(HWND, const SeenDialog&)> extraAnswer_;
    // The texts of the error boxes seen since the last call.
    std::vector<std::string> TakeErrorBoxes();
    // Every box seen since the last call (any caption, the source dialog excepted).
    std::vector<SeenDialog> TakeBoxes();

    TW_UINT16 Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return host_->Call(group, dat, msg, data);
    }
    TW_UINT16 Condition() { return host_->SourceCondition(); }

    // Set before SetUp (in a fixture's constructor) to run through the TWAIN 2 manager.
    ManagerKind manager_ = ManagerKind::Twain32;
    bool callback_ = false;
    std::unique_ptr<DialogWatcher> watcher_;
    std::unique_ptr<TwainHost> host_;
    size_t boxesTaken_ = 0;
};
