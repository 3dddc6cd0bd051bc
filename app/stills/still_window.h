// The still window: a hidden dialog that shows the grabbed frame scaled to its client area.
#pragma once

#include <windows.h>

INT_PTR CALLBACK StillWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Streaming thread: asks the window thread, through the hand-off, to show and repaint the
// still window, if there is one. Posts only, so it never waits for the window thread.
void RequestStillWindowShow();
