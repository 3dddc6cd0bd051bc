// Thumbnails of picture files: the picture box inside the tile, the frame, the scaled
// pixels, and files that are broken or lie in their headers.
#include "imaging/thumbnail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using imaging::kThumbSize;
using imaging::kThumbStride;
using imaging::MakeThumbnail;
using imaging::Thumbnail;
using imaging::ThumbnailResult;

// Feeds BMP files made in memory to the thumbnail code and checks the tile pixel by pixel. The
// pictures encode their own coordinates in the colours, so a tile pixel tells which source pixel
// it was taken from. The box computed by ThumbPictureBox is tested by itself first and then used
// to find the picture within the tile. Damaged files differ from a good one in as little as
// possible, and each must give its own refusal and no tile. The three frame colours differ from
// one another, so a mix-up between them shows.
const imaging::ThumbColours kColours{0x102030, 0x405060, 0x708090};

// Stride is the padded length of one stored row, worked out by MakeBmp for the bit depth asked
// for.
struct Bmp {
    std::vector<uint8_t> Bytes;
    size_t Stride = 0;
};

// Goes through at(), so an offset outside the file throws instead of writing past the vector.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP file whose pixel (x, y) from the top is blue x, green y, red 7 (bottom-up rows).
Bmp MakeBmp(int32_t width, int32_t height, uint16_t bits = 24, uint32_t clrUsed = 0) {
    Bmp bmp;
    // A negative height marks top-down rows; the number of rows is its absolute value.
    const int32_t rows = height < 0 ? -height : height;
    // Rounds the row's bits up to whole 32-bit words: 33 pixels of 24 bits are 792 bits, (792 +
    // 31) / 32 = 25 words, so 100 bytes for 99 bytes of pixels.
    bmp.Stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    bmp.Bytes.assign(54 + bmp.Stride * rows, 0);
    bmp.Bytes[0] = 'B';
    bmp.Bytes[1] = 'M';
    Put32(bmp.Bytes, 2, static_cast<uint32_t>(bmp.Bytes.size()));
    Put32(bmp.Bytes, 10, 54);
    Put32(bmp.Bytes, 14, 40);
    Put32(bmp.Bytes, 18, static_cast<uint32_t>(width));
    Put32(bmp.Bytes, 22, static_cast<uint32_t>(height));
    bmp.Bytes[26] = 1;
    bmp.Bytes[28] = static_cast<uint8_t>(bits);
    Put32(bmp.Bytes, 46, clrUsed);
    // Other depths keep zero pixels, since they serve only as files to be refused.
    if (bits == 24)
        for (int32_t y = 0; y < rows; ++y) {
            // With a positive height the picture's last row is stored first: of 98 rows, row 0
            // from the top lands in stored row 97.
            const int32_t stored = height > 0 ? rows - 1 - y : y;
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* p = &bmp.Bytes[54 + stored * bmp.Stride + x * 3];
                // One byte holds the column, so columns stay distinct up to a width of 256. The
                // pictures checked pixel by pixel are smaller than that.
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 7;
            }
        }
    return bmp;
}

// The tile's pixel at (x, y) from the top, as 0x00RRGGBB.
uint32_t TilePixel(const Thumbnail& t, int x, int y) {
    // The tile is stored bottom-up, so y from the top is turned into a memory row first: y = 0 is
    // row kThumbSize - 1.
    const uint8_t* p = &t.Tile[(kThumbSize - 1 - y) * kThumbStride + x * 3];
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

// The longer side becomes 65 and the other is scaled with integer division: 640 x 480 gives 480 *
// 65 / 640 = 48. The sides are 64-bit because 0x7FFFFFFF * 65 does not fit 32 bits.
TEST(ThumbnailBox, KeepsTheShapeWithinSixtyFivePixelsCentred) {
    struct Case {
        int64_t W, H;
        int Left, Top, Right, Bottom;
    } cases[] = {
        {640, 480, 5, 13, 70, 61},    // h = 48: (75-48)/2 .. (48+75)/2
        {480, 640, 13, 5, 61, 70},
        {100, 100, 5, 5, 70, 70},
        {1, 1000, 37, 5, 37, 70},     // w = 0: an empty box, nothing drawn
        {0x7FFFFFFF, 1, 5, 37, 70, 37},
    };
    for (const Case& c : cases) {
        const imaging::ThumbBox box = imaging::ThumbPictureBox(c.W, c.H);
        EXPECT_EQ(box.Left, c.Left) << c.W << "x" << c.H;
        EXPECT_EQ(box.Top, c.Top) << c.W << "x" << c.H;
        EXPECT_EQ(box.Right, c.Right) << c.W << "x" << c.H;
        EXPECT_EQ(box.Bottom, c.Bottom) << c.W << "x" << c.H;
    }
}

TEST(Thumbnail, ScalesThePictureIntoTheBoxInsideTheFrame) {
    // 130 x 98 scales by exactly one half, to 65 x 49, so the expected source pixel is free of
    // rounding doubts.
    const Bmp bmp = MakeBmp(130, 98);
    Thumbnail t;
    ASSERT_EQ(MakeThumbnail(bmp.Bytes.data(), bmp.Bytes.size(), kColours, &t), ThumbnailResult::Ok);
    EXPECT_EQ(t.Width, 130);
    EXPECT_EQ(t.Height, 98);
    EXPECT_EQ(t.FileSize, bmp.Bytes.size());
    ASSERT_EQ(t.Tile.size(), static_cast<size_t>(kThumbStride * kThumbSize));
    const imaging::ThumbBox box = imaging::ThumbPictureBox(130, 98);  // 5..70 x 13..62
    ASSERT_EQ(box.Top, 13);
    // Each tile pixel of the box shows the picture pixel it falls on.
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x) {
            // Box pixel (2, 3) falls on picture pixel (4, 6) and must read 0x070604: red 7, green
            // 6 for the row, blue 4 for the column.
            const uint32_t expected = (7u << 16) | (static_cast<uint32_t>((y - box.Top) * 98 / (box.Bottom - box.Top)) << 8) |
                                      static_cast<uint32_t>((x - box.Left) * 130 / 65);
            ASSERT_EQ(TilePixel(t, x, y), expected) << x << "," << y;
        }
    // The frame: the tile's border in the shadow colour but for the highlighted top-left,
    // the face colour between, highlight below and right of the box, shadow above and left.
    EXPECT_EQ(TilePixel(t, 74, 74), kColours.Shadow);
    // The right-hand border away from the corner; the corners and edges are sampled separately
    // because their colours differ.
    EXPECT_EQ(TilePixel(t, 74, 40), kColours.Shadow);
    EXPECT_EQ(TilePixel(t, 0, 0), kColours.Highlight);
    EXPECT_EQ(TilePixel(t, 10, 0), kColours.Highlight);
    EXPECT_EQ(TilePixel(t, 0, 10), kColours.Highlight);
    EXPECT_EQ(TilePixel(t, 30, 5), kColours.Face);
    // One pixel outside the box on each side: the row above and the column to the left are shadow,
    // the row below and the column to the right are highlight.
    EXPECT_EQ(TilePixel(t, 30, box.Top - 1), kColours.Shadow);
    EXPECT_EQ(TilePixel(t, box.Left - 1, 30), kColours.Shadow);
    EXPECT_EQ(TilePixel(t, 30, box.Bottom), kColours.Highlight);
    EXPECT_EQ(TilePixel(t, box.Right, 30), kColours.Highlight);
}

TEST(Thumbnail, TopDownRowsShowTheSamePicture) {
    const Bmp up = MakeBmp(64, 64);
    const Bmp down = MakeBmp(64, -64);
    Thumbnail a;
    Thumbnail b;
    ASSERT_EQ(MakeThumbnail(up.Bytes.data(), up.Bytes.size(), kColours, &a), ThumbnailResult::Ok);
    ASSERT_EQ(MakeThumbnail(down.Bytes.data(), down.Bytes.size(), kColours, &b), ThumbnailResult::Ok);
    EXPECT_EQ(a.Tile, b.Tile);
    // The height is reported with its sign as the file has it, although both tiles are the same.
    EXPECT_EQ(b.Height, -64);
}

TEST(Thumbnail, BrokenAndHostileFilesAreRefusedWithoutReadingPastThem) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        ThumbnailResult Expected;
    };
    std::vector<uint8_t> cases_bytes;
    // An odd width gives padded rows: 17 rows of 100 bytes after the 54-byte head make 1754 bytes.
    Bmp good = MakeBmp(33, 17);
    // Returns a copy of the good file with a single 32-bit header field replaced, so the rest of
    // the file still agrees with itself.
    auto withField = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good.Bytes;
        Put32(b, at, v);
        return b;
    };
    std::vector<uint8_t> truncated = good.Bytes;
    // The byte taken away is only padding of the last stored row, and the file must still be
    // refused.
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> notBm = good.Bytes;
    notBm[0] = 'X';
    // NotBmp stands for a missing signature, a file too short for its headers or a pixel offset
    // past the end. UnknownFormat stands for a recognised BMP whose format, sizes or pixel data
    // cannot be used.
    const Case cases[] = {
        {"empty", {}, ThumbnailResult::NotBmp},
        {"13 bytes", std::vector<uint8_t>(good.Bytes.begin(), good.Bytes.begin() + 13), ThumbnailResult::NotBmp},
        {"no BM", notBm, ThumbnailResult::NotBmp},
        {"offset past the end", withField(10, 0xFFFFFFF0u), ThumbnailResult::NotBmp},
        {"header cut short", std::vector<uint8_t>(good.Bytes.begin(), good.Bytes.begin() + 30), ThumbnailResult::NotBmp},
        {"offset inside the header", withField(10, 20), ThumbnailResult::UnknownFormat},
        {"8-bit", MakeBmp(16, 16, 8).Bytes, ThumbnailResult::UnknownFormat},
        {"1-bit", MakeBmp(16, 16, 1).Bytes, ThumbnailResult::UnknownFormat},
        {"32-bit", MakeBmp(16, 16, 32).Bytes, ThumbnailResult::UnknownFormat},
        {"colour table by ClrUsed", MakeBmp(16, 16, 24, 2).Bytes, ThumbnailResult::UnknownFormat},
        {"compressed", withField(30, 1), ThumbnailResult::UnknownFormat},
        {"core header", withField(14, 12), ThumbnailResult::UnknownFormat},
        {"info size past the offset", withField(14, 400), ThumbnailResult::UnknownFormat},
        {"pixels cut short", truncated, ThumbnailResult::UnknownFormat},
        {"width 0", withField(18, 0), ThumbnailResult::UnknownFormat},
        {"negative width", withField(18, 0xFFFFFFF0u), ThumbnailResult::UnknownFormat},
        {"height 0", withField(22, 0), ThumbnailResult::UnknownFormat},
        {"most negative height", withField(22, 0x80000000u), ThumbnailResult::UnknownFormat},
        {"huge width", withField(18, 0x7FFFFFFF), ThumbnailResult::UnknownFormat},
        {"huge height", withField(22, 0x7FFFFFFF), ThumbnailResult::UnknownFormat},
    };
    for (const Case& c : cases) {
        Thumbnail t;
        // Copied so that the sanitizer sees the exact end of the bytes.
        std::vector<uint8_t> exact(c.Bytes);
        // The empty case passes a null pointer with size 0, so that combination is covered as
        // well.
        EXPECT_EQ(MakeThumbnail(exact.empty() ? nullptr : exact.data(), exact.size(), kColours, &t), c.Expected)
            << c.Name;
        // A refusal must leave no partly drawn tile behind.
        EXPECT_TRUE(t.Tile.empty()) << c.Name;
    }
}

// A file too large for this camera is judged by its first bytes alone.
TEST(Thumbnail, OversizedFilesAreJudgedByTheirHead) {
    // Just the 14-byte file header, with 54 as the pixel offset. The file size field is zero and
    // must not matter.
    const uint8_t bmp[14] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    const uint8_t other[14] = {'M', 'B'};
    EXPECT_EQ(imaging::JudgeOversizedFile(bmp, sizeof bmp), imaging::ThumbnailResult::UnknownFormat);
    EXPECT_EQ(imaging::JudgeOversizedFile(other, sizeof other), imaging::ThumbnailResult::NotBmp);
    // One byte less than the whole file header is no longer enough, even though the signature is
    // there.
    EXPECT_EQ(imaging::JudgeOversizedFile(bmp, 13), imaging::ThumbnailResult::NotBmp) << "a head cut short";
    EXPECT_EQ(imaging::JudgeOversizedFile(nullptr, 14), imaging::ThumbnailResult::NotBmp);
}

}  // namespace
