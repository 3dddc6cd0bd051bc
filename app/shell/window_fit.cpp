#include "app/shell/window_fit.h"

#include "app/shell/app_state.h"
#include "app/shell/status_bar.h"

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
    const int newWidth = extraWidth + width;
    const int newHeight = extraHeight + height;
    SetWindowPos(App.MainWindow, nullptr, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER);
    if (depth == 1 && ((newWidth != oldWidth && width > GetSystemMetrics(SM_CXMIN)) || newHeight != oldHeight)) {
        ResizeToVideo(width, height);
    }
    --depth;
}
