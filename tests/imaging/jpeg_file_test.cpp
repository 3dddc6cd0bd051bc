// WriteJpegFile read back with the JPEG library's own decoder.
#include "imaging/jpeg_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;

// Has WriteJpegFile write a picture to a scratch folder, decodes the file with libjpeg itself and
// compares the result with the frame that went in. The frame is bottom-up blue-green-red with
// padded rows, while the decoded picture is top-down packed RGB, so row order, channel order and
// padding are all put to the test. Decode collects header fields and pixels in one plain struct,
// so the expectations need no live library object. The later tests cover refused arguments, a file
// that cannot be created and a device that fails each write.
struct Decoded {
    bool Ok = false;
    int Width = 0, Height = 0, Components = 0;
    bool Jfif = false;
    int DensityUnit = -1, XDensity = 0, YDensity = 0;
    int Luma0 = 0, Luma1 = 0, Luma63 = 0;  // quantisation table 0, natural order
    std::vector<uint8_t> Rgb;              // top-down
};

// Ok stays false only when the file cannot be opened. A fatal decoding error does not come back
// here, because the handler installed by jpeg_std_error ends the process.
Decoded Decode(const std::string& path) {
    Decoded d;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return d;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    d.Jfif = cinfo.saw_JFIF_marker;
    d.DensityUnit = cinfo.density_unit;
    d.XDensity = cinfo.X_density;
    d.YDensity = cinfo.Y_density;
    d.Components = cinfo.num_components;
    // The tables are filled in while jpeg_read_header runs through the markers. A slot stays null
    // when the file defines no table for it, and the Luma fields then keep their zeros.
    if (cinfo.quant_tbl_ptrs[0]) {
        d.Luma0 = cinfo.quant_tbl_ptrs[0]->quantval[0];
        d.Luma1 = cinfo.quant_tbl_ptrs[0]->quantval[1];
        d.Luma63 = cinfo.quant_tbl_ptrs[0]->quantval[63];
    }
    // The output colour space has to be set after jpeg_read_header, which picks a default, and
    // before jpeg_start_decompress, which fixes the output size read below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.Width = static_cast<int>(cinfo.output_width);
    d.Height = static_cast<int>(cinfo.output_height);
    d.Rgb.resize(static_cast<size_t>(d.Width) * d.Height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Decoded rows are packed, Width * 3 bytes each with no padding: a width of 1601 gives
        // 4803 bytes. output_scanline is the index of the next row and moves on with each read,
        // which also ends the loop.
        JSAMPROW row = d.Rgb.data() + static_cast<size_t>(cinfo.output_scanline) * d.Width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    d.Ok = true;
    return d;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators hand over the raw bytes without skipping white space. A file that
    // cannot be opened gives an empty vector, which the size check in the test catches.
    return {std::istreambuf_iterator<char>(in), {}};
}

// A bottom-up blue-green-red frame: the bottom half red, the top half blue, so a flipped or
// channel-swapped picture shows at once.
std::vector<uint8_t> TwoColourFrame(int width, int height) {
    // The row length comes from the imaging module itself, so the frame has the padding
    // WriteJpegFile expects. Padding bytes stay zero.
    const size_t stride = imaging::FrameRowBytes(width);
    std::vector<uint8_t> frame(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.data() + y * stride + x * 3;
            const bool bottom = y < height / 2;  // memory row 0 is the bottom row
            p[0] = bottom ? 0 : 200;             // blue
            p[1] = 40;                           // green
            p[2] = bottom ? 220 : 0;             // red
        }
    }
    return frame;
}

// The process id in the folder name keeps test programs running at the same time apart. Each test
// starts with a new folder, and remove_all deletes links themselves without following them.
class JpegFileTest : public ::testing::Test {
protected:
    fs::path dir_ = fs::temp_directory_path() / ("jpeg_file_test_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }
};

TEST_F(JpegFileTest, WritesBaselineJfifWithQualityAndDensityUprightInRgb) {
    struct Case { int width, height; };
    // 1601 and 30 make padded rows (not a multiple of four bytes).
    for (Case c : {Case{640, 480}, Case{1601, 30}, Case{16, 16}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto frame = TwoColourFrame(c.width, c.height);
        const std::string path = PathOf("still.jpg");
        // The three sizes write to the same path, so the second and third also replace an existing
        // file. A picture left from the size before would fail the width check.
        ASSERT_TRUE(imaging::WriteJpegFile(c.width, c.height, frame.data(), frame.size(), path.c_str(), 90, 64, 64));

        const auto bytes = ReadAll(path);
        // Fatal on purpose, since the next lines index the first four bytes.
        ASSERT_GT(bytes.size(), 4u);
        // Start of image, then the JFIF application segment; a baseline frame header (SOF0).
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        EXPECT_EQ(bytes[2], 0xFF);
        EXPECT_EQ(bytes[3], 0xE0);
        bool sof0 = false, progressive = false;
        // A plain byte scan is enough here. In the compressed data an 0xFF is followed by a
        // stuffed zero or a restart marker, so a pair FF C0 or FF C2 there cannot pass for a frame
        // header.
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (bytes[i] != 0xFF) continue;
            sof0 = sof0 || bytes[i + 1] == 0xC0;
            progressive = progressive || bytes[i + 1] == 0xC2;
        }
        EXPECT_TRUE(sof0);
        EXPECT_FALSE(progressive);

        const Decoded d = Decode(path);
        ASSERT_TRUE(d.Ok);
        EXPECT_EQ(d.Width, c.width);
        EXPECT_EQ(d.Height, c.height);
        EXPECT_EQ(d.Components, 3);
        EXPECT_TRUE(d.Jfif);
        EXPECT_EQ(d.DensityUnit, 1);
        EXPECT_EQ(d.XDensity, 64);
        EXPECT_EQ(d.YDensity, 64);
        // Quality 90 scales the standard luminance table (16, 11, ... 99) by 20 %.
        EXPECT_EQ(d.Luma0, 3);
        // At quality 90 the library scales by 200 - 2 * 90 = 20 percent and rounds: (11 * 20 + 50)
        // / 100 = 2, and likewise 16 gives 3 and 99 gives 20.
        EXPECT_EQ(d.Luma1, 2);
        EXPECT_EQ(d.Luma63, 20);
        // Top of the picture (the frame's last rows) blue, bottom red, within JPEG error.
        auto at = [&](int x, int y, int ch) { return d.Rgb[(static_cast<size_t>(y) * d.Width + x) * 3 + ch]; };
        const int cx = c.width / 2;
        // Row 1 and row height - 2 keep away from the border between the colours. At 16 x 16 that
        // border lies between rows 7 and 8, and the samples come from rows 1 and 14.
        EXPECT_NEAR(at(cx, 1, 2), 200, 12);
        EXPECT_NEAR(at(cx, 1, 0), 0, 12);
        EXPECT_NEAR(at(cx, c.height - 2, 0), 220, 12);
        EXPECT_NEAR(at(cx, c.height - 2, 2), 0, 12);
        EXPECT_NEAR(at(cx, c.height - 2, 1), 40, 12);
    }
}

TEST_F(JpegFileTest, LeavesTheDensityAtTheLibraryDefaultWhenEitherIsZero) {
    const auto frame = TwoColourFrame(32, 32);
    const std::string path = PathOf("plain.jpg");
    // Only the horizontal density is zero, yet the vertical 64 must be dropped as well.
    ASSERT_TRUE(imaging::WriteJpegFile(32, 32, frame.data(), frame.size(), path.c_str(), 90, 0, 64));
    const Decoded d = Decode(path);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.DensityUnit, 0);  // aspect ratio only
    EXPECT_EQ(d.XDensity, 1);
    EXPECT_EQ(d.YDensity, 1);
}

TEST_F(JpegFileTest, RefusesBadArgumentsWithoutCreatingAFile) {
    const auto frame = TwoColourFrame(64, 48);
    const std::string path = PathOf("refused.jpg");
    // Each case spoils one argument of an otherwise good call, so a refusal can be put down to
    // that argument.
    struct Case { const char* name; int width, height; const uint8_t* pixels; size_t bytes; const char* path; };
    const Case cases[] = {
        {"no pixels", 64, 48, nullptr, frame.size(), path.c_str()},
        {"zero width", 0, 48, frame.data(), frame.size(), path.c_str()},
        {"zero height", 64, 0, frame.data(), frame.size(), path.c_str()},
        {"negative height", 64, -48, frame.data(), frame.size(), path.c_str()},
        {"one byte short of the rows", 64, 48, frame.data(), frame.size() - 1, path.c_str()},
        {"no path", 64, 48, frame.data(), frame.size(), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(imaging::WriteJpegFile(c.width, c.height, c.pixels, c.bytes, c.path, 90, 64, 64)) << c.name;
        // The cases share one path, so this also shows a file that the call with no path might
        // have left there.
        EXPECT_FALSE(fs::exists(path)) << c.name;
    }
}

TEST_F(JpegFileTest, FailsWhenTheFileCannotBeCreated) {
    const auto frame = TwoColourFrame(8, 8);
    const std::string path = PathOf("missing-folder/still.jpg");
    EXPECT_FALSE(imaging::WriteJpegFile(8, 8, frame.data(), frame.size(), path.c_str(), 90, 64, 64));
}

TEST_F(JpegFileTest, AWriteErrorInsideTheLibraryReturnsFalseAndRemovesTheUnfinishedFile) {
    // /dev/full accepts the open and fails every write, so the library's destination raises its
    // fatal error; reached through a link, the removal takes the link and not the device.
    const std::string link = PathOf("full.jpg");
    for (int side : {8, 640}) {  // ends inside jpeg_finish_compress, or already in the scanlines
        std::error_code ec;
        fs::create_symlink("/dev/full", link, ec);
        if (ec) GTEST_SKIP() << "no /dev/full link: " << ec.message();
        std::vector<uint8_t> frame(imaging::FrameRowBytes(side) * side);
        // The multiplication scatters the bytes into noise that hardly compresses, so the large
        // frame produces enough output to reach the device while rows are still being passed in.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        EXPECT_FALSE(imaging::WriteJpegFile(side, side, frame.data(), frame.size(), link.c_str(), 90, 64, 64))
            << side;
        // symlink_status looks at the link itself, where a plain exists would follow it to the
        // device. The link must be gone for the second round too, or create_symlink would fail and
        // the test would be skipped.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << side;
        EXPECT_TRUE(fs::exists("/dev/full"));
    }
}

}  // namespace
