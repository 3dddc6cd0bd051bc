// The main window: its procedure and the shutdown sequence.
#pragma once

#include <windows.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ShutDownAndSaveSettings();
