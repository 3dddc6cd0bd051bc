// The test thread's own message loop, for windows and apartments it hosts.
#pragma once

#include <windows.h>

// Dispatches the messages waiting for this thread, for about the given time (0: once, no wait).
void PumpMessages(DWORD milliseconds);
