// The media types the application gives the MPEG-2 demultiplexer's outputs.
#pragma once

#include <dshow.h>

#include <vector>

// The format blocks of the demultiplexer's "MpegVideo" (MPEG2VIDEOINFO, 218 bytes) and
// "MpegAudio" (MPEG-1 audio wave format, 40 bytes) outputs.
std::vector<BYTE> Mpeg2VideoFormatBlock();
std::vector<BYTE> Mpeg1AudioFormatBlock();
// The media types of those outputs; the format block points into the vector given.
AM_MEDIA_TYPE DemuxVideoType(std::vector<BYTE>& block);
AM_MEDIA_TYPE DemuxAudioType(std::vector<BYTE>& block);
