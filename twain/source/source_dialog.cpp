// The source dialog as far as transfers need it: until the camera and thumbnails
// are in place, every picture file in the picture folder counts as chosen, in name
// order, and Transfer hands them to the host one after the other.
#include "twain/source/source_dialog.h"

#include <algorithm>
#include <cstring>

#include "twain/protocol/notifications.h"
#include "twain/protocol/resource_ids.h"
#include "twain/source/transfer_queue.h"

namespace {

void TransferAllPictures(HWND dialog) {
    if (TransferQueueIsIdle()) ScanPictureFolder();
    int chosen[kMaxPictures];
    for (int i = 0; i < PictureCount; ++i) chosen[i] = i;
    std::sort(chosen, chosen + PictureCount,
              [](int a, int b) { return std::strcmp(PictureList[a].Path, PictureList[b].Path) < 0; });
    StartTransfer(dialog, chosen, PictureCount);
}

}  // namespace

INT_PTR CALLBACK SourceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        ComputePictureFolder();
        SetTransferQueueIdle();
        ScanPictureFolder();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TRANSFER: TransferAllPictures(dialog); return TRUE;
        case IDC_CLOSE: SendCloseRequest(); return TRUE;
        default: return FALSE;
        }
    case WM_CLOSE:
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED), 0);
        return TRUE;
    default:
        return FALSE;
    }
}
