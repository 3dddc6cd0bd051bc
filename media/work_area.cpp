#include "media/work_area.h"

RECT WorkAreaOf(HWND window) {
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoA(monitor, &info)) return info.rcWork;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

SIZE FitPicture(SIZE picture, SIZE room) {
    if (picture.cx <= 0 || picture.cy <= 0) return picture;
    if (room.cx < 1) room.cx = 1;
    if (room.cy < 1) room.cy = 1;
    if (picture.cx <= room.cx && picture.cy <= room.cy) return picture;
    // The tighter side sets the scale; the other follows it, rounded down so it still fits.
    if (static_cast<long long>(room.cx) * picture.cy <= static_cast<long long>(room.cy) * picture.cx) {
        const LONG cy = static_cast<LONG>(static_cast<long long>(picture.cy) * room.cx / picture.cx);
        return SIZE{room.cx, cy > 0 ? cy : 1};
    }
    const LONG cx = static_cast<LONG>(static_cast<long long>(picture.cx) * room.cy / picture.cy);
    return SIZE{cx > 0 ? cx : 1, room.cy};
}
