// The picture viewer: one picture of the list in its natural size, 5 pixels from the edges;
// a picture larger than the screen is shown scaled to fit it, in its proportions.
#include "twain/protocol/source_state.h"
#include "twain/source/dialog_state.h"
#include "twain/source/picture_list.h"
#include "twain/source/work_area.h"

namespace {

constexpr int kMargin = 5;

const PictureEntry* CurrentEntry() {
    const int i = Session.SourceDialog.CurrentPicture;
    return i >= 0 && i < Session.PictureCount ? &Session.PictureList[i] : nullptr;
}

void FitToPicture(HWND window, const PictureEntry& entry) {
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const LONG frameWidth = (outer.right - outer.left) - client.right + 2 * kMargin;
    const LONG frameHeight = (outer.bottom - outer.top) - client.bottom + 2 * kMargin;
    const RECT work = WorkAreaOf(window);
    const SIZE shown = FitPicture(SIZE{entry.Width, entry.Height}, SIZE{(work.right - work.left) - frameWidth,
                                 (work.bottom - work.top) - frameHeight});
    SetWindowPos(window, nullptr, 0, 0, frameWidth + shown.cx, frameHeight + shown.cy, SWP_NOMOVE | SWP_NOZORDER);
    KeepWithinWorkArea(window);
}

// The picture at its natural size when the client area holds it, otherwise as large as it
// fits, in its proportions.
void DrawPicture(HDC dc, HWND window, HBITMAP bitmap, const PictureEntry& entry) {
    RECT client;
    GetClientRect(window, &client);
    const SIZE shown =
        FitPicture(SIZE{entry.Width, entry.Height}, SIZE{client.right - 2 * kMargin, client.bottom - 2 * kMargin});
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (shown.cx == entry.Width && shown.cy == entry.Height) {
        BitBlt(dc, kMargin, kMargin, entry.Width, entry.Height, memory, 0, 0, SRCCOPY);
    } else {
        BITMAP source = {};
        GetObjectA(bitmap, sizeof source, &source);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, kMargin, kMargin, shown.cx, shown.cy, memory, 0, 0, source.bmWidth, source.bmHeight, SRCCOPY);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
}

// The picture file is loaded for every paint, so the current picture is what is drawn.
void PaintPicture(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const PictureEntry* entry = CurrentEntry();
    HBITMAP bitmap = entry ? static_cast<HBITMAP>(LoadImageA(nullptr, entry->Path, IMAGE_BITMAP, 0, 0,
                                                             LR_LOADFROMFILE | LR_CREATEDIBSECTION))
                           : nullptr;
    if (bitmap) {
        DrawPicture(dc, window, bitmap, *entry);
        DeleteObject(bitmap);
    }
    EndPaint(window, &paint);
}

INT_PTR CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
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
    // Esc closes it: the key itself (the host's message loop knows nothing of this window),
    // or the dialog manager's Cancel where a loop hands it the key.
    case WM_KEYDOWN:
        if (wParam != VK_ESCAPE) return FALSE;
        DestroyWindow(window);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL) return FALSE;
        DestroyWindow(window);
        return TRUE;
    case WM_DESTROY:
        if (Session.SourceDialog.Viewer == window) Session.SourceDialog.Viewer = nullptr;
        Session.ViewerOpen = false;
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void OpenViewer(HWND owner) {
    if (Session.ViewerOpen) return;
    Session.ViewerOpen = true;
    Session.SourceDialog.Viewer = CreateDialogParamA(Session.ModuleInstance, "IDD_BROWSER", owner, ViewerProc, 0);
    if (!Session.SourceDialog.Viewer) {
        Session.ViewerOpen = false;
        return;
    }
    ShowWindow(Session.SourceDialog.Viewer, SW_SHOW);
}

void CloseViewer() {
    if (Session.SourceDialog.Viewer) DestroyWindow(Session.SourceDialog.Viewer);
    Session.SourceDialog.Viewer = nullptr;
    Session.ViewerOpen = false;
}
