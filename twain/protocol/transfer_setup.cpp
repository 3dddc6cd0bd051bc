// DAT_PENDINGXFERS, DAT_SETUPMEMXFER, DAT_SETUPFILEXFER and DAT_XFERGROUP.
#include "twain/protocol/source_state.h"

#include "twain/protocol/error_box.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/transfer_queue.h"

namespace {

constexpr char kDefaultTransferFile[] = "c:\\twain.bmp";

TW_UINT16 EndTransfer(TW_PENDINGXFERS& pending) {
    EndMemoryTransfer();
    pending.Count = 0;
    // Outside a transfer cycle there is nothing to stage and no state to leave.
    if (Session.SourceState != kStateTransferReady && Session.SourceState != kStateTransferring) return TWRC_SUCCESS;
    if (NextTransferPicture() != 0) {
        pending.Count = 0xFFFF;
        Session.SourceState = kStateTransferReady;
    } else {
        Session.SourceState = kStateEnabled;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 SetTransferFileName(const TW_SETUPFILEXFER& setup) {
    // A BMP under another format's name would be a wrong file: the host hears no at once,
    // and no file is made.
    if (setup.Format != TWFF_BMP) {
        Session.ConditionCode = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    char name[sizeof Session.SetupFileName];
    CopyText(name, sizeof name, setup.FileName);  // the host's text need not be terminated
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
        HANDLE file = name[0] ? CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                              : INVALID_HANDLE_VALUE;
        if (file == INVALID_HANDLE_VALUE)
            return RefuseTriplet("Unable to create file <<DAT_SETUPFILEXFER>>", TWCC_BADVALUE);
        CloseHandle(file);
    }
    CopyText(Session.SetupFileName, sizeof Session.SetupFileName, name);
    return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 PendingXfersTriplet(const Triplet& t) {
    auto& pending = *static_cast<TW_PENDINGXFERS*>(t.Data);
    switch (t.MSG) {
    case MSG_GET:
        pending.Count = 0;
        return TWRC_SUCCESS;
    case MSG_RESET:
        EndMemoryTransfer();
        SetTransferQueueIdle();
        Session.SourceState = kStateEnabled;
        pending.Count = 0;
        return TWRC_SUCCESS;
    default:
        return EndTransfer(pending);
    }
}

TW_UINT16 SetupMemXferTriplet(const Triplet& t) {
    auto& setup = *static_cast<TW_SETUPMEMXFER*>(t.Data);
    // Fixed sizes, not worked out from the picture's row length.
    setup.MinBufSize = 16384;
    setup.MaxBufSize = 65535;
    setup.Preferred = 65535;
    return TWRC_SUCCESS;
}

TW_UINT16 SetupFileXferTriplet(const Triplet& t) {
    auto& setup = *static_cast<TW_SETUPFILEXFER*>(t.Data);
    if (t.MSG == MSG_SET) return SetTransferFileName(setup);
    // The name in force (the default until the host sets one), or the default itself.
    const bool useDefault = t.MSG == MSG_GETDEFAULT || Session.SetupFileName[0] == '\0';
    CopyText(setup.FileName, sizeof setup.FileName, useDefault ? kDefaultTransferFile : Session.SetupFileName);
    setup.Format = TWFF_BMP;
    setup.VRefNum = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 XferGroupTriplet(const Triplet& t) {
    // Images are the only group offered, so the value a host sets is not read.
    if (t.MSG != MSG_SET) *static_cast<TW_UINT32*>(t.Data) = DG_IMAGE;
    return TWRC_SUCCESS;
}
