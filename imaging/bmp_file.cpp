/*
 * Sizes, lays out and writes 24-bit BMP files. The row size feeds the image size, and a 0 from
 * either means the picture is refused, so MakeBmpHeaders and WriteBmpFile stop before anything is
 * written. FillBmpHeaders only places bytes and takes the dimensions as given.
 */
#include "imaging/bmp_file.h"

#include <cstdio>
#include <limits>

#include "imaging/little_endian.h"

namespace imaging {

namespace {

// Pictures past this many pixel bytes are refused, so every size fits a 32-bit field.
constexpr uint64_t kMaxImageBytes = 0x7FFFFFFFu - kBmpHeadersSize;

}  // namespace

size_t Rgb24RowBytes(int32_t width) {
    if (width <= 0) return 0;
    // Adding 3 and clearing the low two bits rounds up to four bytes: width 5 gives 15, then 18,
    // then 16.
    const uint64_t bytes = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
    return bytes > kMaxImageBytes ? 0 : static_cast<size_t>(bytes);
}

size_t Rgb24ImageBytes(int32_t width, int32_t height) {
    const size_t row = Rgb24RowBytes(width);
    if (row == 0 || height <= 0) return 0;
    // Both factors are below 2^31, so the 64-bit product cannot wrap before the limit is tested.
    const uint64_t bytes = static_cast<uint64_t>(row) * static_cast<uint64_t>(height);
    return bytes > kMaxImageBytes ? 0 : static_cast<size_t>(bytes);
}

bool FillBmpHeaders(int32_t width, int32_t height, size_t pixelBytes, uint32_t sizeImage,
                    uint8_t (&headers)[kBmpHeadersSize]) {
    if (pixelBytes > 0xFFFFFFFFu - kBmpHeadersSize) return false;
    uint8_t* f = headers;
    uint8_t* i = headers + kBmpFileHeaderSize;
    // Clearing first leaves the reserved, compression, resolution and colour fields at 0.
    for (auto& b : headers) b = 0;
    f[0] = 'B';
    f[1] = 'M';
    PutLe32(f + 2, static_cast<uint32_t>(kBmpHeadersSize + pixelBytes));
    PutLe32(f + 10, static_cast<uint32_t>(kBmpHeadersSize));
    PutLe32(i + 0, static_cast<uint32_t>(kBmpInfoHeaderSize));
    PutLe32(i + 4, static_cast<uint32_t>(width));
    PutLe32(i + 8, static_cast<uint32_t>(height));
    PutLe16(i + 12, 1);   // planes
    PutLe16(i + 14, 24);  // bits per pixel
    PutLe32(i + 20, sizeImage);
    return true;
}

bool MakeBmpHeaders(int32_t width, int32_t height, uint8_t (&headers)[kBmpHeadersSize]) {
    const size_t image = Rgb24ImageBytes(width, height);
    return image != 0 && FillBmpHeaders(width, height, image, static_cast<uint32_t>(image), headers);
}

bool WriteBmpFile(const std::string& path, int32_t width, int32_t height, const uint8_t* rows,
                  size_t rowsSize) {
    uint8_t headers[kBmpHeadersSize];
    if (!rows || !MakeBmpHeaders(width, height, headers)) return false;
    const size_t image = Rgb24ImageBytes(width, height);
    // Checked before opening, because "wb" would empty an existing file. Bytes beyond the image
    // size are ignored.
    if (rowsSize < image) return false;

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(headers, 1, sizeof headers, file) == sizeof headers &&
              std::fwrite(rows, 1, image, file) == image;
    // fclose flushes buffered bytes and can fail itself; it stands first so the file is closed
    // even after a short write.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace imaging
