#include "imaging/dib_strips.h"

#include <cstring>

namespace imaging {

namespace {

void ReverseGroups(const uint8_t* row, uint8_t* out, size_t stride) {
    const size_t groups = stride / 3;
    for (size_t g = 0; g < groups; ++g) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        row += 3;
        out += 3;
    }
}

}  // namespace

bool CopyStripRows(StripCursor& cursor, uint8_t* destination, size_t length, Strip& strip) {
    strip = Strip{};
    if (!cursor.Pixels || cursor.Stride == 0 || cursor.Height == 0 || !destination) return false;
    if (cursor.RowsDelivered >= cursor.Height) return false;
    const size_t fit = length / cursor.Stride;
    const uint32_t left = cursor.Height - cursor.RowsDelivered;
    const uint32_t rows = fit < left ? static_cast<uint32_t>(fit) : left;
    for (uint32_t i = 0; i < rows; ++i) {
        // Row r from the top is stored (height - 1 - r) rows above the first in memory.
        const uint32_t fromTop = cursor.RowsDelivered + i;
        const uint8_t* row = cursor.Pixels + static_cast<size_t>(cursor.Height - 1 - fromTop) * cursor.Stride;
        uint8_t* out = destination + static_cast<size_t>(i) * cursor.Stride;
        if (cursor.BitCount == 24) {
            ReverseGroups(row, out, cursor.Stride);
        } else {
            std::memcpy(out, row, cursor.Stride);
        }
    }
    cursor.RowsDelivered += rows;
    strip.Rows = rows;
    strip.BytesWritten = static_cast<size_t>(rows) * cursor.Stride;
    strip.Last = rows > 0 && cursor.RowsDelivered == cursor.Height;
    return true;
}

}  // namespace imaging
