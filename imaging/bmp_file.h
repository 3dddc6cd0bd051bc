// 24-bit BMP files: 14-byte file header, 40-byte information header, bottom-up
// rows of blue-green-red pixels padded to four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace imaging {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr size_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;

// Bytes in one padded row of a 24-bit picture; 0 when the width is unusable.
size_t Rgb24RowBytes(int32_t width);

// Bytes of the pixel rows of a 24-bit picture; 0 when the size is unusable or too large.
size_t Rgb24ImageBytes(int32_t width, int32_t height);

// Fills the 54 header bytes of a 24-bit BMP file whose pixelBytes pixel bytes follow them:
// bfSize 54 + pixelBytes, bfOffBits 54, one plane, 24 bits, biSizeImage sizeImage (0 is
// allowed for uncompressed pixels) and zeros. False when the file would not fit a 32-bit size.
bool FillBmpHeaders(int32_t width, int32_t height, size_t pixelBytes, uint32_t sizeImage,
                    uint8_t (&headers)[kBmpHeadersSize]);

// Fills the 54 header bytes of a 24-bit BMP file, biSizeImage included. False when the size is unusable.
bool MakeBmpHeaders(int32_t width, int32_t height, uint8_t (&headers)[kBmpHeadersSize]);

// Writes a 24-bit BMP file from bottom-up padded rows. Fails without leaving a
// partial file when the size is unusable, the rows are too short or the file
// cannot be written.
bool WriteBmpFile(const std::string& path, int32_t width, int32_t height, const uint8_t* rows,
                  size_t rowsSize);

}  // namespace imaging
