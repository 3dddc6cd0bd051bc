// The last still frame accepted: written by the streaming thread, read by the window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// 1600 x 1200 RGB plus 1024 bytes: the largest still frame the camera sends.
constexpr size_t kStillFrameBufferSize = 1600 * 1200 * 3 + 1024;

// Keeps a copy of the frame, cut to the buffer; returns the length kept.
size_t StoreStillFrame(const uint8_t* pixels, size_t length);

// The last accepted frame and its valid length.
const uint8_t* StillFrameBuffer();
size_t StillFrameLength();
// Lends the last frame while no new frame can be copied over it; keep the use short (a copy).
void ReadStillFrame(const std::function<void(const uint8_t*, size_t)>& use);
