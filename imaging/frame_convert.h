// Camera frames of any of the formats webcams deliver, turned into the 24-bit bottom-up
// blue-green-red pictures the rest of the system shows and writes (rows padded to 4 bytes,
// as in a BMP). Plain standard C++ over the bytes a sample carries: nothing here trusts the
// frame's size, its stride or a JPEG's contents.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

enum class FrameFormat {
    Bgr24,  // 24-bit RGB (blue first), bottom-up unless TopDown
    Bgr32,  // 32-bit RGB (blue first, 4th byte unused), bottom-up unless TopDown
    Yuy2,   // packed 4:2:2, Y0 U Y1 V
    Uyvy,   // packed 4:2:2, U Y0 V Y1
    Nv12,   // 4:2:0, Y plane then one plane of interleaved U V
    I420,   // 4:2:0, Y plane, U plane, V plane
    Mjpg,   // one JPEG picture a frame (Motion-JPEG); its size is that of the compressed data
};

struct FrameLayout {
    FrameFormat Format = FrameFormat::Bgr24;
    int Width = 0;       // pixels, > 0
    int Height = 0;      // rows, > 0
    size_t Stride = 0;   // bytes from one row of the first plane to the next; 0: the format's own
    bool TopDown = false;  // RGB only: the first row in memory is the top one (YUV is always top-down)
};

enum class ConvertStatus {
    Ok,
    Unsupported,   // a format, size or stride this code does not take
    TooShort,      // fewer bytes than the layout needs (or an empty frame)
    Corrupt,       // a JPEG that cannot be decoded (truncated, damaged)
    SizeMismatch,  // a JPEG whose picture is not the size its media type says
};

// Bytes of the 24-bit bottom-up picture of this size; 0 for a size that is refused.
size_t Bgr24PictureBytes(int width, int height);
// The bytes a frame of this layout must have at least (MJPG: 1); 0 for a layout that is refused.
size_t MinimumFrameBytes(const FrameLayout& layout);
// Converts one frame into out, which holds outBytes >= Bgr24PictureBytes(Width, Height).
// BT.601 limited range for YUV. On anything but Ok, out's contents are unspecified and must
// not be used.
ConvertStatus ConvertToBgr24(const FrameLayout& layout, const uint8_t* frame, size_t frameBytes, uint8_t* out,
                             size_t outBytes);

}  // namespace imaging
