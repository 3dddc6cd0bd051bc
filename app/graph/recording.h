// Recording into the capture file: starting it once the user confirms, and stopping it.
#pragma once

#include <windows.h>

BOOL BeginRecording();
BOOL EndRecording();
