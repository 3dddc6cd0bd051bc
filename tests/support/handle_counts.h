// The handles a process holds, from the system's handle list (Wine answers
// GetProcessHandleCount with 0), with the events and registry keys among them told apart by
// their object type's name.
#pragma once

#include <windows.h>

struct HandleCounts {
    long Handles = -1;  // -1: the list could not be read
    long Events = 0;
    long Keys = 0;
};

HandleCounts CountHandles(DWORD processId);
