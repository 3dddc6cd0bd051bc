// The still pin's formats in the StiCap menu, the grabber hung on the still pin, and the one
// callback object that receives the triggered frames and keeps the last one.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// 1600 x 1200 RGB plus 1024 bytes: the largest still frame the camera sends.
constexpr size_t kStillFrameBufferSize = 1600 * 1200 * 3 + 1024;

void BuildStillResolutionMenu();
BOOL InsertStillGrabber();

// The callback object, alive for the whole run (AppState points StillGrabberCallback at it).
ISampleGrabberCB* StillCallbackObject();

// The last accepted frame and its valid length.
const uint8_t* StillFrameBuffer();
size_t StillFrameLength();
// Lends the last frame while no new frame can be copied over it; keep the use short (a copy).
void ReadStillFrame(const std::function<void(const uint8_t*, size_t)>& use);
