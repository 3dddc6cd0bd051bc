/*
 * Scales a 24-bit BMP held in memory down to a small framed tile by picking one source pixel for
 * each tile pixel, without blending. MakeThumbnail first runs through the header checks and
 * touches out only when they have all passed. It then has ThumbPictureBox place the picture,
 * paints the frame through TileCanvas and copies the pixels over it. TileCanvas takes top-down
 * coordinates and turns them into the tile's bottom-up rows.
 */
#include "imaging/thumbnail.h"

#include <cstdlib>

#include "imaging/little_endian.h"

namespace imaging {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

// Drawing on the tile in top-down coordinates, clipped to it.
class TileCanvas {
public:
    explicit TileCanvas(std::vector<uint8_t>* tile) : tile_(*tile) {}

    void Put(int x, int y, uint32_t rgb) {
        if (x < 0 || y < 0 || x >= kThumbSize || y >= kThumbSize) return;
        uint8_t* p = Pixel(x, y);
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
    }
    // No clipping here, unlike Put: the caller keeps x and y within 0 to 74. Row y = 0 lies last
    // in the tile, at byte 74 x 228 = 16872.
    uint8_t* Pixel(int x, int y) { return &tile_[static_cast<size_t>(kThumbSize - 1 - y) * kThumbStride + x * 3]; }

    // A line whose last point is left out, as the platform draws one.
    void Line(int x0, int y0, int x1, int y1, uint32_t rgb) {
        const int dx = x1 - x0;
        const int dy = y1 - y0;
        const int steps = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
        for (int i = 0; i < steps; ++i) {
            Put(x0 + RoundedShare(dx, i, steps), y0 + RoundedShare(dy, i, steps), rgb);
        }
    }

    // Outline in the pen colour, inside filled; right and bottom edges excluded.
    void Rectangle(int left, int top, int right, int bottom, uint32_t pen, uint32_t fill) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const bool edge = x == left || y == top || x == right - 1 || y == bottom - 1;
                Put(x, y, edge ? pen : fill);
            }
    }

private:
    // total x i / steps rounded to the nearest whole number, halves away from zero, worked on the
    // doubled value to stay in integers. With total 1 and steps 75, i = 37 gives 0 and i = 38
    // gives 1. steps is never 0, as Line's loop does not run then.
    static int RoundedShare(int total, int i, int steps) {
        const int twice = 2 * total * i / steps;
        return twice >= 0 ? (twice + 1) / 2 : -((-twice + 1) / 2);
    }

    std::vector<uint8_t>& tile_;
};

}  // namespace

ThumbBox ThumbPictureBox(int64_t width, int64_t height) {
    ThumbBox box;
    if (width <= 0 || height <= 0) return box;
    if (width < height) {
        const int w = static_cast<int>(width * kThumbBox / height);
        box = {(kThumbSize - w) / 2, 5, (w + kThumbSize) / 2, 5 + kThumbBox};
    } else {
        // 1600 x 1200 gives h = 1200 x 65 / 1600 = 48, cut down from 48.75, and a box from row 13
        // up to row 61. A very flat picture can come out with h = 0, an empty box.
        const int h = static_cast<int>(height * kThumbBox / width);
        box = {5, (kThumbSize - h) / 2, 5 + kThumbBox, (h + kThumbSize) / 2};
    }
    return box;
}

ThumbnailResult JudgeOversizedFile(const uint8_t* head, size_t size) {
    if (!head || size < kFileHeaderBytes || Le16(head) != 0x4D42) return ThumbnailResult::NotBmp;
    return ThumbnailResult::UnknownFormat;
}

ThumbnailResult MakeThumbnail(const uint8_t* bytes, size_t size, const ThumbColours& colours, Thumbnail* out) {
    if (!bytes || size < kFileHeaderBytes || Le16(bytes) != 0x4D42) return ThumbnailResult::NotBmp;
    const uint32_t offBits = Le32(bytes + 10);
    if (offBits > size) return ThumbnailResult::NotBmp;  // header block cut short
    if (offBits < kFileHeaderBytes + kInfoHeaderBytes || size > kMaxThumbFileBytes)
        return ThumbnailResult::UnknownFormat;
    const uint8_t* info = bytes + kFileHeaderBytes;
    const uint32_t infoSize = Le32(info);
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t height = static_cast<int32_t>(Le32(info + 8));
    const uint16_t bitCount = Le16(info + 14);
    const uint32_t compression = Le32(info + 16);
    const uint32_t clrUsed = Le32(info + 32);
    // A colour table (by ClrUsed or by a bit count of 8 or less) is refused, and so is
    // anything but plain 24-bit rows.
    if (clrUsed != 0 || bitCount != 24 || compression != 0 || infoSize < kInfoHeaderBytes ||
        infoSize > offBits - kFileHeaderBytes)
        return ThumbnailResult::UnknownFormat;
    if (width <= 0 || height == 0 || height == INT32_MIN) return ThumbnailResult::UnknownFormat;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t stride = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
    // Neither side can wrap: offBits is at most size, and even the largest width and height give a
    // product below 2^64.
    if (stride * rows > size - offBits) return ThumbnailResult::UnknownFormat;

    out->Width = width;
    out->Height = height;
    out->FileSize = size;
    out->Tile.assign(static_cast<size_t>(kThumbStride) * kThumbSize, 0);
    TileCanvas canvas(&out->Tile);
    const ThumbBox box = ThumbPictureBox(width, static_cast<int64_t>(rows));
    canvas.Rectangle(0, 0, kThumbSize, kThumbSize, colours.Shadow, colours.Face);
    canvas.Line(0, 0, kThumbSize, 1, colours.Highlight);
    canvas.Line(0, 0, 1, kThumbSize, colours.Highlight);
    // One pixel larger than the picture on each side, so that the border stays visible around it
    // once the pixels are copied.
    canvas.Rectangle(box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1, colours.Highlight, colours.Face);
    canvas.Line(box.Left - 1, box.Top - 1, box.Right + 1, box.Top - 1, colours.Shadow);
    canvas.Line(box.Left - 1, box.Top - 1, box.Left - 1, box.Bottom + 1, colours.Shadow);

    // Every tile pixel takes the picture pixel it falls on; the columns are the same in every
    // row, so they are worked out once.
    const uint8_t* pixels = bytes + offBits;
    const int boxWidth = box.Right - box.Left;
    const int boxHeight = box.Bottom - box.Top;
    uint64_t columns[kThumbBox];
    // Byte offsets into a stored row, the division cutting down: at width 640 and box width 65, x
    // = 64 reads pixel 630, offset 1890.
    for (int x = 0; x < boxWidth && x < kThumbBox; ++x)
        columns[x] = static_cast<uint64_t>(x) * static_cast<uint64_t>(width) / boxWidth * 3;
    for (int y = 0; y < boxHeight; ++y) {
        const uint64_t fromTop = static_cast<uint64_t>(y) * rows / static_cast<uint64_t>(boxHeight);
        // A positive height means that the bottom row is stored first. With 480 rows and a box 48
        // high, y = 47 is row 470 from the top, stored as row 9.
        const uint64_t stored = height > 0 ? rows - 1 - fromTop : fromTop;
        const uint8_t* row = pixels + stored * stride;
        uint8_t* to = canvas.Pixel(box.Left, box.Top + y);
        for (int x = 0; x < boxWidth && x < kThumbBox; ++x) {
            const uint8_t* from = row + columns[x];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to += 3;
        }
    }
    return ThumbnailResult::Ok;
}

}  // namespace imaging
