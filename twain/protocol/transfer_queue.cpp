/*
 * Walks the queued list indices, copying one picture at a time over the transfer file. Idle is
 * marked by 255 in both count and position.
 */
#include "twain/protocol/transfer_queue.h"

#include "twain/protocol/source_state.h"

void SetTransferQueueIdle() {
    for (int& slot : Session.TransferQueue.Slots) slot = kQueueIdle;
    Session.TransferQueue.Count = kQueueIdle;
    Session.TransferQueue.Position = kQueueIdle;
}

bool TransferQueueIsIdle() {
    return Session.TransferQueue.Count == kQueueIdle && Session.TransferQueue.Position == kQueueIdle;
}

void StagePicture(int listIndex) {
    const bool copied = listIndex >= 0 && listIndex < Session.PictureCount &&
                        CopyFileA(Session.PictureList[listIndex].Path, Session.TransferFile, FALSE);
    if (!copied) DeleteFileA(Session.TransferFile);
}

int NextTransferPicture() {
    TransferQueueRecord& queue = Session.TransferQueue;
    // Also catches the idle queue, where both are 255.
    if (queue.Position == queue.Count) return 0;
    if (queue.Position < 0 || queue.Position >= kMaxPictures) {
        SetTransferQueueIdle();
        return 0;
    }
    // Taken before the position advances: three queued pictures answer 3, 2, 1, then 0.
    const int left = queue.Count - queue.Position;
    StagePicture(queue.Slots[queue.Position++]);
    if (queue.Position == queue.Count) SetTransferQueueIdle();
    return left;
}
