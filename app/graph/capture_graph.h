// The capture graph: the camera (and microphone) into the capture file, beside the preview.
#pragma once

#include <windows.h>

BOOL AssembleCaptureGraph();
