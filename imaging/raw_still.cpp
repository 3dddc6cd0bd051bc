/*
 * Checks a raw still held in memory and rebuilds it as a BMP, copying just the pixel bytes that
 * the check has counted.
 */
#include "imaging/raw_still.h"

#include "imaging/bmp_file.h"
#include "imaging/little_endian.h"

namespace imaging {

RawStillCheck ParseRawStill(const uint8_t* data, size_t size, RawStill* still) {
    if (!data || size < kRawStillHeaderSize) return RawStillCheck::TooShort;
    const int32_t width = static_cast<int32_t>(Le32(data + 16));
    const int32_t height = static_cast<int32_t>(Le32(data + 20));
    if (width < 1 || height < 1) return RawStillCheck::BadSize;
    // 0 for a picture too large for the BMP's 32-bit size fields; none that fits in memory comes near.
    const size_t need = Rgb24ImageBytes(width, height);
    // Cannot wrap, since size is at least 24 here. A 5 x 2 picture needs two 16-byte rows, so 32
    // pixel bytes and a file of at least 56 bytes.
    const uint64_t have = size - kRawStillHeaderSize;
    if (need == 0 || need > have) return RawStillCheck::PixelsShort;
    if (still) {
        still->Width = width;
        still->Height = height;
        still->PixelBytes = need;
    }
    return RawStillCheck::Ok;
}

bool BuildStillBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    // Emptied before the check, so a refusal leaves no older picture in out; data must therefore
    // not point into out.
    out.clear();
    RawStill still;
    if (ParseRawStill(data, size, &still) != RawStillCheck::Ok) return false;
    uint8_t headers[kBmpHeadersSize];
    FillBmpHeaders(still.Width, still.Height, still.PixelBytes, 0, headers);  // the size fits: checked above
    out.reserve(kBmpHeadersSize + still.PixelBytes);
    out.assign(headers, headers + kBmpHeadersSize);
    out.insert(out.end(), data + kRawStillHeaderSize, data + kRawStillHeaderSize + still.PixelBytes);
    return true;
}

}  // namespace imaging
