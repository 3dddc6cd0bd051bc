// What a video media type says about the frames it carries, in the terms of
// imaging/frame_convert.h: which of the formats our conversions take, the size, the stride
// and the row order.
#pragma once

#include <dshow.h>

#include "imaging/frame_convert.h"

// False for a type that is not video with a VIDEOINFOHEADER or VIDEOINFOHEADER2, for a
// subtype the conversions do not take, and for a format block shorter than its header.
bool FrameLayoutOf(const AM_MEDIA_TYPE& mt, imaging::FrameLayout* layout);
// Whether the type is one of the RGB types every renderer takes (RGB24, RGB32).
bool IsRgbVideo(const AM_MEDIA_TYPE& mt);

// The camera formats the programs take, in the order they prefer them where a size is offered in
// several: RGB24 needs no conversion, then the raw formats, then Motion-JPEG.
constexpr int kPreferredSubtypeCount = 4;
extern const GUID* const kPreferredSubtypes[kPreferredSubtypeCount];
// The subtype's place in that order; kPreferredSubtypeCount for any other.
int SubtypePreference(const GUID& subtype);
