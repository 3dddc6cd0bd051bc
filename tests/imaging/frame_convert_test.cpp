// Camera frames of every format into 24-bit bottom-up BGR: colours, row order, odd sizes,
// strides, and the frames that must be refused. JPEG frames are made here with libjpeg.
#include "imaging/frame_convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using imaging::ConvertStatus;
using imaging::ConvertToBgr24;
using imaging::FrameFormat;
using imaging::FrameLayout;

struct Yuv {
    int Y, U, V;
};
struct Bgr {
    int B, G, R;
};

// The 100 % colour bars in BT.601 limited range, and the colours they stand for.
struct Bar {
    const char* Name;
    Yuv Code;
    Bgr Colour;
};
const Bar kBars[] = {
    {"black", {16, 128, 128}, {0, 0, 0}},       {"white", {235, 128, 128}, {255, 255, 255}},
    {"red", {81, 90, 240}, {0, 0, 255}},        {"green", {145, 54, 34}, {0, 255, 0}},
    {"blue", {41, 240, 110}, {255, 0, 0}},      {"yellow", {210, 16, 146}, {0, 255, 255}},
    {"cyan", {170, 166, 16}, {255, 255, 0}},    {"magenta", {106, 202, 222}, {255, 0, 255}},
};
constexpr int kBarCount = sizeof kBars / sizeof kBars[0];

// Each 2x2 block of the test picture is one bar, changing from block to block, so every
// chroma sample stands for one colour and a misplaced block or row shows.
int BarAt(int x, int y) { return (x / 2 + 3 * (y / 2)) % kBarCount; }

const char* FormatName(FrameFormat f) {
    switch (f) {
        case FrameFormat::Bgr24: return "Bgr24";
        case FrameFormat::Bgr32: return "Bgr32";
        case FrameFormat::Yuy2: return "Yuy2";
        case FrameFormat::Uyvy: return "Uyvy";
        case FrameFormat::Nv12: return "Nv12";
        case FrameFormat::I420: return "I420";
        case FrameFormat::Mjpg: return "Mjpg";
    }
    return "?";
}

constexpr uint8_t kFill = 0xEE;  // stride padding, never to be read as a pixel

// The test picture in a YUV format, top row first, rows `stride` apart (0: tightly packed).
std::vector<uint8_t> YuvFrame(FrameFormat format, int w, int h, size_t stride) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> f;
    if (format == FrameFormat::Yuy2 || format == FrameFormat::Uyvy) {
        const size_t s = stride ? stride : static_cast<size_t>(cw) * 4;
        f.assign(s * h, kFill);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Yuv c = kBars[BarAt(x, y)].Code;
                uint8_t* pair = &f[y * s + (x / 2) * 4];
                const bool uyvy = format == FrameFormat::Uyvy;
                pair[uyvy ? (x % 2 ? 3 : 1) : (x % 2 ? 2 : 0)] = static_cast<uint8_t>(c.Y);
                pair[uyvy ? 0 : 1] = static_cast<uint8_t>(c.U);
                pair[uyvy ? 2 : 3] = static_cast<uint8_t>(c.V);
            }
        // An odd width's last pair has a second luma sample of no pixel.
        return f;
    }
    const size_t s = stride ? stride : static_cast<size_t>(w);
    const bool nv12 = format == FrameFormat::Nv12;
    const size_t cs = nv12 ? (s < 2u * cw ? 2u * cw : s) : (s + 1) / 2;
    f.assign(s * h + (nv12 ? cs * ch : 2 * cs * ch), kFill);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f[y * s + x] = static_cast<uint8_t>(kBars[BarAt(x, y)].Code.Y);
    uint8_t* chroma = &f[s * h];
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const Yuv c = kBars[BarAt(2 * x, 2 * y)].Code;
            if (nv12) {
                chroma[y * cs + 2 * x] = static_cast<uint8_t>(c.U);
                chroma[y * cs + 2 * x + 1] = static_cast<uint8_t>(c.V);
            } else {
                chroma[y * cs + x] = static_cast<uint8_t>(c.U);
                chroma[cs * ch + y * cs + x] = static_cast<uint8_t>(c.V);
            }
        }
    return f;
}

size_t RowBytes(int w) { return (static_cast<size_t>(w) * 3 + 3) & ~size_t{3}; }

// The picture's pixel (x, y), y counted from the top, in a bottom-up result.
Bgr PixelAt(const std::vector<uint8_t>& out, int w, int h, int x, int y) {
    const uint8_t* p = &out[(h - 1 - y) * RowBytes(w) + x * 3];
    return {p[0], p[1], p[2]};
}

std::vector<uint8_t> Convert(const FrameLayout& layout, const std::vector<uint8_t>& frame, ConvertStatus* status) {
    std::vector<uint8_t> out(imaging::Bgr24PictureBytes(layout.Width, layout.Height) + 1, 0x55);
    *status = ConvertToBgr24(layout, frame.data(), frame.size(), out.data(), out.size() - 1);
    EXPECT_EQ(out.back(), 0x55) << "wrote past the picture";
    out.pop_back();
    return out;
}

struct YuvCase {
    FrameFormat Format;
    int Width, Height;
    size_t Stride;
};

void PrintTo(const YuvCase& c, std::ostream* os) {
    *os << FormatName(c.Format) << " " << c.Width << "x" << c.Height << " stride " << c.Stride;
}

class YuvFrames : public ::testing::TestWithParam<YuvCase> {};

// Every pixel is its bar's colour (within the rounding of the library's fixed-point maths),
// the frame's top row is the picture's last row, and stride padding is never shown.
TEST_P(YuvFrames, EveryPixelIsItsBarColourWithTheTopRowLast) {
    const YuvCase c = GetParam();
    const std::vector<uint8_t> frame = YuvFrame(c.Format, c.Width, c.Height, c.Stride);
    FrameLayout layout;
    layout.Format = c.Format;
    layout.Width = c.Width;
    layout.Height = c.Height;
    layout.Stride = c.Stride;
    ASSERT_EQ(imaging::MinimumFrameBytes(layout), frame.size());
    ConvertStatus status;
    const std::vector<uint8_t> out = Convert(layout, frame, &status);
    ASSERT_EQ(status, ConvertStatus::Ok);
    int wrong = 0;
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const Bar& bar = kBars[BarAt(x, y)];
            const Bgr got = PixelAt(out, c.Width, c.Height, x, y);
            const bool close = std::abs(got.B - bar.Colour.B) <= 4 && std::abs(got.G - bar.Colour.G) <= 4 &&
                               std::abs(got.R - bar.Colour.R) <= 4;
            if (!close && ++wrong <= 5)
                ADD_FAILURE() << bar.Name << " at (" << x << "," << y << ") came out BGR " << got.B << " " << got.G
                              << " " << got.R;
        }
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < c.Height; ++y)
        for (size_t i = static_cast<size_t>(c.Width) * 3; i < RowBytes(c.Width); ++i)
            EXPECT_EQ(out[y * RowBytes(c.Width) + i], 0) << "row padding of row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, YuvFrames,
    ::testing::Values(YuvCase{FrameFormat::Yuy2, 16, 4, 0}, YuvCase{FrameFormat::Yuy2, 7, 3, 0},
                      YuvCase{FrameFormat::Yuy2, 6, 5, 40}, YuvCase{FrameFormat::Yuy2, 1, 1, 0},
                      YuvCase{FrameFormat::Yuy2, 70, 37, 0},  // more rows than one band of the conversion
                      YuvCase{FrameFormat::Uyvy, 16, 4, 0}, YuvCase{FrameFormat::Uyvy, 9, 5, 0},
                      YuvCase{FrameFormat::Uyvy, 66, 33, 160}, YuvCase{FrameFormat::Nv12, 16, 4, 0},
                      YuvCase{FrameFormat::Nv12, 7, 5, 0}, YuvCase{FrameFormat::Nv12, 10, 6, 24},
                      YuvCase{FrameFormat::Nv12, 1, 1, 0}, YuvCase{FrameFormat::Nv12, 9, 3, 9},
                      YuvCase{FrameFormat::I420, 16, 4, 0}, YuvCase{FrameFormat::I420, 7, 5, 0},
                      YuvCase{FrameFormat::I420, 10, 6, 17}, YuvCase{FrameFormat::I420, 1, 3, 0},
                      YuvCase{FrameFormat::I420, 65, 35, 80}),
    [](const ::testing::TestParamInfo<YuvCase>& info) {
        return std::string(FormatName(info.param.Format)) + "_" + std::to_string(info.param.Width) + "x" +
               std::to_string(info.param.Height) + "_stride" + std::to_string(info.param.Stride);
    });

struct RgbCase {
    FrameFormat Format;
    int Width, Height;
    size_t Stride;
    bool TopDown;
};

void PrintTo(const RgbCase& c, std::ostream* os) {
    *os << FormatName(c.Format) << " " << c.Width << "x" << c.Height << " stride " << c.Stride
        << (c.TopDown ? " top-down" : " bottom-up");
}

class RgbFrames : public ::testing::TestWithParam<RgbCase> {};

// RGB frames are copied exactly, bottom-up as they come or turned over when top-down.
TEST_P(RgbFrames, AreCopiedExactlyBottomUp) {
    const RgbCase c = GetParam();
    const size_t bpp = c.Format == FrameFormat::Bgr32 ? 4 : 3;
    const size_t natural = bpp == 4 ? c.Width * 4u : RowBytes(c.Width);
    const size_t stride = c.Stride ? c.Stride : natural;
    std::vector<uint8_t> frame(stride * c.Height, kFill);
    for (int y = 0; y < c.Height; ++y)  // y: the picture's row from the top
        for (int x = 0; x < c.Width; ++x) {
            const int memoryRow = c.TopDown ? y : c.Height - 1 - y;
            uint8_t* p = &frame[memoryRow * stride + x * bpp];
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 13);
            p[2] = static_cast<uint8_t>(200 - x);
        }
    FrameLayout layout;
    layout.Format = c.Format;
    layout.Width = c.Width;
    layout.Height = c.Height;
    layout.Stride = c.Stride;
    layout.TopDown = c.TopDown;
    ConvertStatus status;
    const std::vector<uint8_t> out = Convert(layout, frame, &status);
    ASSERT_EQ(status, ConvertStatus::Ok);
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const Bgr got = PixelAt(out, c.Width, c.Height, x, y);
            ASSERT_EQ(got.B, static_cast<uint8_t>(x * 7 + y)) << x << "," << y;
            ASSERT_EQ(got.G, static_cast<uint8_t>(y * 13)) << x << "," << y;
            ASSERT_EQ(got.R, static_cast<uint8_t>(200 - x)) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, RgbFrames,
                         ::testing::Values(RgbCase{FrameFormat::Bgr24, 5, 3, 0, false},
                                           RgbCase{FrameFormat::Bgr24, 5, 3, 0, true},
                                           RgbCase{FrameFormat::Bgr24, 4, 2, 20, true},
                                           RgbCase{FrameFormat::Bgr32, 5, 3, 0, false},
                                           RgbCase{FrameFormat::Bgr32, 3, 4, 0, true},
                                           RgbCase{FrameFormat::Bgr32, 3, 2, 16, false}),
                         [](const ::testing::TestParamInfo<RgbCase>& info) {
                             return std::string(FormatName(info.param.Format)) + "_" +
                                    std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height) +
                                    "_stride" + std::to_string(info.param.Stride) +
                                    (info.param.TopDown ? "_topdown" : "_bottomup");
                         });

struct SizeCase {
    const char* Name;
    FrameLayout Layout;
    size_t Minimum;  // 0: refused
};

// What a frame of a layout must hold, and the layouts refused outright (strides below a
// row's bytes, sizes whose byte counts do not fit).
TEST(FrameSizes, MinimumBytesAndRefusedLayouts) {
    const size_t huge = SIZE_MAX / 2;
    const SizeCase cases[] = {
        {"yuy2 640x480", {FrameFormat::Yuy2, 640, 480, 0, false}, 614400},
        {"yuy2 odd width", {FrameFormat::Yuy2, 5, 2, 0, false}, 24},
        {"uyvy stride", {FrameFormat::Uyvy, 4, 3, 12, false}, 36},
        {"nv12 640x480", {FrameFormat::Nv12, 640, 480, 0, false}, 460800},
        {"nv12 7x5", {FrameFormat::Nv12, 7, 5, 0, false}, 35 + 8 * 3},
        {"i420 7x5", {FrameFormat::I420, 7, 5, 0, false}, 35 + 2 * 4 * 3},
        {"i420 stride 10", {FrameFormat::I420, 7, 4, 10, false}, 40 + 2 * 5 * 2},
        {"bgr24 padded rows", {FrameFormat::Bgr24, 5, 2, 0, false}, 32},
        {"bgr32", {FrameFormat::Bgr32, 5, 2, 0, false}, 40},
        {"mjpg", {FrameFormat::Mjpg, 1280, 720, 0, false}, 1},
        {"yuy2 stride below a row", {FrameFormat::Yuy2, 6, 2, 11, false}, 0},
        {"nv12 stride below a row", {FrameFormat::Nv12, 6, 2, 5, false}, 0},
        {"bgr24 stride without the padding", {FrameFormat::Bgr24, 5, 2, 15, false}, 0},
        {"zero width", {FrameFormat::I420, 0, 2, 0, false}, 0},
        {"negative height", {FrameFormat::Yuy2, 2, -2, 0, false}, 0},
        {"mjpg zero height", {FrameFormat::Mjpg, 16, 0, 0, false}, 0},
        {"picture rows too wide", {FrameFormat::Bgr24, INT_MAX / 2, 1, 0, false}, 0},
        {"mjpg picture too large", {FrameFormat::Mjpg, INT_MAX, INT_MAX, 0, false}, 0},
        {"stride too large", {FrameFormat::Yuy2, 16, 16, huge, false}, 0},
        {"planes past the address space", {FrameFormat::Nv12, 64, 64, huge / 32, false}, 0},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(imaging::MinimumFrameBytes(c.Layout), c.Minimum) << c.Name;
        if (c.Minimum != 0) continue;
        std::vector<uint8_t> frame(4096, 16), out(4096);
        EXPECT_EQ(ConvertToBgr24(c.Layout, frame.data(), frame.size(), out.data(), out.size()),
                  ConvertStatus::Unsupported)
            << c.Name;
    }
    EXPECT_EQ(imaging::Bgr24PictureBytes(5, 3), 48u);
    EXPECT_EQ(imaging::Bgr24PictureBytes(INT_MAX, INT_MAX), 0u);
}

// A frame one byte short of its layout, an empty one, none at all, or a picture buffer too
// small: refused without reading or writing past either buffer.
TEST(FrameSizes, ShortFramesAndSmallPicturesAreRefused) {
    for (FrameFormat format : {FrameFormat::Yuy2, FrameFormat::Uyvy, FrameFormat::Nv12, FrameFormat::I420,
                               FrameFormat::Bgr24, FrameFormat::Bgr32}) {
        FrameLayout layout;
        layout.Format = format;
        layout.Width = 33;
        layout.Height = 9;
        const size_t need = imaging::MinimumFrameBytes(layout);
        ASSERT_GT(need, 0u) << FormatName(format);
        // Heap blocks of the exact sizes, so a sanitizer sees any read past them.
        std::vector<uint8_t> shortFrame(need - 1, 100);
        std::vector<uint8_t> out(imaging::Bgr24PictureBytes(33, 9));
        EXPECT_EQ(ConvertToBgr24(layout, shortFrame.data(), shortFrame.size(), out.data(), out.size()),
                  ConvertStatus::TooShort)
            << FormatName(format);
        EXPECT_EQ(ConvertToBgr24(layout, shortFrame.data(), 0, out.data(), out.size()), ConvertStatus::TooShort)
            << FormatName(format);
        EXPECT_EQ(ConvertToBgr24(layout, nullptr, need, out.data(), out.size()), ConvertStatus::TooShort)
            << FormatName(format);
        std::vector<uint8_t> frame(need, 100);
        EXPECT_EQ(ConvertToBgr24(layout, frame.data(), frame.size(), out.data(), out.size() - 1),
                  ConvertStatus::Unsupported)
            << FormatName(format);
        EXPECT_EQ(ConvertToBgr24(layout, frame.data(), frame.size(), out.data(), out.size()), ConvertStatus::Ok)
            << FormatName(format);
    }
}

// ---- Motion-JPEG ----

// A smooth picture with colour in both directions, top-down RGB.
std::vector<uint8_t> SourcePicture(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(30 + 190 * x / w);  // red grows to the right
            p[1] = static_cast<uint8_t>(20 + 200 * y / h);  // green grows downwards
            p[2] = static_cast<uint8_t>(180 - 120 * y / h);
        }
    return rgb;
}

enum class Sampling { S420, S422, S444, Grey };

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int w, int h, Sampling sampling, int quality = 90) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (sampling == Sampling::Grey) {
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    } else {
        info.comp_info[0].h_samp_factor = sampling == Sampling::S444 ? 1 : 2;
        info.comp_info[0].v_samp_factor = sampling == Sampling::S420 ? 2 : 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[static_cast<size_t>(info.next_scanline) * w * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return jpeg;
}

FrameLayout MjpgLayout(int w, int h) {
    FrameLayout layout;
    layout.Format = FrameFormat::Mjpg;
    layout.Width = w;
    layout.Height = h;
    return layout;
}

// Mean absolute difference between the decoded bottom-up picture and the top-down source
// (grey: against the source's luma).
double MeanDifference(const std::vector<uint8_t>& out, const std::vector<uint8_t>& rgb, int w, int h, bool grey) {
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const Bgr got = PixelAt(out, w, h, x, y);
            if (grey) {
                const double luma = 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
                sum += (std::abs(got.R - luma) + std::abs(got.G - luma) + std::abs(got.B - luma)) / 3;
            } else {
                sum += (std::abs(got.R - s[0]) + std::abs(got.G - s[1]) + std::abs(got.B - s[2])) / 3.0;
            }
        }
    return sum / (static_cast<double>(w) * h);
}

struct MjpgCase {
    const char* Name;
    Sampling Kind;
    int Width, Height;
};

void PrintTo(const MjpgCase& c, std::ostream* os) { *os << c.Name << " " << c.Width << "x" << c.Height; }

class MjpgFrames : public ::testing::TestWithParam<MjpgCase> {};

TEST_P(MjpgFrames, DecodeCloseToTheSourcePictureBottomUp) {
    const MjpgCase c = GetParam();
    const std::vector<uint8_t> rgb = SourcePicture(c.Width, c.Height);
    const std::vector<uint8_t> jpeg = EncodeJpeg(rgb, c.Width, c.Height, c.Kind);
    ConvertStatus status;
    const std::vector<uint8_t> out = Convert(MjpgLayout(c.Width, c.Height), jpeg, &status);
    ASSERT_EQ(status, ConvertStatus::Ok);
    const bool grey = c.Kind == Sampling::Grey;
    EXPECT_LT(MeanDifference(out, rgb, c.Width, c.Height, grey), 3.0);
    // The same picture upside down is far off: the comparison sees the row order.
    std::vector<uint8_t> flipped(out.size());
    const size_t row = RowBytes(c.Width);
    for (int y = 0; y < c.Height; ++y)
        std::copy(&out[y * row], &out[y * row] + row, &flipped[(c.Height - 1 - y) * row]);
    EXPECT_GT(MeanDifference(flipped, rgb, c.Width, c.Height, grey), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Samplings, MjpgFrames,
                         ::testing::Values(MjpgCase{"s420", Sampling::S420, 64, 48},
                                           MjpgCase{"s420_odd", Sampling::S420, 37, 23},
                                           MjpgCase{"s422", Sampling::S422, 64, 48},
                                           MjpgCase{"s422_odd", Sampling::S422, 41, 30},
                                           MjpgCase{"s444", Sampling::S444, 64, 48},
                                           MjpgCase{"grey", Sampling::Grey, 50, 40}),
                         [](const ::testing::TestParamInfo<MjpgCase>& info) { return info.param.Name; });

// The frame without its DHT segments, as many webcams send them.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg, int* removed) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t i = 2;
    *removed = 0;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const int marker = jpeg[i + 1];
        const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xDA) break;  // the scan: the rest is kept as it is
        if (marker == 0xC4) ++*removed;
        else out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + i + 2 + length);
        i += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + i, jpeg.end());
    return out;
}

TEST(MjpgFrameTest, FramesWithoutHuffmanTablesDecodeWithTheStandardOnes) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> rgb = SourcePicture(w, h);
    // The encoder's default tables are the standard ones, as in the frames of such cameras.
    const std::vector<uint8_t> jpeg = EncodeJpeg(rgb, w, h, Sampling::S422);
    int removed = 0;
    const std::vector<uint8_t> bare = WithoutHuffmanTables(jpeg, &removed);
    ASSERT_GE(removed, 1);
    ASSERT_LT(bare.size(), jpeg.size());
    ConvertStatus withTables, withoutTables;
    const std::vector<uint8_t> expected = Convert(MjpgLayout(w, h), jpeg, &withTables);
    const std::vector<uint8_t> got = Convert(MjpgLayout(w, h), bare, &withoutTables);
    ASSERT_EQ(withTables, ConvertStatus::Ok);
    ASSERT_EQ(withoutTables, ConvertStatus::Ok);
    EXPECT_EQ(got, expected);
}

TEST(MjpgFrameTest, APictureOfAnotherSizeIsASizeMismatch) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(SourcePicture(32, 16), 32, 16, Sampling::S422);
    for (const FrameLayout& layout : {MjpgLayout(16, 32), MjpgLayout(32, 17), MjpgLayout(640, 480)}) {
        ConvertStatus status;
        Convert(layout, jpeg, &status);
        EXPECT_EQ(status, ConvertStatus::SizeMismatch) << layout.Width << "x" << layout.Height;
    }
}

// Truncated at every kind of place (inside the headers, inside the scan, just before the
// end marker) and damaged in several ways: refused, reading nothing past the frame (the
// frame is a heap block of exactly its bytes).
TEST(MjpgFrameTest, TruncatedAndDamagedFramesAreCorrupt) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> jpeg = EncodeJpeg(SourcePicture(w, h), w, h, Sampling::S422);
    const size_t n = jpeg.size();
    size_t scan = 2;  // the start-of-scan marker
    while (scan + 1 < n && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;
    ASSERT_LT(scan + 200, n);
    const size_t middle = scan + (n - scan) / 2;
    struct Case {
        std::string Name;
        std::vector<uint8_t> Frame;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t{1}, size_t{2}, size_t{3}, size_t{20}, scan / 2, scan + 4, middle, n - 40, n - 2, n - 1})
        cases.push_back({"cut to " + std::to_string(cut), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + cut)});
    int removed = 0;
    const std::vector<uint8_t> bare = WithoutHuffmanTables(jpeg, &removed);
    cases.push_back({"bare frame cut in its scan", std::vector<uint8_t>(bare.begin(), bare.begin() + bare.size() / 2)});
    auto damaged = [&](const char* name, size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = jpeg;
        for (size_t i = 0; i < bytes.size(); ++i) f[at + i] = bytes[i];
        cases.push_back({name, f});
    };
    damaged("not a JPEG", 0, {0x00, 0x11});
    damaged("markers in the scan", middle, {0xFF, 0xD0, 0xFF, 0xC0, 0xFF, 0xD9});
    damaged("the scan's second half all ones", middle, std::vector<uint8_t>(n - middle - 2, 0xFF));
    damaged("a table's length past the frame", 2, {0xFF, 0xC4, 0xFF, 0xF0});
    std::vector<uint8_t> noise((n - scan) / 3);
    uint32_t seed = 12345;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    damaged("noise in the scan", middle, noise);
    std::vector<uint8_t> noEnd(jpeg.begin(), jpeg.end() - 2);
    noEnd.insert(noEnd.end(), 100, 0);
    cases.push_back({"no end marker, zeros behind", noEnd});
    for (const Case& c : cases) {
        std::vector<uint8_t> out(imaging::Bgr24PictureBytes(w, h));
        const ConvertStatus status =
            ConvertToBgr24(MjpgLayout(w, h), c.Frame.data(), c.Frame.size(), out.data(), out.size());
        EXPECT_EQ(status, ConvertStatus::Corrupt) << c.Name;
    }
    std::vector<uint8_t> out(imaging::Bgr24PictureBytes(w, h));
    EXPECT_EQ(ConvertToBgr24(MjpgLayout(w, h), jpeg.data(), 0, out.data(), out.size()), ConvertStatus::TooShort);
}

}  // namespace
