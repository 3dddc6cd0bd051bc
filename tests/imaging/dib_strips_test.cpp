// Strips of a memory transfer: top row first, red-green-blue, whole rows only.
#include "imaging/dib_strips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Picture {
    uint32_t Width, Height;
    size_t Stride;
    std::vector<uint8_t> Rows;  // bottom row first, blue-green-red
};

Picture MakePicture(uint32_t width, uint32_t height) {
    Picture p{width, height, (width * 3 + 3) / 4 * 4, {}};
    p.Rows.resize(p.Stride * height);
    // i * 31 alone repeats after 256 bytes, which would make rows 3840 bytes apart equal, two rows
    // at width 640. The i / 7 term breaks that, so a row taken from the wrong place is noticed.
    for (size_t i = 0; i < p.Rows.size(); ++i) p.Rows[i] = static_cast<uint8_t>(i * 31 + i / 7);
    return p;
}

// The cursor points into the picture's rows and owns nothing, so the picture must outlive it. It
// starts with no rows delivered and moves on with each strip copied.
imaging::StripCursor CursorOf(const Picture& p) {
    imaging::StripCursor c;
    c.Pixels = p.Rows.data();
    c.Stride = p.Stride;
    c.Height = p.Height;
    c.BitCount = 24;
    return c;
}

// The host's view: row r from the top, pixel x as red, green, blue.
void ExpectRgbRow(const Picture& p, uint32_t fromTop, const uint8_t* got) {
    // Storage is bottom-up: in a picture of five rows, row 0 from the top is stored row 4.
    const uint8_t* stored = p.Rows.data() + (p.Height - 1 - fromTop) * p.Stride;
    for (uint32_t x = 0; x < p.Width; ++x) {
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_EQ(got[3 * x + 0], stored[3 * x + 2]) << "red, row " << fromTop << " x " << x;
        ASSERT_EQ(got[3 * x + 1], stored[3 * x + 1]);
        ASSERT_EQ(got[3 * x + 2], stored[3 * x + 0]);
    }
}

// The reference: every whole 3-byte group of the row reversed, the 0 to 2 bytes left untouched.
std::vector<uint8_t> GroupsReversed(const uint8_t* row, size_t bytes, uint8_t untouched) {
    std::vector<uint8_t> out(bytes, untouched);
    for (size_t g = 0; g < bytes / 3; ++g)
        for (int k = 0; k < 3; ++k) out[3 * g + k] = row[3 * g + 2 - k];
    return out;
}

TEST(DibStrips, ReversedTriplesMatchTheOneGroupSwapAtEveryLengthAndAlignment) {
    // The destination keeps at least 16 guard bytes before the groups and 364 - (16 + 15 + 300) =
    // 33 behind them, so a wide store that runs over either end is caught.
    std::vector<uint8_t> from(3 * 100 + 32), to(3 * 100 + 64);
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t groups = 0; groups <= 100; ++groups) {
        for (size_t fromShift = 0; fromShift < 16; fromShift += 5) {
            // Sixteen consecutive start positions cover each alignment to 16 bytes, for code that
            // moves blocks of that size.
            for (size_t toShift = 0; toShift < 16; ++toShift) {
                std::fill(to.begin(), to.end(), 0xEE);
                imaging::ReverseTriples(from.data() + fromShift, to.data() + 16 + toShift, groups);
                const std::vector<uint8_t> want = GroupsReversed(from.data() + fromShift, 3 * groups, 0xEE);
                ASSERT_TRUE(std::equal(want.begin(), want.end(), to.begin() + 16 + toShift))
                    << groups << " groups, shifts " << fromShift << "/" << toShift;
                for (size_t i = 0; i < to.size(); ++i) {
                    if (i >= 16 + toShift && i < 16 + toShift + 3 * groups) continue;
                    ASSERT_EQ(to[i], 0xEE) << "byte " << i << " outside " << groups << " groups was written";
                }
                std::vector<uint8_t> plain(3 * groups);
                // The plain version is held to the same reference, so the two must agree for each
                // length.
                imaging::ReverseTriplesPlain(from.data() + fromShift, plain.data(), groups);
                ASSERT_TRUE(std::equal(plain.begin(), plain.end(), want.begin())) << groups << " groups, plain";
            }
        }
    }
}

TEST(DibStrips, OddWidthsKeepEveryRowsTailAndPaddingAsTheOneGroupSwap) {
    // The strides leave 0, 1 or 2 bytes after the last whole group: widths 3, 1 and 2 have strides
    // of 12, 4 and 8.
    for (uint32_t width : {1u, 2u, 3u, 5u, 6u, 7u, 11u, 13u, 21u, 31u, 33u, 101u, 641u, 1599u}) {
        const Picture p = MakePicture(width, 5);
        imaging::StripCursor cursor = CursorOf(p);
        // Two rows a strip and a few bytes more: the rest of a strip stays untouched.
        std::vector<uint8_t> buffer(2 * p.Stride + 5);
        uint32_t top = 0;
        imaging::Strip strip;
        while (true) {
            // Refilled before each call, or bytes of the previous strip could pass for output of
            // this one. At width 2 the buffer has 21 bytes and takes two rows of 8, so the five
            // rows arrive as 2, 2 and 1.
            std::fill(buffer.begin(), buffer.end(), 0x5A);
            if (!imaging::CopyStripRows(cursor, buffer.data(), buffer.size(), strip)) break;
            for (uint32_t r = 0; r < strip.Rows; ++r) {
                const uint8_t* stored = p.Rows.data() + (p.Height - 1 - (top + r)) * p.Stride;
                // Groups are counted over the stride, not the width, so padding can be swapped
                // too: at width 3 the fourth group is the three pad bytes. At width 2 the last two
                // bytes form no group and stay 0x5A.
                const std::vector<uint8_t> want = GroupsReversed(stored, p.Stride, 0x5A);
                ASSERT_TRUE(std::equal(want.begin(), want.end(), buffer.begin() + r * p.Stride))
                    << "width " << width << " row " << top + r;
                ExpectRgbRow(p, top + r, buffer.data() + r * p.Stride);
            }
            for (size_t i = strip.BytesWritten; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x5A) << "width " << width;
            top += strip.Rows;
            if (strip.Last) break;
        }
        // Catches a copy that stops early, which the loop alone would accept.
        EXPECT_EQ(top, p.Height) << "width " << width;
    }
}

TEST(DibStrips, A640x480PictureIn65535ByteStripsOf34Rows) {
    const Picture p = MakePicture(640, 480);
    imaging::StripCursor cursor = CursorOf(p);
    std::vector<uint8_t> buffer(65535);
    uint32_t top = 0;
    for (int block = 1; block <= 15; ++block) {
        imaging::Strip strip;
        ASSERT_TRUE(imaging::CopyStripRows(cursor, buffer.data(), buffer.size(), strip));
        // 65535 / 1920 gives 34 whole rows, 65280 bytes. Fourteen strips deliver 476 rows and the
        // fifteenth the remaining 4.
        const uint32_t expectRows = block < 15 ? 34 : 480 - 14 * 34;
        ASSERT_EQ(strip.Rows, expectRows) << "block " << block;
        ASSERT_EQ(strip.BytesWritten, expectRows * 1920u);
        ASSERT_EQ(strip.Last, block == 15);
        for (uint32_t r = 0; r < strip.Rows; ++r) ExpectRgbRow(p, top + r, buffer.data() + r * 1920);
        top += strip.Rows;
    }
    imaging::Strip after;
    // A finished picture gives false, unlike a buffer that is too short, which gives true with
    // zero rows.
    EXPECT_FALSE(imaging::CopyStripRows(cursor, buffer.data(), buffer.size(), after))
        << "nothing is left after the last row";
}

TEST(DibStrips, PaddedRowsLeaveTheirLastByteUnwritten) {
    const Picture p = MakePicture(641, 3);  // stride 1924, 641 groups and one byte left
    imaging::StripCursor cursor = CursorOf(p);
    std::vector<uint8_t> buffer(3 * 1924 + 100, 0xAB);
    imaging::Strip strip;
    ASSERT_TRUE(imaging::CopyStripRows(cursor, buffer.data(), buffer.size(), strip));
    EXPECT_EQ(strip.Rows, 3u);
    EXPECT_TRUE(strip.Last);
    for (uint32_t r = 0; r < 3; ++r) {
        ExpectRgbRow(p, r, buffer.data() + r * 1924);
        EXPECT_EQ(buffer[r * 1924 + 1923], 0xAB) << "row " << r;
    }
    EXPECT_EQ(buffer[3 * 1924], 0xAB) << "nothing past the rows";
}

TEST(DibStrips, ABufferShorterThanARowWritesNothing) {
    const Picture p = MakePicture(16, 4);
    imaging::StripCursor cursor = CursorOf(p);
    // A row of 16 pixels takes 48 bytes, one more than the buffer has.
    std::vector<uint8_t> buffer(47, 0x11);
    imaging::Strip strip;
    // Success with zero rows means that the picture is not finished. The cursor stays where it
    // was, so no row is lost to the call.
    ASSERT_TRUE(imaging::CopyStripRows(cursor, buffer.data(), buffer.size(), strip));
    EXPECT_EQ(strip.Rows, 0u);
    EXPECT_EQ(strip.BytesWritten, 0u);
    EXPECT_FALSE(strip.Last);
    EXPECT_EQ(cursor.RowsDelivered, 0u);
    for (uint8_t b : buffer) ASSERT_EQ(b, 0x11);
}

TEST(DibStrips, RowsOfOtherDepthsAreCopiedAsStored) {
    Picture p{8, 2, 8, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    imaging::StripCursor cursor = CursorOf(p);
    // CursorOf sets 24 bits, where the bytes would be swapped in threes. At 8 bits just the order
    // of the rows turns round.
    cursor.BitCount = 8;
    std::vector<uint8_t> buffer(16);
    imaging::Strip strip;
    ASSERT_TRUE(imaging::CopyStripRows(cursor, buffer.data(), buffer.size(), strip));
    EXPECT_EQ(buffer, (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(DibStrips, NoPictureOrNoDestinationFails) {
    imaging::StripCursor empty;
    uint8_t buffer[64];
    imaging::Strip strip;
    EXPECT_FALSE(imaging::CopyStripRows(empty, buffer, sizeof buffer, strip));
    const Picture p = MakePicture(4, 4);
    imaging::StripCursor cursor = CursorOf(p);
    // A call without a destination must not move the cursor, or its rows would be skipped.
    EXPECT_FALSE(imaging::CopyStripRows(cursor, nullptr, 64, strip));
    EXPECT_EQ(cursor.RowsDelivered, 0u);
}

}  // namespace
