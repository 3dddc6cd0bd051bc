// Where a window may stand: the work area of its monitor (the desktop without its task bars),
// and a picture's size fitted into it. Both deliverables keep their windows within it.
#pragma once

#include <windows.h>

// The work area of the monitor that holds the window, or of the primary monitor for none.
RECT WorkAreaOf(HWND window);
// The largest size of the picture's proportions that fits within the room; the picture's own
// size when it fits already.
SIZE FitPicture(SIZE picture, SIZE room);
