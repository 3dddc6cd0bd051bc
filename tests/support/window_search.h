// The windows a test looks through, as lists, so that each search is a plain loop.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The top-level windows, in z-order.
std::vector<HWND> TopLevelWindows();
// Every window inside the parent, children before their own children.
std::vector<HWND> ChildWindows(HWND parent);
// The top-level windows of a thread.
std::vector<HWND> ThreadWindows(DWORD threadId);

DWORD WindowProcessId(HWND window);
std::string WindowClassName(HWND window);
