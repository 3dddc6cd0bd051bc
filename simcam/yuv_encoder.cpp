#include "simcam/yuv_encoder.h"

#include <cstddef>

namespace simcam {
namespace {

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int LumaOf(const uint8_t* p) { return ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16; }
inline int BlueDifferenceOf(const uint8_t* p) { return ((-38 * p[2] - 74 * p[1] + 112 * p[0] + 128) >> 8) + 128; }
inline int RedDifferenceOf(const uint8_t* p) { return ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128; }

size_t RowBytes(long width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

const uint8_t* PictureRow(const uint8_t* bgr, long width, long height, bool bottomUp, long y) {
    return bgr + static_cast<size_t>(bottomUp ? height - 1 - y : y) * RowBytes(width);
}

}  // namespace

void RgbToYuy2(const uint8_t* bgr, long width, long height, bool bottomUp, uint8_t* out) {
    for (long y = 0; y < height; ++y) {
        const uint8_t* row = PictureRow(bgr, width, height, bottomUp, y);
        uint8_t* o = out + static_cast<size_t>(y) * width * 2;
        for (long x = 0; x < width; x += 2) {
            const uint8_t* p = row + x * 3;
            o[x * 2] = Clamp(LumaOf(p));
            o[x * 2 + 1] = Clamp((BlueDifferenceOf(p) + BlueDifferenceOf(p + 3)) / 2);
            o[x * 2 + 2] = Clamp(LumaOf(p + 3));
            o[x * 2 + 3] = Clamp((RedDifferenceOf(p) + RedDifferenceOf(p + 3)) / 2);
        }
    }
}

void RgbToNv12(const uint8_t* bgr, long width, long height, bool bottomUp, uint8_t* out) {
    uint8_t* chroma = out + static_cast<size_t>(width) * height;
    for (long y = 0; y < height; y += 2) {
        const uint8_t* upper = PictureRow(bgr, width, height, bottomUp, y);
        const uint8_t* lower = PictureRow(bgr, width, height, bottomUp, y + 1);
        uint8_t* y0 = out + static_cast<size_t>(y) * width;
        uint8_t* y1 = y0 + width;
        uint8_t* c = chroma + static_cast<size_t>(y / 2) * width;
        for (long x = 0; x < width; x += 2) {
            const uint8_t* a = upper + x * 3;
            const uint8_t* b = lower + x * 3;
            y0[x] = Clamp(LumaOf(a));
            y0[x + 1] = Clamp(LumaOf(a + 3));
            y1[x] = Clamp(LumaOf(b));
            y1[x + 1] = Clamp(LumaOf(b + 3));
            c[x] = Clamp((BlueDifferenceOf(a) + BlueDifferenceOf(a + 3) + BlueDifferenceOf(b) + BlueDifferenceOf(b + 3)) / 4);
            c[x + 1] = Clamp((RedDifferenceOf(a) + RedDifferenceOf(a + 3) + RedDifferenceOf(b) + RedDifferenceOf(b + 3)) / 4);
        }
    }
}

}  // namespace simcam
