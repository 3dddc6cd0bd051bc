// The raw still file of the camera driver and the BMP made of it: good files give a BMP
// whose headers tell the truth about its pixels; broken files give none.
#include "imaging/raw_still.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using imaging::RawStillCheck;

// Builds raw still files in memory, field by field, and checks both the parser's verdict and the
// BMP made from them. The raw layout used here is 16 uninterpreted bytes, width at 16, height at
// 20 and pixel rows from 24, all numbers little-endian. In the BMP the same rows must follow a
// 54-byte header unchanged. Refused input must leave the parsed result as it was but empty the BMP
// vector.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened to 32 bits before the shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int.
uint32_t GetLe32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// A raw file with these header values and pixelBytes bytes of a counting pattern.
std::vector<uint8_t> Raw(int32_t width, int32_t height, size_t pixelBytes) {
    std::vector<uint8_t> b(24 + pixelBytes);
    for (size_t i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);  // not interpreted
    PutLe32(b, 16, static_cast<uint32_t>(width));
    PutLe32(b, 20, static_cast<uint32_t>(height));
    // The i / 251 term breaks the 256-byte period of i * 7: byte 0 is 0, but byte 256 is 1793,
    // which is stored as 1. Rows copied from a wrong offset therefore show up in the comparison.
    for (size_t i = 0; i < pixelBytes; ++i) b[24 + i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

// Rounds a row up to four bytes independently of the code under test: width 3 needs 9 bytes and
// gives 12, width 2 needs 6 and gives 8.
size_t Stride(int32_t width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

TEST(RawStill, GoodFileGivesTruthfulBmpWithTheRawPixels) {
    struct Case {
        int32_t Width, Height;
        size_t Extra;  // bytes after the last row
    } cases[] = {{2, 2, 0}, {3, 5, 0}, {1, 1, 0}, {640, 480, 0}, {3, 2, 7}, {1600, 1200, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + "+" + std::to_string(c.Extra));
        // Extra bytes are left out, because they must not reach the BMP. For 3 x 2 with 7 extra
        // the raw file has 24 + 24 + 7 = 55 bytes and the BMP 54 + 24 = 78.
        const size_t pixels = Stride(c.Width) * static_cast<size_t>(c.Height);
        const std::vector<uint8_t> raw = Raw(c.Width, c.Height, pixels + c.Extra);
        std::vector<uint8_t> bmp;
        ASSERT_TRUE(imaging::BuildStillBmp(raw.data(), raw.size(), bmp));
        ASSERT_EQ(bmp.size(), 54 + pixels);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(GetLe32(bmp, 2), 54 + pixels);  // bfSize
        EXPECT_EQ(GetLe32(bmp, 6), 0u);           // reserved
        EXPECT_EQ(GetLe32(bmp, 10), 54u);         // bfOffBits
        EXPECT_EQ(GetLe32(bmp, 14), 40u);
        EXPECT_EQ(static_cast<int32_t>(GetLe32(bmp, 18)), c.Width);
        EXPECT_EQ(static_cast<int32_t>(GetLe32(bmp, 22)), c.Height);
        EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);   // planes
        EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);  // bits
        // These are the compression, image size, resolution and colour count fields, for which
        // zero is valid in an uncompressed 24-bit BMP.
        for (size_t at = 30; at < 54; ++at) ASSERT_EQ(bmp[at], 0) << "header byte " << at;
        EXPECT_EQ(0, std::memcmp(bmp.data() + 54, raw.data() + 24, pixels));
    }
}

// The size is judged before the pixel count: a zero or negative side gives BadSize even with 64
// pixel bytes present. Padding counts as part of a row, so 3 x 2 needs 24 bytes and is refused
// with 18 or 23.
TEST(RawStill, BrokenFilesAreRefused) {
    struct Case {
        const char* What;
        std::vector<uint8_t> Bytes;
        RawStillCheck Expected;
    } cases[] = {
        {"empty", {}, RawStillCheck::TooShort},
        {"23 bytes", std::vector<uint8_t>(23, 1), RawStillCheck::TooShort},
        {"header only (24 bytes)", Raw(2, 2, 0), RawStillCheck::PixelsShort},
        {"one row missing", Raw(4, 3, Stride(4) * 2), RawStillCheck::PixelsShort},
        {"one byte short", Raw(3, 2, Stride(3) * 2 - 1), RawStillCheck::PixelsShort},
        {"rows without padding", Raw(3, 2, 9 * 2), RawStillCheck::PixelsShort},
        {"zero width", Raw(0, 2, 64), RawStillCheck::BadSize},
        {"zero height", Raw(2, 0, 64), RawStillCheck::BadSize},
        {"negative width", Raw(-2, 2, 64), RawStillCheck::BadSize},
        {"negative height", Raw(2, -2, 64), RawStillCheck::BadSize},
        {"most negative height", Raw(2, INT32_MIN, 64), RawStillCheck::BadSize},
        {"huge width", Raw(INT32_MAX, 1, 64), RawStillCheck::PixelsShort},
        {"huge height", Raw(1, INT32_MAX, 64), RawStillCheck::PixelsShort},
        {"huge both", Raw(INT32_MAX, INT32_MAX, 64), RawStillCheck::PixelsShort},
        {"wraps in 32 bits", Raw(0x10000, 0x5556, 64), RawStillCheck::PixelsShort},
        // A 2000 x 2000 picture cut at the buffer: its rows do not fit what was read.
        {"cut at the buffer", Raw(2000, 2000, imaging::kRawStillBufferBytes - 24), RawStillCheck::PixelsShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        imaging::RawStill still;
        // A marker value that no case carries as its width, so any write to the result shows.
        still.Width = 77;
        EXPECT_EQ(imaging::ParseRawStill(c.Bytes.data(), c.Bytes.size(), &still), c.Expected);
        EXPECT_EQ(still.Width, 77) << "a refused file leaves the result alone";
        // Starts with content, so that the check for an empty vector proves the failed call
        // cleared it.
        std::vector<uint8_t> bmp{1, 2, 3};
        EXPECT_FALSE(imaging::BuildStillBmp(c.Bytes.data(), c.Bytes.size(), bmp));
        EXPECT_TRUE(bmp.empty());
    }
    // A null pointer counts as too short whatever size is claimed, and the result pointer may then
    // be null too.
    EXPECT_EQ(imaging::ParseRawStill(nullptr, 100, nullptr), RawStillCheck::TooShort);
}

TEST(RawStill, LargestPictureOfTheBufferFits) {
    const std::vector<uint8_t> raw = Raw(1600, 1200, imaging::kRawStillBufferBytes - 24);
    imaging::RawStill still;
    ASSERT_EQ(imaging::ParseRawStill(raw.data(), raw.size(), &still), RawStillCheck::Ok);
    // 1600 * 3 = 4800 is already a multiple of four, so the rows take 4800 * 1200 = 5760000 bytes.
    // PixelBytes counts these rows and not whatever else the buffer holds.
    EXPECT_EQ(still.PixelBytes, 1600u * 3 * 1200);
}

}  // namespace
