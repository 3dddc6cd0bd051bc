// Screenshots of the (virtual) desktop for people to look at, kept in the build folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Saves the screen area of a window (or the whole desktop for nullptr) as a BMP
// file named name.bmp in the artifacts folder; returns the file's path, empty on failure.
std::string SaveScreenshot(HWND window, const std::string& name);

// Reads one pixel of the screen.
COLORREF ScreenPixel(int x, int y);

// The pixels of a screen rectangle, top row first, each 0x00RRGGBB.
std::vector<uint32_t> CaptureScreenRect(const RECT& r);

