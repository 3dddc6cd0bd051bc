#include "simcam/frame_damage.h"

#include "simcam/jpeg_frame.h"

namespace simcam {

size_t DamageFrame(uint64_t frameNumber, bool jpeg, uint8_t* frame, size_t length) {
    if (frameNumber % 5 != 4) return length;
    switch (frameNumber / 5 % 3) {
    case 0: return length / 2;
    case 1: return 0;
    default: break;
    }
    size_t begin = jpeg ? JpegScanDataOffset(frame, length) : 0;
    const size_t end = jpeg && length >= 2 ? length - 2 : length;  // a JPEG keeps its end marker
    if (begin >= end) begin = 0;
    // The middle third, from a fixed generator; no 0xFF, so no marker appears in a JPEG's scan.
    const size_t third = (end - begin) / 3;
    uint32_t state = static_cast<uint32_t>(frameNumber) * 2654435761u + 1;
    for (size_t i = begin + third; i < end - third; ++i) {
        state = state * 1664525u + 1013904223u;
        frame[i] = static_cast<uint8_t>((state >> 24) % 255);
    }
    return length;
}

}  // namespace simcam
