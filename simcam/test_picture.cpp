/*
 * Paints one frame in layers: colour bars over the whole buffer, then a box, then the frame
 * number, then the stamp, each over what is already there. For a given size the positions follow
 * from the frame number alone, so no state is kept between calls. Rectangles are given top-down,
 * and FillRect turns them over for the bottom-up buffer.
 */
#include "simcam/test_picture.h"

#include "simcam/frame_stamp.h"

#include <algorithm>
#include <cstring>

namespace {

// 5x7 digits, one byte a row, bit 4 the leftmost column.
const uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

const uint8_t kBars[8][3] = {  // BGR: white, yellow, cyan, green, magenta, red, blue, black
    {235, 235, 235}, {16, 235, 235}, {235, 235, 16}, {16, 235, 16},
    {235, 16, 235},  {16, 16, 235},  {235, 16, 16},  {16, 16, 16},
};

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// Fills a rectangle given in top-down coordinates.
void FillRect(uint8_t* bits, int width, int height, size_t stride, int x0, int y0, int w, int h,
              uint8_t b, uint8_t g, uint8_t r) {
    // Clipping on all four sides lets callers pass rectangles partly or wholly outside the
    // picture.
    const int x1 = std::min(width, x0 + w), y1 = std::min(height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y) {
        uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = std::max(0, x0); x < x1; ++x) {
            row[x * 3] = b; row[x * 3 + 1] = g; row[x * 3 + 2] = r;
        }
    }
}

void DrawNumber(uint8_t* bits, int width, int height, size_t stride, uint32_t n) {
    char text[12];
    int len = 0;
    // Digits come out lowest first, so the drawing loop reads text backwards; do-while gives 0 its
    // one digit.
    do { text[len++] = static_cast<char>('0' + n % 10); n /= 10; } while (n && len < 11);
    const int cell = std::max(2, height / 40);  // digits are 7 cells high: about a sixth of the picture
    const int digitW = 6 * cell, total = len * digitW;
    const int x0 = (width - total) / 2, y0 = (height - 7 * cell) / 2;
    // The last digit's empty sixth column serves as the right margin, so the box is only one cell
    // wider than the text.
    FillRect(bits, width, height, stride, x0 - cell, y0 - cell, total + cell, 9 * cell, 0, 0, 0);
    for (int i = 0; i < len; ++i) {
        const uint8_t* glyph = kDigits[text[len - 1 - i] - '0'];
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (glyph[gy] & (0x10 >> gx))
                    FillRect(bits, width, height, stride, x0 + i * digitW + gx * cell, y0 + gy * cell,
                             cell, cell, 255, 255, 255);
    }
}

}  // namespace

void DrawTestPicture(uint8_t* bits, size_t length, int width, int height, uint32_t frameNumber,
                     int brightness) {
    if (width <= 0 || height <= 0) return;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    if (length < stride * height) return;
    // One row of scrolling bars, copied into every row.
    uint8_t* first = bits;
    const int barW = std::max(1, width / 8);
    const int shift = static_cast<int>(frameNumber * 4u % static_cast<uint32_t>(width));
    for (int x = 0; x < width; ++x) {
        // At width 640 and frame 10, bars are 80 wide and the shift is 40, so x = 40 starts bar 1,
        // yellow. The modulo wraps the scroll and also covers widths not divisible by 8.
        const uint8_t* c = kBars[((x + shift) / barW) % 8];
        for (int k = 0; k < 3; ++k) first[x * 3 + k] = Clamp(c[k] + brightness);
    }
    for (int y = 1; y < height; ++y) memcpy(bits + y * stride, first, stride);
    // A box that travels along the lower quarter.
    const int box = std::max(4, height / 8);
    const int span = std::max(1, width - box);
    // Runs from 0 to 2 * span - 1, and the second half is mirrored into the way back. At 640 x 480
    // the span is 580: frame 100 gives 800, drawn at 360.
    const int bx = static_cast<int>(frameNumber * 8u % static_cast<uint32_t>(2 * span));
    FillRect(bits, width, height, stride, bx < span ? bx : 2 * span - bx, height - box - height / 16,
             box, box, Clamp(64 + brightness), Clamp(64 + brightness), Clamp(64 + brightness));
    DrawNumber(bits, width, height, stride, frameNumber);
    // Last, so that no drawing covers the stamp.
    simcam::WriteFrameStamp(bits, length, frameNumber);
}
