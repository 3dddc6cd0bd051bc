// The last still frame accepted, as the 24-bit bottom-up picture the still window shows and the
// files hold: written by the streaming thread, read by the window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "imaging/frame_convert.h"

// 1600 x 1200 RGB plus 1024 bytes: the largest still frame the camera sends.
constexpr size_t kStillFrameBufferSize = 1600 * 1200 * 3 + 1024;

// What the grabber's connection says the frames are.
enum class StillFrameKind {
    AsDelivered,  // 24-bit bottom-up RGB (or nothing known): kept byte for byte, cut to the buffer
    Converted,    // another layout the conversions take: turned into the picture first
    Unreadable,   // a format the conversions do not take: every frame is refused
};

struct StillFrameForm {
    StillFrameKind Kind = StillFrameKind::AsDelivered;
    imaging::FrameLayout Layout;  // Converted: what the frames hold
};

// Window thread, whenever the grabber is connected anew; frames arriving later use it.
void SetStillFrameForm(const StillFrameForm& form);
StillFrameForm CurrentStillFrameForm();
// The height the kept picture is shown and written with, from the still format's: a converted
// picture is bottom-up whatever the order of the pin's rows (a negative height says top-down).
long StillPictureHeight(long formatHeight);

// What happened to one delivered frame.
struct StillFrameOutcome {
    bool Kept = false;  // the frame is now the picture; false: refused, the earlier picture stays
    size_t Length = 0;  // Kept: the valid bytes of the picture
    const uint8_t* Picture = nullptr;  // Kept: the picture (the frame itself when kept as delivered)
    imaging::ConvertStatus Status = imaging::ConvertStatus::Ok;  // refused: why
    bool WrongSize = false;  // refused: a whole picture, but not of the still size (width x height)
};

// Keeps the frame as the picture of a width x height still (the size Converted frames must
// have). A refused frame leaves the earlier picture as it was.
StillFrameOutcome StoreStillFrame(const uint8_t* frame, size_t length, long width, long height);

// The last accepted picture and its valid length.
const uint8_t* StillFrameBuffer();
size_t StillFrameLength();
// Lends the last picture while no new one can replace it; keep the use short (a copy).
void ReadStillFrame(const std::function<void(const uint8_t*, size_t)>& use);
