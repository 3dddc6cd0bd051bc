/*
 * Limits a window's size to its monitor's work area, then shifts it inside, and converts 96 dpi
 * layout pixels to the screen's resolution.
 */
#include "twain/source/work_area.h"

void KeepWithinWorkArea(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    const RECT work = WorkAreaOf(window);
    const LONG width = r.right - r.left < work.right - work.left ? r.right - r.left : work.right - work.left;
    const LONG height = r.bottom - r.top < work.bottom - work.top ? r.bottom - r.top : work.bottom - work.top;
    LONG x = r.left;
    LONG y = r.top;
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    // Left and top come last; with the size already capped, this cannot push the far edges out
    // again.
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    if (x == r.left && y == r.top && width == r.right - r.left && height == r.bottom - r.top) return;
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int ScaledPixels(int pixels) {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // At 144 dpi, 10 pixels become 15.
    return MulDiv(pixels, dpi > 0 ? dpi : 96, 96);
}
