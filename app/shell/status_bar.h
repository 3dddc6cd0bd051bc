// The one-line status bar along the bottom of the main window.
#pragma once

#include <windows.h>

extern const char kStatusBarClass[];
extern const char kStatusTextClass[];
constexpr int kStatusTextId = 1;
constexpr int kStatusTextMaxDrawn = 127;

BOOL StatusRegisterClasses(HINSTANCE instance, HINSTANCE previousInstance);
int StatusBarHeight();
void StatusSetText(HWND bar, const char* text);
