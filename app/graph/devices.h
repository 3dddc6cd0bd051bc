// Capture devices, the Devices menu, and switching the program to a chosen pair of devices.
#pragma once

#include <objidl.h>

void RebuildDevicesMenu();
void SwitchDevices(IMoniker* video, IMoniker* audio);
void SwitchDevicesByName(const char* videoName, const char* audioName);
