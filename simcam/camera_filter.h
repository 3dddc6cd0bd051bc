// The simulated USB PC camera.
#pragma once

#include <objbase.h>

HRESULT CreateCameraFilter(REFIID riid, void** out);
