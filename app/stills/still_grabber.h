// The still pin's formats in the StiCap menu, the grabber hung on the still pin, and the one
// callback object that receives the triggered frames and keeps the last one.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <cstddef>
#include <cstdint>

// 1600 x 1200 RGB plus 1024 bytes: the largest still frame the camera sends.
constexpr size_t kStillFrameBufferSize = 1600 * 1200 * 3 + 1024;

void BuildStillResolutionMenu();
BOOL InsertStillGrabber();

// The callback object, alive for the whole run (AppState points StillGrabberCallback at it).
ISampleGrabberCB* StillCallbackObject();

// The last accepted frame and its valid length, read by the still window and the files.
const uint8_t* StillFrameBuffer();
size_t StillFrameLength();
