// The BMP file of one still frame: the two headers and the frame's bytes exactly as
// delivered, however many there are (bfSize = bytes + 54, biSizeImage 0).
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// Creates (or truncates) the file and writes the headers and the frame bytes. False when the
// file would not fit a 32-bit size field or cannot be created or written; an unfinished file
// is removed.
bool WriteFrameBmpFile(const char* path, int32_t width, int32_t height, const uint8_t* frame,
                       size_t frameBytes);

}  // namespace imaging
