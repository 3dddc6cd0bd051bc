// The capture filters of the chosen devices, in a graph with their interfaces.
#pragma once

#include <windows.h>

BOOL SetUpCaptureFilters();
void ReleaseCaptureFilters();
