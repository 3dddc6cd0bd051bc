// DAT_ENTRYPOINT: the TWAIN 2 manager's entry, handed over before MSG_OPENDS, through
// which a TWAIN 2 source sends its notifications.
#include "twain/protocol/handlers.h"

namespace {

// A manager's call: it is answered without a box, since no user asked for it.
TW_UINT16 Refuse(TW_UINT16 code) {
    Session.ConditionCode = code;
    return TWRC_FAILURE;
}

bool IsComplete(const TW_ENTRYPOINT& entry) {
    return entry.Size >= sizeof(TW_ENTRYPOINT) && entry.DSM_Entry && entry.DSM_MemAllocate && entry.DSM_MemFree &&
           entry.DSM_MemLock && entry.DSM_MemUnlock;
}

}  // namespace

TW_UINT16 EntryPointTriplet(const Triplet& t) {
    auto* entry = static_cast<TW_ENTRYPOINT*>(t.Data);
    if (t.MSG == MSG_SET) {
        // Whatever came before is forgotten: a bad entry leaves the notifications to TWAIN_32.DLL.
        Session.ManagerEntryPoint = TW_ENTRYPOINT{};
        if (!entry || !IsComplete(*entry)) return Refuse(TWCC_BADVALUE);
        Session.ManagerEntryPoint = *entry;
        Session.ManagerEntryPoint.Size = sizeof(TW_ENTRYPOINT);
        return TWRC_SUCCESS;
    }
    if (t.MSG == MSG_GET) {
        if (!entry || entry->Size < sizeof(TW_ENTRYPOINT)) return Refuse(TWCC_BADVALUE);
        if (!Session.ManagerEntryPoint.DSM_Entry) return Refuse(TWCC_SEQERROR);
        *entry = Session.ManagerEntryPoint;
        return TWRC_SUCCESS;
    }
    return Refuse(TWCC_BADPROTOCOL);
}
