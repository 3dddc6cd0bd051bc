// The source's settings under HKEY_LOCAL_MACHINE, read once at module load.
#pragma once

constexpr char kSourceRegistryKey[] = "SOFTWARE\\QVIC\\USBCAMERA\\QV0417\\TWAIN";

// Reads "DeviceName", "DSName" and "OEM"; a missing key or value, or one too long
// for its 36 bytes, leaves that string empty.
void ReadSourceRegistry();
