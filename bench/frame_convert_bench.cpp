// 1280 x 720 camera frames (YUY2, NV12, and MJPG 4:2:2 at quality 90 as the simulated camera
// sends them) into the bottom-up 24-bit BGR frame our code hands on, each beside the library
// call(s) alone on the same frame: libyuv's calls that make 24-bit BGR from that format, and
// libjpeg-turbo decoding into a BGR buffer. Figures are milliseconds a frame, each round the
// mean of a batch of frames.
// Usage: frame_convert_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include "bench/side_by_side.h"
#include "imaging/frame_convert.h"
#include "simcam/jpeg_frame.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFramesPerRound = 30;
constexpr size_t kRowBytes = kWidth * 3;  // 1280 x 3 is a multiple of 4: no padding

// A picture with detail everywhere, so the JPEG decoder has real work.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            p[0] = static_cast<uint8_t>(x / 5 + y / 3);
            p[1] = static_cast<uint8_t>(((x / 8) ^ (y / 8)) * 9);
            p[2] = static_cast<uint8_t>(255 - y / 3 + ((x * y) & 15));
        }
    return rgb;
}

// The camera's own MJPG frame of the picture.
std::vector<uint8_t> CameraJpeg(const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> jpeg(picture.size());
    jpeg.resize(simcam::EncodeJpegFrame(picture.data(), kWidth, kHeight, true, jpeg.data(), jpeg.size()));
    return jpeg;
}

// A frame of bytes that vary, for the YUV formats (the libraries' speed does not depend on them).
std::vector<uint8_t> YuvBytes(size_t bytes) {
    std::vector<uint8_t> frame(bytes);
    for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(16 + (i * 7 + i / 4096) % 220);
    return frame;
}

// Milliseconds a frame over a batch.
bench::Side PerFrame(std::function<bool()> convertOne) {
    bench::Side side;
    side.Run = [convertOne](double* figure) {
        double total = 0;
        const bool ok = bench::Timed([&] {
            for (int i = 0; i < kFramesPerRound; ++i)
                if (!convertOne()) return false;
            return true;
        })(&total);
        *figure = total / kFramesPerRound;
        return ok;
    };
    return side;
}

bench::Side Ours(imaging::FrameFormat format, const std::vector<uint8_t>& frame, std::vector<uint8_t>& out) {
    return PerFrame([format, &frame, &out] {
        imaging::FrameLayout layout;
        layout.Format = format;
        layout.Width = kWidth;
        layout.Height = kHeight;
        return imaging::ConvertToBgr24(layout, frame.data(), frame.size(), out.data(), out.size()) ==
               imaging::ConvertStatus::Ok;
    });
}

// libjpeg-turbo alone: the frame decoded into a BGR buffer, a plain program's way.
bool LibraryDecode(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& out) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out[static_cast<size_t>(info.output_scanline) * kRowBytes];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv);
    const bench::Goal goal{bench::GoalKind::RatioAtMost, 1.1};
    std::vector<uint8_t> out(imaging::Bgr24PictureBytes(kWidth, kHeight));
    const int flipped = -kHeight;  // libyuv's way of writing the rows bottom-up

    const std::vector<uint8_t> yuy2 = YuvBytes(static_cast<size_t>(kWidth) * 2 * kHeight);
    std::vector<uint8_t> argb(static_cast<size_t>(kWidth) * 4 * kHeight);
    bench::MeasureRow("YUY2 1280x720 frame to BGR (libyuv)", "ms", rounds, Ours(imaging::FrameFormat::Yuy2, yuy2, out),
                      PerFrame([&] {
                          return libyuv::YUY2ToARGB(yuy2.data(), kWidth * 2, argb.data(), kWidth * 4, kWidth, kHeight) == 0 &&
                                 libyuv::ARGBToRGB24(argb.data(), kWidth * 4, out.data(), kWidth * 3, kWidth, flipped) == 0;
                      }),
                      goal);

    const std::vector<uint8_t> nv12 = YuvBytes(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
    bench::MeasureRow("NV12 1280x720 frame to BGR (libyuv)", "ms", rounds, Ours(imaging::FrameFormat::Nv12, nv12, out),
                      PerFrame([&] {
                          return libyuv::NV12ToRGB24(nv12.data(), kWidth, nv12.data() + kWidth * kHeight, kWidth,
                                                     out.data(), kWidth * 3, kWidth, flipped) == 0;
                      }),
                      goal);

    const std::vector<uint8_t> jpeg = CameraJpeg(Picture());
    bench::MeasureRow("MJPG 1280x720 4:2:2 q90 frame to BGR (libjpeg-turbo)", "ms", rounds,
                      Ours(imaging::FrameFormat::Mjpg, jpeg, out), PerFrame([&] { return LibraryDecode(jpeg, out); }),
                      goal);
    return bench::FailedRows() ? 1 : 0;
}
