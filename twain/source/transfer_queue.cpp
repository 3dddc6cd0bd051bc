/*
 * Keeps the list of pictures and feeds the chosen ones, one at a time, through a single transfer
 * file. StartTransfer fills the queue, copies the first picture and notifies the host; each later
 * NextTransferPicture call copies the following one over it. Both share TransferQueue, whose Count
 * and Position return to 255 as soon as the last picture is staged. The queue holds indices into
 * PictureList, so it depends on that list staying unchanged while pictures are queued.
 */
#include "twain/source/transfer_queue.h"

#include <cstdio>

#include "media/deferred_libraries.h"
#include "twain/protocol/notifications.h"
#include "twain/protocol/source_state.h"

PictureEntry PictureList[kMaxPictures] = {};
int PictureCount = 0;
TransferQueueRecord TransferQueue = {{}, kQueueIdle, kQueueIdle};
char TransferFile[MAX_PATH] = {};

namespace {

constexpr UINT kIdsErrorCaption = 41001;
constexpr UINT kIdsNoPictures = 41003;
constexpr UINT kIdsTransferRunning = 41004;
constexpr UINT kIdsNoneSelected = 41009;

void ShowDialogError(HWND dialog, UINT textId) {
    char text[256] = {};
    char caption[64] = {};
    LoadStringA(ModuleInstance, textId, text, sizeof text);
    LoadStringA(ModuleInstance, kIdsErrorCaption, caption, sizeof caption);
    MessageBoxA(dialog, text, caption, MB_OK);
}

// Copies a queued picture over the transfer file. When that fails the transfer file
// is removed, so the host is told there is no picture instead of getting the previous
// one a second time.
void StagePicture(int listIndex) {
    const bool copied = listIndex >= 0 && listIndex < PictureCount &&
                        CopyFileA(PictureList[listIndex].Path, TransferFile, FALSE);
    if (!copied) DeleteFileA(TransferFile);
}

}  // namespace

void SetTransferQueueIdle() {
    for (int& slot : TransferQueue.Slots) slot = kQueueIdle;
    TransferQueue.Count = kQueueIdle;
    TransferQueue.Position = kQueueIdle;
}

bool TransferQueueIsIdle() { return TransferQueue.Count == kQueueIdle && TransferQueue.Position == kQueueIdle; }

void ScanPictureFolder() {
    PictureCount = 0;
    for (const std::string& path : ListPictureFiles()) {
        if (PictureCount >= kMaxPictures) break;
        // Leftovers are skipped without using up one of the 50 places.
        if (IsKeptLeftover(path)) continue;
        PictureEntry& entry = PictureList[PictureCount];
        entry = PictureEntry{};
        lstrcpynA(entry.Path, path.c_str(), sizeof entry.Path);
        // GetFileTitleA returns 0 on success; after any other result the title is made empty.
        if (deferred::GetFileTitleA(entry.Path, entry.Title, sizeof entry.Title) != 0) entry.Title[0] = '\0';
        ++PictureCount;
    }
}

void ForgetPictures() {
    for (int i = 0; i < PictureCount; ++i) PictureList[i] = PictureEntry{};
    PictureCount = 0;
}

void DeleteAllPictures() {
    for (int i = 0; i < PictureCount; ++i) {
        DeleteFileA(PictureList[i].Path);
        PictureList[i] = PictureEntry{};
    }
    PictureCount = 0;
}

void StartTransfer(HWND dialog, const int* chosen, int chosenCount) {
    FormatTransferFile(TransferFile, sizeof TransferFile);
    if (PictureCount == 0 || PictureFolder[0] == '\0') {
        ShowDialogError(dialog, kIdsNoPictures);
        return;
    }
    if (!TransferQueueIsIdle()) {
        ShowDialogError(dialog, kIdsTransferRunning);
        return;
    }
    // Zero has to replace the idle 255 first, since Count is also the index of the next free slot.
    TransferQueue.Count = 0;
    TransferQueue.Position = 0;
    for (int i = 0; i < chosenCount && TransferQueue.Count < kMaxPictures; ++i)
        TransferQueue.Slots[TransferQueue.Count++] = chosen[i];
    if (TransferQueue.Count == 0) {
        SetTransferQueueIdle();
        ShowDialogError(dialog, kIdsNoneSelected);
        return;
    }
    StagePicture(TransferQueue.Slots[TransferQueue.Position++]);
    // With one picture chosen the queue is idle again before the host hears of it, so the
    // following NextTransferPicture returns 0.
    if (TransferQueue.Position == TransferQueue.Count) SetTransferQueueIdle();
    // A host that never heard of the pictures leaves them listed for the next Transfer.
    if (!SendTransferReady()) SetTransferQueueIdle();
}

// With three chosen, StartTransfer has staged the first and left Position at 1; the calls then
// return 2, 1 and 0. An idle queue has 255 in both fields, so it takes the first exit as well.
int NextTransferPicture() {
    if (TransferQueue.Position == TransferQueue.Count) return 0;
    if (TransferQueue.Position < 0 || TransferQueue.Position >= kMaxPictures) {
        SetTransferQueueIdle();
        return 0;
    }
    const int left = TransferQueue.Count - TransferQueue.Position;
    StagePicture(TransferQueue.Slots[TransferQueue.Position++]);
    if (TransferQueue.Position == TransferQueue.Count) SetTransferQueueIdle();
    return left;
}
