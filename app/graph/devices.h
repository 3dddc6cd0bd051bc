// Capture devices and the Devices menu.
#pragma once

#include <windows.h>

void RebuildDevicesMenu();
void SwitchDevicesByName(const char* videoName, const char* audioName);
