#include "app/shell/window_fit.h"

#include "app/shell/app_state.h"
#include "app/shell/status_bar.h"

POINT PlaceWithin(POINT wanted, SIZE window, const RECT& work) {
    POINT at = wanted;
    if (at.x + window.cx > work.right) at.x = work.right - window.cx;
    if (at.y + window.cy > work.bottom) at.y = work.bottom - window.cy;
    if (at.x < work.left) at.x = work.left;
    if (at.y < work.top) at.y = work.top;
    return at;
}

void ResizeToVideo(int width, int height) {
    // A menu bar that wraps at the new width changes the client height, so the
    // outermost call fits once more; the counter stops any deeper recursion.
    static int depth = 0;
    ++depth;
    RECT w, c;
    GetWindowRect(App.MainWindow, &w);
    GetClientRect(App.MainWindow, &c);
    const int oldWidth = w.right - w.left;
    const int oldHeight = w.bottom - w.top;
    const int extraWidth = oldWidth - (c.right - c.left);
    const int extraHeight = oldHeight - (c.bottom - c.top) + StatusBarHeight() + GetSystemMetrics(SM_CYBORDER);
    // A video larger than the desktop is shown smaller, in its proportions, so that the
    // whole window and its status line stay on the screen.
    const RECT work = WorkAreaOf(App.MainWindow);
    const SIZE video = FitPicture(SIZE{width, height},
                                  SIZE{work.right - work.left - extraWidth, work.bottom - work.top - extraHeight});
    const int newWidth = extraWidth + video.cx;
    const int newHeight = extraHeight + video.cy;
    const POINT at = PlaceWithin(POINT{w.left, w.top}, SIZE{newWidth, newHeight}, work);
    const UINT move = (at.x == w.left && at.y == w.top) ? SWP_NOMOVE : 0;
    SetWindowPos(App.MainWindow, nullptr, at.x, at.y, newWidth, newHeight, move | SWP_NOZORDER);
    if (depth == 1 && ((newWidth != oldWidth && video.cx > GetSystemMetrics(SM_CXMIN)) || newHeight != oldHeight)) {
        ResizeToVideo(width, height);
    }
    --depth;
}
