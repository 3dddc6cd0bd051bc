#include "twain/protocol/source_state.h"

#include <cstring>

#include "twain/protocol/registry_settings.h"
#include "twain/protocol/resource_ids.h"

SourceSession Session;
const int ErrorBoxTimeout = kNoErrorBoxTimeout;

void CopyText(char* destination, size_t size, const char* source) {
    if (size == 0) return;
    size_t n = 0;
    // A null source gives an empty string. The loop stops at size - 1, so a 36-byte destination
    // takes at most 35 characters plus the zero.
    if (source) {
        while (n + 1 < size && source[n] != '\0') ++n;
        std::memcpy(destination, source, n);
    }
    destination[n] = '\0';
}

bool FromConnectedHost(const TW_IDENTITY* origin) {
    if (!Session.HostConnected) return true;
    if (!origin || origin->Id != Session.AppIdentity.Id) return false;
    if (Session.AppIdentity.Id != 0) return true;
    // A manager that assigns no Ids leaves the host's names to tell hosts apart.
    return std::strncmp(origin->ProductName, Session.AppIdentity.ProductName, sizeof origin->ProductName) == 0 &&
           std::strncmp(origin->Manufacturer, Session.AppIdentity.Manufacturer, sizeof origin->Manufacturer) == 0 &&
           std::strncmp(origin->ProductFamily, Session.AppIdentity.ProductFamily, sizeof origin->ProductFamily) == 0;
}

void FillSourceIdentity() {
    TW_IDENTITY& self = Session.SourceIdentity;
    self = TW_IDENTITY{};
    self.Id = 0;
    self.Version.MajorNum = 1;
    self.Version.MinorNum = 0;
    self.Version.Language = TWLG_USA;
    self.Version.Country = TWCY_USA;
    // TWAIN 2.0: the manager's entry and notifications through it; 1.x managers
    // look at neither the version nor the flag.
    self.ProtocolMajor = 2;
    self.ProtocolMinor = 0;
    self.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    // LoadStringA cuts each text to the 33 characters its field holds.
    LoadStringA(Session.ModuleInstance, IDS_VERSION_INFO, self.Version.Info, sizeof self.Version.Info);
    LoadStringA(Session.ModuleInstance, IDS_MANUFACTURER, self.Manufacturer, sizeof self.Manufacturer);
    LoadStringA(Session.ModuleInstance, IDS_PRODUCT_FAMILY, self.ProductFamily, sizeof self.ProductFamily);
    ReadSourceRegistry();
    CopyText(self.ProductName, sizeof self.ProductName, Session.DSName);
}
