// The running memory transfer: the picture read from the transfer file, locked
// while strips of it are handed over.
#pragma once

#include <windows.h>

#include "imaging/dib_strips.h"
#include "twain/protocol/twain_types.h"

struct MemoryTransferRecord {
    HGLOBAL Picture;
    const BYTE* Locked;
    imaging::StripCursor Cursor;
    TW_UINT32 Width;
};

// Pixels a host can be told of as they are stored: palette indices of 1, 4 or 8 bits, and
// 24-bit colour (handed over as red-green-blue). 16-bit and 32-bit pixels have no such
// description, so they are neither described nor handed over in strips.
bool IsDescribablePixelFormat(uint16_t bitCount);

// Starts again from the top with a fresh read of the transfer file; false when there is no picture.
bool StartMemoryTransfer();
// Copies the next rows into destination; false without a loaded picture or with every row delivered.
bool CopyRows(BYTE* destination, size_t length, size_t* bytesWritten, bool* last);
void EndMemoryTransfer();
