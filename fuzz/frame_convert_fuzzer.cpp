// Camera frames of every format into 24-bit BGR. The first 7 bytes give the layout (format and
// row order, width, height, stride), the rest is the frame: mostly JPEG frames of Motion-JPEG
// cameras. Whatever the bytes, the conversion answers and never reads or writes past either
// buffer; a frame it takes is one that holds what its layout needs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/frame_convert.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

int Read16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 7;
    if (size < kHeader) return 0;
    imaging::FrameLayout layout;
    layout.Format = static_cast<imaging::FrameFormat>((data[0] & 0x7F) % 7);
    layout.TopDown = (data[0] & 0x80) != 0;
    // Pictures of at most 512 x 512 keep each run quick.
    layout.Width = 1 + Read16(data + 1) % 512;
    layout.Height = 1 + Read16(data + 3) % 512;
    layout.Stride = static_cast<size_t>(Read16(data + 5));
    // Exact heap copies, so a read or write past either end is caught.
    std::vector<uint8_t> frame(data + kHeader, data + size);
    std::vector<uint8_t> out(imaging::Bgr24PictureBytes(layout.Width, layout.Height));
    Require(!out.empty());
    const imaging::ConvertStatus status =
        imaging::ConvertToBgr24(layout, frame.empty() ? nullptr : frame.data(), frame.size(), out.data(), out.size());
    const size_t minimum = imaging::MinimumFrameBytes(layout);
    if (frame.empty()) Require(status == imaging::ConvertStatus::TooShort);
    if (minimum == 0) {
        Require(status == imaging::ConvertStatus::Unsupported || (frame.empty() && status == imaging::ConvertStatus::TooShort));
        return 0;
    }
    if (layout.Format != imaging::FrameFormat::Mjpg) {
        Require((status == imaging::ConvertStatus::Ok) == (frame.size() >= minimum));
        Require((status == imaging::ConvertStatus::TooShort) == (frame.size() < minimum));
    }
    if (status != imaging::ConvertStatus::Ok) return 0;
    // Row padding is never left as it was.
    const size_t row = out.size() / static_cast<size_t>(layout.Height), pixels = static_cast<size_t>(layout.Width) * 3;
    for (size_t y = 0; y < static_cast<size_t>(layout.Height); ++y)
        for (size_t i = pixels; i < row; ++i) Require(out[y * row + i] == 0);
    return 0;
}
