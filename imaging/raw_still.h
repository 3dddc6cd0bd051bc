// The raw still file that the camera driver writes ("\Temp\qvimg.raw" under the Windows
// folder) and the 24-bit BMP file the source makes of it.
//
//   0-15   not interpreted
//   16-19  width in pixels, signed 32-bit little-endian
//   20-23  height in pixels, signed 32-bit little-endian
//   24-    bottom-up blue-green-red rows, each padded to a multiple of 4 bytes
//
// A raw file is usable when width and height are both at least 1 and its pixel bytes
// hold all height rows of ((width x 3 + 3) / 4) x 4 bytes each. Bytes after the last row
// (a driver's padding, or what follows a picture in a file cut at the buffer's end) are
// not part of the picture and are left out of the BMP, so the BMP's sizes always match
// its pixels. Anything else is refused: a BMP is never made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

constexpr size_t kRawStillHeaderSize = 24;
// The buffer a still is read into: a 1600 x 1200 picture of 24-bit pixels plus 1024 bytes.
constexpr size_t kRawStillBufferBytes = 5761024;

enum class RawStillCheck {
    Ok,
    TooShort,     // shorter than its 24-byte header
    BadSize,      // width or height below 1
    PixelsShort,  // fewer pixel bytes than its rows need (a 24-byte file among them)
};

struct RawStill {
    int32_t Width = 0;
    int32_t Height = 0;
    size_t PixelBytes = 0;  // height rows of padded width; the pixels start at byte 24
};

// Checks the raw bytes; on Ok fills the picture's size.
RawStillCheck ParseRawStill(const uint8_t* data, size_t size, RawStill* still);

// The whole BMP file for raw bytes; false (and out emptied) when the raw bytes are refused.
// Its headers are those of imaging/bmp_file.h with biSizeImage 0.
bool BuildStillBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace imaging
