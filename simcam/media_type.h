// The simulated devices' media types: tables of them, the ones they build, and their format blocks.
#pragma once

#include <dshow.h>

#include "media/media_types.h"

#include <vector>

using MediaTypeTable = std::vector<MediaType>;

MediaType MakeVideoRgb24(int width, int height, REFERENCE_TIME frameInterval);
// Video frame geometry of a FORMAT_VideoInfo type, or null.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt);
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt);
