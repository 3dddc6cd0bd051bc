// The damaged frames of a camera with kDamagedFrames: a loose cable or a full USB bus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam {

// Every 5th frame (numbers 4, 9, 14, ...) is damaged, in turn: cut to half its length, of zero
// length, its middle overwritten by garbage (a JPEG: the middle of its entropy-coded data, its
// headers intact). The length the frame keeps; the others pass whole.
size_t DamageFrame(uint64_t frameNumber, bool jpeg, uint8_t* frame, size_t length);

}  // namespace simcam
