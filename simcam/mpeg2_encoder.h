// Simulated MPEG-2 hardware: an encoder (video, optionally with audio, or audio only) and a
// program-stream multiplexer, listed in the platform's encoder and multiplexer categories.
#pragma once

#include <objbase.h>

HRESULT CreateEncoderFilter(REFIID riid, void** out);
HRESULT CreateMultiplexerFilter(REFIID riid, void** out);
