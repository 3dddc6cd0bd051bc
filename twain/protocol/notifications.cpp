#include "twain/protocol/notifications.h"

#include "twain/protocol/source_state.h"

namespace {

// A TWAIN 2 manager hears its source only through the entry it handed over. Without
// one, the TWAIN 1.x manager is loaded anew for every notification and never kept;
// when it or its entry is missing, the notification is dropped.
bool NotifyHost(TW_UINT16 message) {
    if (Session.ManagerEntryPoint.DSM_Entry)
        return Session.ManagerEntryPoint.DSM_Entry(&Session.SourceIdentity, &Session.AppIdentity, DG_CONTROL, DAT_NULL,
                                                   message, nullptr) == TWRC_SUCCESS;
    HMODULE manager = LoadLibraryA("TWAIN_32.DLL");
    if (!manager) return true;
    auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(manager, "DSM_Entry")));
    if (entry) entry(&Session.SourceIdentity, &Session.AppIdentity, DG_CONTROL, DAT_NULL, message, nullptr);
    FreeLibrary(manager);
    return true;
}

}  // namespace

bool SendTransferReady() {
    const int before = Session.SourceState;
    Session.SourceState = kStateTransferReady;
    if (NotifyHost(MSG_XFERREADY)) return true;
    Session.SourceState = before;
    return false;
}

void SendCloseRequest() { NotifyHost(MSG_CLOSEDSREQ); }
