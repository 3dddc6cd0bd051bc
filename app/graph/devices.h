// Capture devices, the Devices menu, and switching the program to a chosen pair of devices.
#pragma once

#include <objidl.h>

void RebuildDevicesMenu();
// Empties both device tables.
void ClearDeviceTables();
// Empties both tables and forgets the current devices.
void ReleaseDeviceMonikers();
void SwitchDevices(IMoniker* video, IMoniker* audio);
void SwitchDevicesByName(const char* videoName, const char* audioName);
