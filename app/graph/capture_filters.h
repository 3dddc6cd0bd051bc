// The capture filters of the chosen devices, in a graph with their interfaces.
#pragma once

#include <dshow.h>
#include <windows.h>

BOOL SetUpCaptureFilters();
void ReleaseCaptureFilters();

// Sets the first subtype the camera offers at the current format's size, in the order RGB24,
// YUY2, NV12, MJPG, trying the next where the camera refuses one; the frame rate stays where
// the offer allows it. S_OK when one was taken, S_FALSE when the camera offers none of them at
// that size (its own format stays), E_FAIL when it refused every one it offers.
HRESULT KeepSubtypeForSize(IAMStreamConfig* config, const AM_MEDIA_TYPE& current);
