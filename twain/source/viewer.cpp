// The picture viewer: one picture of the list in its natural size, 5 pixels from the edges.
#include "twain/protocol/source_state.h"
#include "twain/source/dialog_state.h"
#include "twain/source/transfer_queue.h"

namespace {

constexpr int kMargin = 5;

// Null when the current index is not in the list, as after the list was emptied; callers then draw
// and resize nothing.
const PictureEntry* CurrentEntry() {
    const int i = SourceDialog.CurrentPicture;
    return i >= 0 && i < PictureCount ? &PictureList[i] : nullptr;
}

void FitToPicture(HWND window, const PictureEntry& entry) {
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // Outer size minus client size is the frame, which is added to the picture and both margins.
    // An outer width of 400 with a client width of 384 and a 640 pixel picture gives 16 + 640 + 10
    // = 666.
    const LONG width = (outer.right - outer.left) - client.right + entry.Width + 2 * kMargin;
    const LONG height = (outer.bottom - outer.top) - client.bottom + entry.Height + 2 * kMargin;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

// The picture file is loaded for every paint, so the current picture is what is drawn.
void PaintPicture(HWND window) {
    PAINTSTRUCT paint;
    // Paired with EndPaint even when no picture loads; otherwise the area would stay invalid and
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &paint);
    const PictureEntry* entry = CurrentEntry();
    HBITMAP bitmap = entry ? static_cast<HBITMAP>(LoadImageA(nullptr, entry->Path, IMAGE_BITMAP, 0, 0,
                                                             LR_LOADFROMFILE | LR_CREATEDIBSECTION))
                           : nullptr;
    if (bitmap) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(dc, kMargin, kMargin, entry->Width, entry->Height, memory, 0, 0, SRCCOPY);
        // The bitmap has to be out of the device context before it can be deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    EndPaint(window, &paint);
}

INT_PTR CALLBACK ViewerProc(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // Runs inside CreateDialogParamA, so CurrentPicture must be set before OpenViewer. Title
        // and size are set only here.
        if (const PictureEntry* entry = CurrentEntry()) {
            SetWindowTextA(window, entry->Title);
            FitToPicture(window, *entry);
        }
        return TRUE;
    case WM_PAINT:
        PaintPicture(window);
        return TRUE;
    case WM_CLOSE:
    case WM_LBUTTONDBLCLK:
        DestroyWindow(window);
        return TRUE;
    // Reached however the window goes away, so the viewer can be opened again.
    case WM_DESTROY:
        if (SourceDialog.Viewer == window) SourceDialog.Viewer = nullptr;
        ViewerOpen = false;
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void OpenViewer(HWND owner) {
    if (ViewerOpen) return;
    ViewerOpen = true;
    SourceDialog.Viewer = CreateDialogParamA(ModuleInstance, "IDD_BROWSER", owner, ViewerProc, 0);
    // A failed creation clears the flag, or no later call would get past the first check.
    if (!SourceDialog.Viewer) {
        ViewerOpen = false;
        return;
    }
    ShowWindow(SourceDialog.Viewer, SW_SHOW);
}

void CloseViewer() {
    // WM_DESTROY is handled before this returns and clears the same state; with no viewer open the
    // call changes nothing.
    if (SourceDialog.Viewer) DestroyWindow(SourceDialog.Viewer);
    SourceDialog.Viewer = nullptr;
    ViewerOpen = false;
}
