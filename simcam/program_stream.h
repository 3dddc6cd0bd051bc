// The MPEG-2 program stream of the camera's MPEG-2 pin: one pack a frame, each with a
// pack header, a system header and one video PES packet (stream 0xE0) holding a
// sequence header (every 15th frame, with a GOP header), a picture header and user
// data "SIMCAM FRAME <n>" so a reader can tell frames apart. The pictures carry
// no coded macroblocks; the stream's structure is what the program relies on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam {

constexpr long kProgramStreamPackBytes = 2048;  // every pack has this size (padding stream)
constexpr int kProgramStreamWidth = 640, kProgramStreamHeight = 480;

// Writes the pack of frame n at 30 frames a second; returns the bytes written (0 when too small).
long WriteProgramStreamPack(uint8_t* out, long capacity, uint64_t frame);

// The MPEG-2 video elementary stream of frame n (as in the pack); 0 when it does not fit.
long WriteVideoElementaryFrame(uint8_t* out, long capacity, uint64_t frame);
// One MPEG-1 layer II audio frame (48 kHz, 256 kbit/s, stereo, silent): 768 bytes, 0 when too small.
constexpr long kMpegAudioFrameBytes = 768;
long WriteMpegAudioFrame(uint8_t* out, long capacity);
// A pack header followed by PES packets of the stream id carrying the payload (split where a
// packet would be too long); returns the bytes written, 0 when they do not fit.
long WriteProgramStreamPayload(uint8_t* out, long capacity, uint8_t streamId, uint64_t scr, const uint8_t* payload,
                               long size);

}  // namespace simcam
