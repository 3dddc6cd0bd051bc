// DAT_IDENTITY: the source's identity, and opening and closing by the host.
#include <cstring>

#include "twain/protocol/error_box.h"
#include "twain/protocol/failure_texts.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/memory_transfer.h"

namespace {

// A TWAIN 1.x source manager hands MSG_OPENDS the source's identity completed with
// the Id it assigned; Wine's manager hands over the host's own record of the source
// (which it completes too). Only a record that names this source is taken over, so
// the source keeps its own identity whatever a manager passes.
bool IsThisSource(const TW_IDENTITY& identity) {
    return std::strncmp(identity.ProductFamily, SourceIdentity.ProductFamily, sizeof identity.ProductFamily) == 0 &&
           std::strncmp(identity.Manufacturer, SourceIdentity.Manufacturer, sizeof identity.Manufacturer) == 0;
}

TW_UINT16 OpenSource(const Triplet& t) {
    if (HostConnected)
        return RefuseTriplet(kOpenDsFailure, TWCC_MAXCONNECTIONS);
    // Without an origin there is no host to serve.
    if (!t.Origin) return RefuseTriplet(kOpenDsFailure, TWCC_BADVALUE);
    AppIdentity = *t.Origin;
    HostConnected = true;
    const auto* opened = static_cast<const TW_IDENTITY*>(t.Data);
    if (opened && opened != t.Origin && IsThisSource(*opened)) {
        SourceIdentity = *opened;
    }
    SourceState = kStateOpen;
    return TWRC_SUCCESS;
}

TW_UINT16 CloseSource() {
    // Under Wine the data pointer may be the host's MSG_CLOSEDSM argument; it is not read.
    AppIdentity.Id = 0;
    HostConnected = false;
    ManagerEntryPoint = TW_ENTRYPOINT{};
    if (DialogWindow) {
        DestroyWindow(DialogWindow);
        DialogWindow = nullptr;
    }
    if (HostWindow) EnableWindow(HostWindow, TRUE);
    // A host that closes in the middle of a memory transfer never ends it.
    EndMemoryTransfer();
    SourceState = kStateClosed;
    return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 IdentityTriplet(const Triplet& t) {
    switch (t.MSG) {
    case MSG_GET:
        *static_cast<TW_IDENTITY*>(t.Data) = SourceIdentity;
        return TWRC_SUCCESS;
    case MSG_OPENDS:
        return OpenSource(t);
    case MSG_CLOSEDS:
        return CloseSource();
    default:
        return RefuseTriplet(kIdentityFailure, TWCC_BADPROTOCOL);
    }
}
