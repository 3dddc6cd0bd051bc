// Recording into the capture file, and the statistics in the status line.
#pragma once

#include <windows.h>

BOOL EndRecording();
void RefreshStatusLine(BOOL final);
