// What a camera's video pin sends: the moving test picture in the pin's format (drawn in
// RGB, then encoded as the camera's hardware would), damaged now and then on request.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace simcam {

class CameraFrameWriter {
public:
    explicit CameraFrameWriter(DWORD deviceFlags) : flags_(deviceFlags) {}
    // Writes the test picture of frame `picture` as the pin's `sequence`-th sample of type mt
    // into data; the sample's length, 0 when it does not fit.
    long Write(const AM_MEDIA_TYPE& mt, uint32_t picture, int brightness, uint64_t sequence, BYTE* data,
               long capacity);

private:
    DWORD flags_;
    std::mutex lock_;               // a stopped run's thread may still be writing as the next starts
    std::vector<uint8_t> picture_;  // the RGB picture a YUV or JPEG frame is made of
};

}  // namespace simcam
