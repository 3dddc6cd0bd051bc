// A simulated video compressor, listed in the platform's video compressor category: it takes
// the camera's RGB24 frames and gives each one as packed 4:2:2 (YUY2) of the same size.
#pragma once

#include <objbase.h>

HRESULT CreateVideoCompressorFilter(REFIID riid, void** out);
