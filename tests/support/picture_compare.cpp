#include "tests/support/picture_compare.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

#include "simcam/frame_stamp.h"
#include "simcam/test_picture.h"

namespace {

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

size_t PaddedRow(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf exit;
};

void ExitOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->exit, 1); }

int Brightness(const TestPicture& p, int x, int y) {
    const uint8_t* px = &p.Bgr[(static_cast<size_t>(y) * p.Width + x) * 3];
    return (px[0] + px[1] + px[2]) / 3;
}

}  // namespace

bool PictureFromDibPixels(const uint8_t* pixels, size_t bytes, int width, int height, bool bottomUp,
                          TestPicture* out) {
    if (!pixels || !out || width <= 0 || height <= 0) return false;
    const size_t row = PaddedRow(width);
    if (bytes / row < static_cast<size_t>(height)) return false;
    out->Width = width;
    out->Height = height;
    out->Bgr.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = pixels + row * static_cast<size_t>(bottomUp ? height - 1 - y : y);
        std::memcpy(&out->Bgr[static_cast<size_t>(y) * width * 3], src, static_cast<size_t>(width) * 3);
    }
    return true;
}

bool ReadBmpPicture(const std::string& path, TestPicture* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = Read32(&data[10]);
    const int32_t width = static_cast<int32_t>(Read32(&data[18]));
    const int32_t height = static_cast<int32_t>(Read32(&data[22]));
    if (Read32(&data[14]) < 40 || Read16(&data[28]) != 24 || Read32(&data[30]) != 0) return false;
    if (offset > data.size() || width <= 0 || height == 0 || height < -65535 || height > 65535) return false;
    return PictureFromDibPixels(&data[offset], data.size() - offset, width, height < 0 ? -height : height, height > 0,
                                out);
}

bool ReadJpegPicture(const std::string& path, TestPicture* out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file || !out) {
        if (file) std::fclose(file);
        return false;
    }
    jpeg_decompress_struct info = {};
    JpegError error = {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = ExitOnError;
    if (setjmp(error.exit)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    out->Width = static_cast<int>(info.output_width);
    out->Height = static_cast<int>(info.output_height);
    out->Bgr.assign(static_cast<size_t>(out->Width) * out->Height * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out->Bgr[static_cast<size_t>(info.output_scanline) * out->Width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    const bool whole = error.manager.num_warnings == 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return whole;
}

TestPicture ExpectedTestPicture(int width, int height, uint32_t frameNumber) {
    std::vector<uint8_t> bits(PaddedRow(width) * static_cast<size_t>(height));
    DrawTestPicture(bits.data(), bits.size(), width, height, frameNumber, 0);
    TestPicture picture;
    PictureFromDibPixels(bits.data(), bits.size(), width, height, true, &picture);
    return picture;
}

bool ReadStampByBrightness(const TestPicture& picture, uint32_t* frameNumber) {
    if (picture.Width < static_cast<int>(simcam::kStampPixels) || picture.Height < 1 || !frameNumber) return false;
    // The stamp's first pixels are the first ones of a bottom-up frame: the picture's bottom-left.
    const int y = picture.Height - 1;
    if (Brightness(picture, 3, y) < 128) return false;  // the white marker pixel
    uint32_t n = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (Brightness(picture, 4 + bit, y) >= 128) n |= 1u << bit;
    *frameNumber = n;
    return true;
}

double PictureRmse(const TestPicture& a, const TestPicture& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Bgr.size() != b.Bgr.size() || a.Bgr.empty()) return -1.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.Bgr.size(); ++i) {
        const double d = static_cast<double>(a.Bgr[i]) - static_cast<double>(b.Bgr[i]);
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(a.Bgr.size()));
}

TestPicture Flipped(const TestPicture& picture) {
    TestPicture out = picture;
    const size_t row = static_cast<size_t>(picture.Width) * 3;
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(&out.Bgr[row * y], &picture.Bgr[row * static_cast<size_t>(picture.Height - 1 - y)], row);
    return out;
}

TestPicture ChannelsSwapped(const TestPicture& picture) {
    TestPicture out = picture;
    for (size_t i = 0; i + 2 < out.Bgr.size(); i += 3) std::swap(out.Bgr[i], out.Bgr[i + 2]);
    return out;
}

double RmseAgainstTestPicture(const TestPicture& picture, uint32_t* frameNumber) {
    uint32_t n = 0;
    if (!ReadStampByBrightness(picture, &n)) return -1.0;
    if (frameNumber) *frameNumber = n;
    return PictureRmse(picture, ExpectedTestPicture(picture.Width, picture.Height, n));
}
