#include "imaging/raw_still.h"

#include <cstring>

namespace imaging {

namespace {

int32_t GetLe32(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

RawStillCheck ParseRawStill(const uint8_t* data, size_t size, RawStill* still) {
    if (!data || size < kRawStillHeaderSize) return RawStillCheck::TooShort;
    const int32_t width = GetLe32(data + 16);
    const int32_t height = GetLe32(data + 20);
    if (width < 1 || height < 1) return RawStillCheck::BadSize;
    // Both factors are below 2^33 and 2^31, so the product cannot overflow 64 bits.
    const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
    const uint64_t need = stride * static_cast<uint64_t>(height);
    const uint64_t have = size - kRawStillHeaderSize;
    // The BMP's size fields are 32-bit; no picture that fits in memory comes near.
    if (need > have || need > 0x7FFFFFFFu - kStillBmpHeadersSize) return RawStillCheck::PixelsShort;
    if (still) {
        still->Width = width;
        still->Height = height;
        still->PixelBytes = static_cast<size_t>(need);
    }
    return RawStillCheck::Ok;
}

void MakeStillBmpHeaders(const RawStill& still, uint8_t (&headers)[kStillBmpHeadersSize]) {
    std::memset(headers, 0, sizeof headers);
    headers[0] = 'B';
    headers[1] = 'M';
    PutLe32(headers + 2, static_cast<uint32_t>(kStillBmpHeadersSize + still.PixelBytes));
    PutLe32(headers + 10, static_cast<uint32_t>(kStillBmpHeadersSize));
    PutLe32(headers + 14, 40);
    PutLe32(headers + 18, static_cast<uint32_t>(still.Width));
    PutLe32(headers + 22, static_cast<uint32_t>(still.Height));
    PutLe16(headers + 26, 1);
    PutLe16(headers + 28, 24);
}

bool BuildStillBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    RawStill still;
    if (ParseRawStill(data, size, &still) != RawStillCheck::Ok) return false;
    uint8_t headers[kStillBmpHeadersSize];
    MakeStillBmpHeaders(still, headers);
    out.reserve(kStillBmpHeadersSize + still.PixelBytes);
    out.assign(headers, headers + kStillBmpHeadersSize);
    out.insert(out.end(), data + kRawStillHeaderSize, data + kRawStillHeaderSize + still.PixelBytes);
    return true;
}

}  // namespace imaging
