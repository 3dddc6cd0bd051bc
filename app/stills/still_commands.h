// The StiCap menu commands: CapEnable, GetImage, a still resolution, Autosave Images.
#pragma once

#include <windows.h>

void ToggleCapEnable(HWND window);
void GetImage();
void ChooseStillResolution(int entry);
void ToggleAutosaveImages(HWND window);
