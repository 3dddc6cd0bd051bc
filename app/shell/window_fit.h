// Fitting windows to a picture size within the desktop's work area.
#pragma once

#include <windows.h>

void ResizeToVideo(int width, int height);

// The work area (the desktop without its task bars) of the monitor that holds the window, or
// of the primary monitor for none.
RECT WorkAreaOf(HWND window);
// The largest size of the picture's proportions that fits within the room; the picture's own
// size when it fits already.
SIZE FitPicture(SIZE picture, SIZE room);
// The place of a window of this size nearest to the wanted top-left corner that lies within
// the work area (its top-left corner when it is larger).
POINT PlaceWithin(POINT wanted, SIZE window, const RECT& work);
