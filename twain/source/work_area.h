// The source's windows stay where a person can reach them: inside the work area of their
// monitor (the screen without the task bar), whatever the screen's size and resolution.
#pragma once

#include <windows.h>

#include "media/work_area.h"

// Moves the window into the work area of its monitor; one larger than it is also made smaller.
void KeepWithinWorkArea(HWND window);
// Pixels of the layout are given for 96 dots per inch; the dialogs' templates grow with the
// system's setting (the host may be aware of it, and then nothing scales for it), and so
// must what the code places in pixels.
int ScaledPixels(int pixels);
