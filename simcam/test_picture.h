// The moving test picture of the simulated camera.
#pragma once

#include <cstddef>
#include <cstdint>

// Draws frame frameNumber into a bottom-up 24-bit BGR buffer (rows padded to 4 bytes):
// scrolling colour bars, a moving box, the frame number in large digits and the stamp.
// brightness is added to every colour channel (-100..100).
void DrawTestPicture(uint8_t* bits, size_t length, int width, int height, uint32_t frameNumber,
                     int brightness);
