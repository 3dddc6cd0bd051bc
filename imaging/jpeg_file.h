// Baseline JFIF files from bottom-up blue-green-red frames, through libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bmp_file.h"

namespace imaging {

// Stays below libjpeg's own limit, so that a row size always fits an int.
constexpr int kMaxJpegDimension = 65500;

// Bytes between the starts of two rows of a 24-bit frame: the BMP's padded row; 0 for a
// width the writer refuses.
inline size_t FrameRowBytes(int width) { return width > kMaxJpegDimension ? 0 : Rgb24RowBytes(width); }

// Writes a baseline JPEG (three components from RGB, the given quality, density in dots per
// inch when both densities are nonzero) of a bottom-up frame whose rows start every
// FrameRowBytes(width) bytes. pixelBytes is how many bytes the caller holds at pixels; a
// frame shorter than height rows is refused before anything is read or created. False when
// nothing usable was written: bad arguments, a file that cannot be created, or a library
// error (the unfinished file is then removed).
bool WriteJpegFile(int width, int height, const uint8_t* pixels, size_t pixelBytes, const char* path,
                   int quality, int xDensity, int yDensity);

}  // namespace imaging
