#include "media/whole_frame.h"

namespace {

// Cameras may fill a frame's buffer past the end-of-image marker with zero bytes.
bool EndsWithEndOfImage(const uint8_t* frame, size_t bytes) {
    while (bytes > 2 && frame[bytes - 1] == 0) --bytes;
    return bytes >= 4 && frame[bytes - 2] == 0xFF && frame[bytes - 1] == 0xD9;
}

}  // namespace

bool IsWholeFrame(const imaging::FrameLayout& layout, const uint8_t* frame, size_t bytes) {
    if (!frame || bytes == 0) return false;
    if (layout.Format == imaging::FrameFormat::Mjpg)
        return bytes >= 4 && frame[0] == 0xFF && frame[1] == 0xD8 && EndsWithEndOfImage(frame, bytes);
    const size_t needed = imaging::MinimumFrameBytes(layout);
    return needed > 0 && bytes >= needed;
}
