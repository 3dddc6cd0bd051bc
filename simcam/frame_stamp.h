// The frame number written into the first pixels of every simulated video frame:
// 32 pixels, one bit each (white = 1, black = 0), least significant bit first,
// preceded by 4 marker pixels (red, green, blue, white) so a reader knows it is stamped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam {

constexpr size_t kStampPixels = 36;

inline void WriteFrameStamp(uint8_t* bgr, size_t length, uint32_t frameNumber) {
    if (length < kStampPixels * 3) return;
    static const uint8_t marker[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) bgr[i * 3 + c] = marker[i][c];
    for (int bit = 0; bit < 32; ++bit) {
        const uint8_t v = ((frameNumber >> bit) & 1u) ? 255 : 0;
        uint8_t* p = bgr + (4 + bit) * 3;
        p[0] = p[1] = p[2] = v;
    }
}

// False when the buffer carries no stamp.
inline bool ReadFrameStamp(const uint8_t* bgr, size_t length, uint32_t* frameNumber) {
    if (length < kStampPixels * 3) return false;
    if (bgr[2] < 128 || bgr[0] > 127 || bgr[4] < 128 || bgr[6] < 128 || bgr[9] < 128) return false;
    uint32_t n = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (bgr[(4 + bit) * 3 + 1] >= 128) n |= (1u << bit);
    *frameNumber = n;
    return true;
}

}  // namespace simcam
