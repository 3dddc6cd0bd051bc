/*
 * Keeps the session's picture list in step with the picture folder and begins handing chosen
 * pictures to the host. A scan fills a fixed array in the session, with PictureCount as its
 * length, so an index is good only until the list next changes. StartTransfer copies the chosen
 * indexes into the transfer queue, stages the first one and then notifies the host; the others
 * wait in the slots from Position on.
 */
#include "twain/source/picture_list.h"

#include <cstdio>

#include "media/deferred_libraries.h"
#include "twain/protocol/notifications.h"
#include "twain/protocol/source_state.h"
#include "twain/source/picture_folder.h"

namespace {

constexpr UINT kIdsErrorCaption = 41001;
constexpr UINT kIdsNoPictures = 41003;
constexpr UINT kIdsTransferRunning = 41004;
constexpr UINT kIdsNoneSelected = 41009;

void ShowDialogError(HWND dialog, UINT textId) {
    char text[256] = {};
    char caption[64] = {};
    LoadStringA(Session.ModuleInstance, textId, text, sizeof text);
    LoadStringA(Session.ModuleInstance, kIdsErrorCaption, caption, sizeof caption);
    MessageBoxA(dialog, text, caption, MB_OK);
}

}  // namespace

void ScanPictureFolder() {
    Session.PictureCount = 0;
    for (const std::string& path : ListPictureFiles()) {
        if (Session.PictureCount >= kMaxPictures) break;
        if (IsKeptLeftover(path)) continue;
        PictureEntry& entry = Session.PictureList[Session.PictureCount];
        // The slot may still hold a picture of an earlier scan. Clearing it also drops the size
        // and dimensions, which this scan does not fill in.
        entry = PictureEntry{};
        lstrcpynA(entry.Path, path.c_str(), sizeof entry.Path);
        // A nonzero result means the title did not fit or the name was not valid; the picture
        // stays listed with an empty title.
        if (deferred::GetFileTitleA(entry.Path, entry.Title, sizeof entry.Title) != 0) entry.Title[0] = '\0';
        ++Session.PictureCount;
    }
}

void ForgetPictures() {
    for (int i = 0; i < Session.PictureCount; ++i) Session.PictureList[i] = PictureEntry{};
    Session.PictureCount = 0;
}

void DeleteAllPictures() {
    for (int i = 0; i < Session.PictureCount; ++i) {
        DeleteFileA(Session.PictureList[i].Path);
        Session.PictureList[i] = PictureEntry{};
    }
    Session.PictureCount = 0;
}

void StartTransfer(HWND dialog, const int* chosen, int chosenCount) {
    FormatTransferFile(Session.TransferFile, sizeof Session.TransferFile);
    if (Session.PictureCount == 0 || Session.PictureFolder[0] == '\0') {
        ShowDialogError(dialog, kIdsNoPictures);
        return;
    }
    // Starting over would overwrite the slots of a transfer still under way.
    if (!TransferQueueIsIdle()) {
        ShowDialogError(dialog, kIdsTransferRunning);
        return;
    }
    Session.TransferQueue.Count = 0;
    Session.TransferQueue.Position = 0;
    for (int i = 0; i < chosenCount && Session.TransferQueue.Count < kMaxPictures; ++i)
        Session.TransferQueue.Slots[Session.TransferQueue.Count++] = chosen[i];
    if (Session.TransferQueue.Count == 0) {
        SetTransferQueueIdle();
        ShowDialogError(dialog, kIdsNoneSelected);
        return;
    }
    // Position moves past the staged slot. With three pictures chosen it is now 1 and two are
    // waiting; with one chosen it equals Count, so the queue is idle before the host is told.
    StagePicture(Session.TransferQueue.Slots[Session.TransferQueue.Position++]);
    if (Session.TransferQueue.Position == Session.TransferQueue.Count) SetTransferQueueIdle();
    // A host that never heard of the pictures leaves them listed for the next Transfer.
    if (!SendTransferReady()) SetTransferQueueIdle();
}
