#include "twain/source/work_area.h"

RECT WorkAreaOf(HWND window) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

SIZE FitWithin(LONG width, LONG height, LONG maxWidth, LONG maxHeight) {
    if (width <= 0 || height <= 0) return {0, 0};
    if (maxWidth < 1) maxWidth = 1;
    if (maxHeight < 1) maxHeight = 1;
    if (width <= maxWidth && height <= maxHeight) return {width, height};
    // The side that meets its bound first decides the scale.
    if (static_cast<LONGLONG>(width) * maxHeight >= static_cast<LONGLONG>(height) * maxWidth) {
        const LONG fitted = static_cast<LONG>(static_cast<LONGLONG>(height) * maxWidth / width);
        return {maxWidth, fitted > 0 ? fitted : 1};
    }
    const LONG fitted = static_cast<LONG>(static_cast<LONGLONG>(width) * maxHeight / height);
    return {fitted > 0 ? fitted : 1, maxHeight};
}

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
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    if (x == r.left && y == r.top && width == r.right - r.left && height == r.bottom - r.top) return;
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int ScaledPixels(int pixels) {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return MulDiv(pixels, dpi > 0 ? dpi : 96, 96);
}
