// Taking a picture: the camera driver writes the still, it becomes the next numbered
// picture file, and the thumbnails are rebuilt.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>

#include "media/deferred_libraries.h"
#include "twain/protocol/resource_ids.h"
#include "twain/protocol/source_state.h"
#include "twain/source/camera_source.h"
#include "twain/source/dialog_state.h"
#include "twain/source/picture_folder.h"
#include "twain/source/picture_list.h"

namespace {

constexpr DWORD kButtonPauseMs = 200;
constexpr int kMaxNumberSkips = 10000;
constexpr char kNotReadyText[] = "You can't press too quickly! \n We haven't get the image yet!";
// A camera that gives its pictures as frames: nothing came in time, or nothing usable.
constexpr char kNoFrameText[] = "The camera sent no picture that could be taken. Please press Capture again.";
constexpr char kNoFolderText[] = "The picture folder is not set: \"OEM\" must be a plain folder name.";

// Everything between taking and releasing the capture lock.
void TakeLockedPicture() {
    if (Session.SelfTimer) {
        Session.CountingDown = true;
        const bool take = RunCountdown();
        Session.CountingDown = false;
        if (!take) return;
    }
    Session.CountingDown = false;
    if (Session.PictureCount >= kMaxPictures) {
        ShowDialogText(IDS_TOO_MANY, IDS_ERROR, MB_OK);
    } else {
        char path[MAX_PATH];
        int n = std::snprintf(path, sizeof path, "%siTwn%03d.bmp", Session.PictureFolder, Session.NextPictureNumber);
        // A leftover that could not be deleted keeps its name: the picture takes the next free one.
        for (int tries = 0; tries < kMaxNumberSkips && n > 0 && static_cast<size_t>(n) < sizeof path &&
                            GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
             ++tries)
            n = std::snprintf(path, sizeof path, "%siTwn%03d.bmp", Session.PictureFolder, ++Session.NextPictureNumber);
        // Without a picture folder a picture would land outside the source's folders.
        if (Session.PictureFolder[0] == '\0' || n < 0 || static_cast<size_t>(n) >= sizeof path) {
            char caption[64] = {};
            LoadStringA(Session.ModuleInstance, IDS_ERROR, caption, sizeof caption);
            ShowDialogMessage(kNoFolderText, caption, MB_OK);
            return;
        }
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kFrameBufferBytes]);
        if (!buffer) {
            ShowDialogText(IDS_NO_MEMORY, IDS_ERROR, MB_OK);
            return;
        }
        DWORD bytes = static_cast<DWORD>(kFrameBufferBytes);
        if (!CameraManager().TakeStill(buffer.get(), &bytes)) {
            ShowDialogMessage(CameraManager().TakesFrameStills() ? kNoFrameText : kNotReadyText, "Error", MB_OK);
            return;
        }
        SourceCameraManager::WriteStillBmp(path, buffer.get(), bytes);
        buffer.reset();
        PictureEntry& entry = Session.PictureList[Session.PictureCount];
        entry = PictureEntry{};
        lstrcpynA(entry.Path, path, sizeof entry.Path);
        if (deferred::GetFileTitleA(entry.Path, entry.Title, sizeof entry.Title) != 0) entry.Title[0] = '\0';
        ++Session.PictureCount;
        ++Session.NextPictureNumber;
        BuildThumbnails();
        SelectThumbnail(Session.PictureCount - 1);
    }
    if (Session.LaunchedByButton && Session.AutoTransfer)
        PostMessageA(Session.DialogWindow, WM_COMMAND, MAKEWPARAM(IDC_TRANSFER, BN_CLICKED), 0);
}

}  // namespace

void TakePicture(bool fromButton) {
    HANDLE captureLock = Session.SourceDialog.CaptureLock;
    const DWORD wait = captureLock ? WaitForSingleObject(captureLock, INFINITE) : WAIT_FAILED;
    if (wait == WAIT_OBJECT_0) TakeLockedPicture();
    // An abandoned lock is ours now and is given back without a picture.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(Session.SourceDialog.CaptureLock);
    if (fromButton) Sleep(kButtonPauseMs);
}

int ShowDialogMessage(const char* text, const char* caption, UINT flags) {
    return MessageBoxA(Session.DialogWindow, text, caption, flags);
}

int ShowDialogText(UINT textId, UINT captionId, UINT flags) {
    char text[256] = {};
    char caption[64] = {};
    LoadStringA(Session.ModuleInstance, textId, text, sizeof text);
    LoadStringA(Session.ModuleInstance, captionId, caption, sizeof caption);
    return ShowDialogMessage(text, caption, flags);
}
