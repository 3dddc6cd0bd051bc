// An MPEG-2 program-stream demultiplexer of our own, used where the platform has none. Output
// pins are made through IMpeg2Demultiplexer::CreateOutputPin and fed through the stream ids that
// IMPEG2StreamIdMap::MapStreamId gives them: the input's packs are taken apart and each mapped PES
// packet goes out whole or as its payload (elementary stream). Packets may span input samples.
#pragma once

#include <dshow.h>

#include "media/com_ptr.h"

// {5E1F0B7C-2A64-4D8E-B3C5-7A9D0E2F6B41}: the class the demultiplexer reports through IPersist.
extern const CLSID CLSID_OrvantaMpeg2Demultiplexer;

HRESULT CreateMpeg2Demultiplexer(ComPtr<IBaseFilter>& out);
