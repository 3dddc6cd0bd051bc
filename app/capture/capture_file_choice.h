// The capture file: choosing it, the file-size dialog and setting its space aside.
#pragma once

#include <windows.h>

// Asks for the capture file and, for a new file, the space to set aside.
BOOL PickCaptureFile(HWND owner);
// The save-as step: on success name holds the chosen ".avi" path; on failure it is unchanged.
BOOL BrowseCaptureFile(HWND owner, char* name, int capacity);
// The file-size dialog, then the pre-allocation of the capture file.
BOOL ReserveCaptureFile(HWND owner);

// The recording has filled the space set aside for it, or the disk holding it is nearly full.
BOOL CaptureFileFull();

// Free space of the disk holding the path, in KB; -1 when unknown (GetLastError says why).
LONGLONG DiskFreeKB(const char* path);
// Size in bytes of an existing file; 0 when it cannot be opened.
ULONGLONG ExistingFileSize(const char* path);
