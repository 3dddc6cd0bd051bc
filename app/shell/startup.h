// Program start-up and the message loop.
#pragma once

#include <windows.h>

extern const char kMainWindowTitle[];
// The main window class is the integer atom 1000, not a text.
#define MAIN_WINDOW_CLASS MAKEINTATOM(1000)

BOOL InitApplication(HINSTANCE instance, HINSTANCE previousInstance, int showCommand);
int RunMessageLoop();
