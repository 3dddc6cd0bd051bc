// The JPEG frames of the camera's MJPG format: baseline, 4:2:2 as webcams send them,
// quality 90, the standard Huffman tables (never optimised ones, so a frame without its
// tables still decodes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam {

// Compresses a 24-bit bottom-up blue-green-red picture (rows padded to 4 bytes) into out;
// without huffmanTables the frame carries no DHT segment. The JPEG's length, or 0 when it
// does not fit into capacity.
size_t EncodeJpegFrame(const uint8_t* bgr, int width, int height, bool huffmanTables, uint8_t* out,
                       size_t capacity);
// Where the entropy-coded data of a JPEG starts (behind its first SOS segment); 0 without one.
size_t JpegScanDataOffset(const uint8_t* jpeg, size_t length);

}  // namespace simcam
