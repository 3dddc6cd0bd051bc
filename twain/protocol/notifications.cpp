#include "twain/protocol/notifications.h"

#include "twain/protocol/source_state.h"

namespace {

// The manager is loaded anew for every notification and never kept; when it or its
// entry is missing, the notification is dropped.
void NotifyHost(TW_UINT16 message) {
    HMODULE manager = LoadLibraryA("TWAIN_32.DLL");
    if (!manager) return;
    auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(manager, "DSM_Entry")));
    if (entry) entry(&SourceIdentity, &AppIdentity, DG_CONTROL, DAT_NULL, message, nullptr);
    FreeLibrary(manager);
}

}  // namespace

void SendTransferReady() {
    SourceState = kStateTransferReady;
    NotifyHost(MSG_XFERREADY);
}

void SendCloseRequest() { NotifyHost(MSG_CLOSEDSREQ); }
