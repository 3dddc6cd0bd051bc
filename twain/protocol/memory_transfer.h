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

extern MemoryTransferRecord MemoryTransfer;

// Starts again from the top with a fresh read of the transfer file; false when there is no picture.
bool StartMemoryTransfer();
// Copies the next rows into destination; false without a loaded picture or with every row delivered.
bool CopyRows(BYTE* destination, size_t length, size_t* bytesWritten, bool* last);
void EndMemoryTransfer();
