// One Motion-JPEG frame decoded into the 24-bit bottom-up picture of frame_convert.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/frame_convert.h"

namespace imaging {

// out holds the bottom-up rows of width x height, outStride bytes apart.
ConvertStatus DecodeMjpgFrame(int width, int height, const uint8_t* frame, size_t frameBytes, uint8_t* out,
                              size_t outStride);

}  // namespace imaging
