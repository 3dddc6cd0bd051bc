// The frame formats of the simulated cameras' video pins, and their media types as a
// webcam's driver lists them.
#pragma once

#include "simcam/media_type.h"

#include <windows.h>

#include <string>
#include <vector>

namespace simcam {

enum class VideoFormat { Rgb24, Yuy2, Nv12, Mjpg };

// The formats of a camera's flags (DeviceFlags) in the order its pins list them: MJPG, NV12,
// YUY2, then RGB24 with kAlsoRgb24; RGB24 alone without a format flag.
std::vector<VideoFormat> VideoFormatsOf(DWORD flags);
// FORMAT_VideoInfo with the format's FOURCC; YUV heights are positive, its rows top-down anyway.
MediaType MakeVideoType(VideoFormat format, int width, int height, REFERENCE_TIME frameInterval);
// The format of a type these pins list (Rgb24 for any other type).
VideoFormat VideoFormatOf(const AM_MEDIA_TYPE& mt);
// The size and, unless RGB24, the format of a listed type as the camera's dialogs show it
// ("640 x 480 YUY2"); "?" for a type without a video format block.
std::wstring FormatLabel(const AM_MEDIA_TYPE& mt);
// Whether two types are the same entry of a pin's list: subtype and size.
bool SameListedFormat(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
// The bytes a frame of this format and size may take at most: an MJPG frame is shorter.
long LargestFrameBytes(VideoFormat format, int width, int height);

}  // namespace simcam
