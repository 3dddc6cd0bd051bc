// Menu commands of the main window.
#pragma once

#include <windows.h>

LRESULT HandleCommand(HWND window, WPARAM wParam);
