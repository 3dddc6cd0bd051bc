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
    const TW_IDENTITY& self = Session.SourceIdentity;
    return std::strncmp(identity.ProductFamily, self.ProductFamily, sizeof identity.ProductFamily) == 0 &&
           std::strncmp(identity.Manufacturer, self.Manufacturer, sizeof identity.Manufacturer) == 0;
}

TW_UINT16 OpenSource(const Triplet& t) {
    if (Session.HostConnected)
        return RefuseTriplet(kOpenDsFailure, TWCC_MAXCONNECTIONS);
    // Without an origin there is no host to serve.
    if (!t.Origin) return RefuseTriplet(kOpenDsFailure, TWCC_BADVALUE);
    Session.AppIdentity = *t.Origin;
    Session.HostConnected = true;
    const auto* opened = static_cast<const TW_IDENTITY*>(t.Data);
    if (opened && opened != t.Origin && IsThisSource(*opened)) {
        Session.SourceIdentity = *opened;
    }
    Session.SourceState = kStateOpen;
    return TWRC_SUCCESS;
}

TW_UINT16 CloseSource() {
    // Under Wine the data pointer may be the host's MSG_CLOSEDSM argument; it is not read.
    Session.AppIdentity.Id = 0;
    Session.HostConnected = false;
    Session.ManagerEntryPoint = TW_ENTRYPOINT{};
    if (Session.Device) Session.Device->CloseDialog();
    if (Session.HostWindow) EnableWindow(Session.HostWindow, TRUE);
    // A host that closes in the middle of a memory transfer never ends it.
    EndMemoryTransfer();
    Session.SourceState = kStateClosed;
    return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 IdentityTriplet(const Triplet& t) {
    switch (t.MSG) {
    case MSG_GET:
        *static_cast<TW_IDENTITY*>(t.Data) = Session.SourceIdentity;
        return TWRC_SUCCESS;
    case MSG_OPENDS:
        return OpenSource(t);
    case MSG_CLOSEDS:
        return CloseSource();
    default:
        return RefuseTriplet(kIdentityFailure, TWCC_BADPROTOCOL);
    }
}
