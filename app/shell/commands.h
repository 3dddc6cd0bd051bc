// Menu commands of the main window and the state of the menu entries.
#pragma once

#include <windows.h>

LRESULT HandleCommand(HWND window, WPARAM wParam);
void UpdateMenuState(HMENU menu);
// Opens the help document from the Windows folder.
void OpenHelpDocument(HWND window, int show);
