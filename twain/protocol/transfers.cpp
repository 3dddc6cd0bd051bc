// The three transfer mechanisms: native (a packed DIB), memory (strips) and file.
#include "imaging/bmp_reader.h"
#include "twain/protocol/dib_file.h"
#include "twain/protocol/error_box.h"
#include "twain/protocol/failure_texts.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/source_state.h"
#include "twain/protocol/transfer_queue.h"

namespace {

// The host's buffer of a memory transfer, locked while it is written.
struct HostBuffer {
    BYTE* Memory = nullptr;
    size_t Length = 0;
    HGLOBAL Locked = nullptr;
    ~HostBuffer() {
        if (Locked) GlobalUnlock(Locked);
    }
};

// False when the host gave neither a pointer nor a handle that can be locked.
bool OpenHostBuffer(const TW_MEMORY& memory, HostBuffer& buffer) {
    if (!memory.TheMem) return false;
    if (memory.Flags & TWMF_POINTER) {
        buffer.Memory = static_cast<BYTE*>(memory.TheMem);
        buffer.Length = memory.Length;
        return true;
    }
    if (!(memory.Flags & TWMF_HANDLE)) return false;
    HGLOBAL handle = static_cast<HGLOBAL>(memory.TheMem);
    buffer.Memory = static_cast<BYTE*>(GlobalLock(handle));
    if (!buffer.Memory) return false;
    buffer.Locked = handle;
    // A handle cannot hold more than its block, whatever Length says.
    const size_t size = GlobalSize(handle);
    buffer.Length = memory.Length < size ? memory.Length : size;
    return true;
}

bool IsValidPictureFile(const char* path) {
    imaging::FileInput input(path);
    imaging::DibLayout layout;
    return input.IsOpen() && imaging::ReadDibLayout(input, layout) == imaging::DibReadResult::Ok;
}

}  // namespace

TW_UINT16 ImageNativeXferTriplet(const Triplet& t) {
    HGLOBAL picture = ReadDibFile(Session.TransferFile);
    if (!picture) return RefuseTriplet(kNativeFailure, TWCC_OPERATIONERROR);
    *static_cast<TW_HANDLE*>(t.Data) = picture;  // the host owns it from here on
    return TWRC_XFERDONE;
}

TW_UINT16 ImageMemXferTriplet(const Triplet& t) {
    auto& xfer = *static_cast<TW_IMAGEMEMXFER*>(t.Data);
    HostBuffer buffer;
    if (!OpenHostBuffer(xfer.Memory, buffer)) return RefuseTriplet(kMemoryFailure, TWCC_BADVALUE);
    if (Session.SourceState == kStateTransferReady) {
        if (!StartMemoryTransfer()) return RefuseTriplet(kMemoryFailure, TWCC_OPERATIONERROR);
        if (!IsDescribablePixelFormat(Session.MemoryTransfer.Cursor.BitCount)) {
            EndMemoryTransfer();
            return RefuseTriplet(kMemoryFailure, TWCC_BADVALUE);
        }
    } else if (Session.SourceState != kStateTransferring || !Session.MemoryTransfer.Picture) {
        return RefuseTriplet(kMemoryFailure, TWCC_OPERATIONERROR);
    }
    const imaging::StripCursor& cursor = Session.MemoryTransfer.Cursor;
    if (cursor.RowsDelivered >= cursor.Height)  // the last strip went out; MSG_ENDXFER is due
        return RefuseTriplet(kMemoryFailure, TWCC_SEQERROR);
    const TW_UINT32 top = cursor.RowsDelivered;
    size_t written = 0;
    bool last = false;
    if (!CopyRows(buffer.Memory, buffer.Length, &written, &last))
        return RefuseTriplet(kMemoryFailure, TWCC_OPERATIONERROR);
    xfer.Compression = TWCP_NONE;
    xfer.BytesPerRow = static_cast<TW_UINT32>(cursor.Stride);
    xfer.Columns = Session.MemoryTransfer.Width;
    xfer.XOffset = 0;
    xfer.YOffset = top;
    xfer.BytesWritten = static_cast<TW_UINT32>(written);
    xfer.Rows = static_cast<TW_UINT32>(written / cursor.Stride);
    Session.SourceState = kStateTransferring;
    return last ? TWRC_XFERDONE : TWRC_SUCCESS;
}

TW_UINT16 ImageFileXferTriplet(const Triplet&) {
    // The host never named its file.
    if (Session.SetupFileName[0] == '\0') return RefuseTriplet(kFileFailure, TWCC_SEQERROR);
    // The host's file receives the BMP unchanged, but only a picture the source could
    // hand over by the other mechanisms too.
    if (!IsValidPictureFile(Session.TransferFile) || !CopyPictureFile(Session.TransferFile, Session.SetupFileName))
        return RefuseTriplet(kFileFailure, TWCC_OPERATIONERROR);
    return TWRC_XFERDONE;
}
