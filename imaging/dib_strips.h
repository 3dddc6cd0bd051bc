// Hands the rows of a packed DIB over in strips, top row first, as a TWAIN memory
// transfer does: 24-bit rows become red-green-blue, other rows are copied as stored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

struct StripCursor {
    const uint8_t* Pixels = nullptr;  // the rows as stored: bottom row of the picture first
    size_t Stride = 0;
    uint32_t Height = 0;
    uint16_t BitCount = 0;
    uint32_t RowsDelivered = 0;
};

struct Strip {
    size_t BytesWritten = 0;
    uint32_t Rows = 0;
    bool Last = false;  // the strip ended with the picture's bottom row
};

// Writes as many whole rows as length holds into destination, continuing after the
// rows delivered so far. Every whole 3-byte group of a 24-bit row is written in
// reversed order and the 0 to 2 bytes left at the end of the row are not written.
// False when there is no picture or every row was delivered already.
bool CopyStripRows(StripCursor& cursor, uint8_t* destination, size_t length, Strip& strip);

// Writes groups 3-byte groups of from to to, each in reversed order (blue-green-red becomes
// red-green-blue). Uses the processor's byte shuffle where it has one.
void ReverseTriples(const uint8_t* from, uint8_t* to, size_t groups);
// The same, one group at a time: the path of processors without the shuffle.
void ReverseTriplesPlain(const uint8_t* from, uint8_t* to, size_t groups);

}  // namespace imaging
