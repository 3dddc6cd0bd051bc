// Whether a camera frame is a whole picture by what can be seen cheaply: a raw frame has at
// least the bytes its layout needs, a Motion-JPEG frame begins with its start-of-image marker
// and ends with its end-of-image marker. Damage inside a JPEG's data is not looked for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/frame_convert.h"

bool IsWholeFrame(const imaging::FrameLayout& layout, const uint8_t* frame, size_t bytes);
