/*
 * Keeps one picture loaded and locked in the session while its rows are handed out strip by strip.
 * StartMemoryTransfer loads it and sets the cursor, CopyRows moves that cursor on, and
 * EndMemoryTransfer gives the memory back. The cursor points into the locked block, so it is valid
 * only until the end call.
 */
#include "twain/protocol/memory_transfer.h"

#include "imaging/bmp_reader.h"
#include "twain/protocol/dib_file.h"
#include "twain/protocol/source_state.h"
#include "twain/protocol/transfer_queue.h"

bool IsDescribablePixelFormat(uint16_t bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
}

bool StartMemoryTransfer() {
    // Releases a picture still held from an earlier start, whose handle would be overwritten
    // below.
    EndMemoryTransfer();
    HGLOBAL picture = ReadDibFile(Session.TransferFile);
    if (!picture) return false;
    const auto* dib = static_cast<const BYTE*>(GlobalLock(picture));
    if (!dib) {
        GlobalFree(picture);
        return false;
    }
    uint8_t headerBytes[imaging::kInfoHeaderSize];
    memcpy(headerBytes, dib, sizeof headerBytes);
    const imaging::DibHeader header = imaging::ParseInfoHeader(headerBytes);
    Session.MemoryTransfer.Picture = picture;
    Session.MemoryTransfer.Locked = dib;
    // Pixels follow the colour table at four bytes an entry: 256 colours put them 1024 bytes after
    // the header.
    Session.MemoryTransfer.Cursor.Pixels = dib + imaging::kInfoHeaderSize + 4 * header.ClrUsed;
    Session.MemoryTransfer.Cursor.Stride = static_cast<size_t>(imaging::DibStride(header.BitCount, header.Width));
    Session.MemoryTransfer.Cursor.Height = static_cast<uint32_t>(header.Height);
    Session.MemoryTransfer.Cursor.BitCount = header.BitCount;
    Session.MemoryTransfer.Cursor.RowsDelivered = 0;
    Session.MemoryTransfer.Width = static_cast<TW_UINT32>(header.Width);
    return true;
}

bool CopyRows(BYTE* destination, size_t length, size_t* bytesWritten, bool* last) {
    *bytesWritten = 0;
    *last = false;
    imaging::Strip strip;
    if (!imaging::CopyStripRows(Session.MemoryTransfer.Cursor, destination, length, strip)) return false;
    *bytesWritten = strip.BytesWritten;
    *last = strip.Last;
    return true;
}

void EndMemoryTransfer() {
    // Without a picture only the record is cleared, so repeated calls do no harm.
    if (Session.MemoryTransfer.Picture) {
        GlobalUnlock(Session.MemoryTransfer.Picture);
        GlobalFree(Session.MemoryTransfer.Picture);
    }
    Session.MemoryTransfer = MemoryTransferRecord{};
}
