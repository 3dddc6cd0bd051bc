#include "app/stills/still_window.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "app/shell/app_state.h"
#include "app/shell/window_fit.h"
#include "app/stills/still_files.h"
#include "app/stills/still_frame.h"
#include "app/stills/still_handoff.h"
#include "resources/orvantacam_ids.h"

namespace {

void PlaceHidden(HWND window) {
    LONG w = App.StillWidth;
    LONG h = App.StillHeight;
    if (App.StillWidth > 800) {
        w /= 2;
        h /= 2;
    }
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int extraWidth = (outer.right - outer.left) - (client.right - client.left);
    const int extraHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    // A picture larger than the desktop is shown smaller, in its proportions, so that the
    // whole window, its menu and its close box stay on the screen.
    const RECT work = WorkAreaOf(nullptr);
    const SIZE picture = FitPicture(SIZE{w, h}, SIZE{work.right - work.left - extraWidth,
                                                     work.bottom - work.top - extraHeight});
    const SIZE size = {picture.cx + extraWidth, picture.cy + extraHeight};
    const POINT at = PlaceWithin(POINT{GetSystemMetrics(SM_CXSCREEN) / 4, GetSystemMetrics(SM_CYSCREEN) / 4}, size,
                                 work);
    SetWindowPos(window, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    char caption[40];
    snprintf(caption, sizeof caption, "%ld*%ld", static_cast<long>(App.StillWidth), static_cast<long>(App.StillHeight));
    SetWindowTextA(window, caption);
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = App.StillWidth;
    info.bmiHeader.biHeight = StillPictureHeight(App.StillHeight);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section && bits && memory) {
        HGDIOBJ old = SelectObject(memory, section);
        const unsigned long long need = static_cast<unsigned long long>(App.StillWidth) *
                                        static_cast<unsigned long long>(std::labs(App.StillHeight)) * 3;
        // A short frame (or one cut to the buffer) leaves the window blank.
        bool whole = false;
        ReadStillFrame([&](const uint8_t* frame, size_t length) {
            whole = App.StillWidth > 0 && need > 0 && length >= need;
            if (whole) std::memcpy(bits, frame, static_cast<size_t>(need));
        });
        if (whole) {
            RECT client;
            GetClientRect(window, &client);
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, App.StillWidth,
                       std::labs(App.StillHeight), SRCCOPY);
        }
        SelectObject(memory, old);
    }
    if (section) DeleteObject(section);
    if (memory) DeleteDC(memory);
    EndPaint(window, &ps);
}

// Window thread, through the hand-off: shows the window the frame was meant for, if it is
// still the still window.
void ShowHandedOff(void* data) {
    HWND window = static_cast<HWND>(data);
    // The window may have been closed or replaced between the post and its dispatch; such a show
    // is dropped.
    if (!window || window != App.StillWindow.load()) return;
    ShowWindow(window, SW_SHOW);
    // Showing an already visible window repaints nothing, so a new frame needs the invalidation;
    // UpdateWindow then paints at once.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

void Close(HWND window) {
    DestroyWindow(window);
    // The comparison keeps the handle of another still window from being cleared.
    if (App.StillWindow == window) App.StillWindow = nullptr;
}

}  // namespace

void RequestStillWindowShow() {
    if (HWND window = App.StillWindow.load()) HandStillTaskOff(ShowHandedOff, window);
}

INT_PTR CALLBACK StillWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        PlaceHidden(window);
        return TRUE;
    case WM_PAINT:
        Paint(window);
        return TRUE;
    case WM_KEYDOWN:
        // The main loop has no dialog-message step, so Esc arrives here as a plain key.
        if (wParam != VK_ESCAPE) return FALSE;
        // Esc takes the same route as the Cancel command, so closing stays in one place.
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case IDM_STILL_EXIT:
            Close(window);
            break;
        case IDM_STILL_SAVE:
            SaveStillAs();
            break;
        default:
            break;
        }
        return TRUE;
    case WM_DESTROY:
        // Also covers destruction that does not go through Close.
        if (App.StillWindow == window) App.StillWindow = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
