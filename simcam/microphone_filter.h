// The simulated microphone.
#pragma once

#include <objbase.h>

HRESULT CreateMicrophoneFilter(REFIID riid, void** out);
