// The camera's own RGB -> YUV (BT.601, limited range), standing in for the sensor's hardware:
// written here, apart from the program's decoder, so each checks the other.
#pragma once

#include <cstdint>

namespace simcam {

// 24-bit blue-green-red rows (padded to 4 bytes; bottom-up when bottomUp) of an even width into
// top-down frames, the top row of the picture first as YUV always is.
// Packed 4:2:2, Y0 U Y1 V: width * height * 2 bytes.
void RgbToYuy2(const uint8_t* bgr, long width, long height, bool bottomUp, uint8_t* out);
// 4:2:0, the Y plane then one plane of interleaved U V (an even height too): width * height * 3 / 2 bytes.
void RgbToNv12(const uint8_t* bgr, long width, long height, bool bottomUp, uint8_t* out);

}  // namespace simcam
