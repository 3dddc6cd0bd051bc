#include "twain/protocol/source_state.h"

#include <cstring>

#include "twain/protocol/registry_settings.h"
#include "twain/protocol/resource_ids.h"

HINSTANCE ModuleInstance = nullptr;
int SourceState = kStateClosed;
TW_UINT16 ConditionCode = TWCC_SUCCESS;
TW_IDENTITY AppIdentity = {};
bool HostConnected = false;
TW_IDENTITY SourceIdentity = {};
TW_ENTRYPOINT ManagerEntryPoint = {};
HWND DialogWindow = nullptr;
HWND HostWindow = nullptr;
char DeviceName[kRegistryStringBytes] = {};
char DSName[kRegistryStringBytes] = {};
char OEM[kRegistryStringBytes] = {};
const int ErrorBoxTimeout = kNoErrorBoxTimeout;

void CopyText(char* destination, size_t size, const char* source) {
    if (size == 0) return;
    size_t n = 0;
    if (source) {
        while (n + 1 < size && source[n] != '\0') ++n;
        std::memcpy(destination, source, n);
    }
    destination[n] = '\0';
}

bool FromConnectedHost(const TW_IDENTITY* origin) {
    if (!HostConnected) return true;
    if (!origin || origin->Id != AppIdentity.Id) return false;
    if (AppIdentity.Id != 0) return true;
    // A manager that assigns no Ids leaves the host's names to tell hosts apart.
    return std::strncmp(origin->ProductName, AppIdentity.ProductName, sizeof origin->ProductName) == 0 &&
           std::strncmp(origin->Manufacturer, AppIdentity.Manufacturer, sizeof origin->Manufacturer) == 0 &&
           std::strncmp(origin->ProductFamily, AppIdentity.ProductFamily, sizeof origin->ProductFamily) == 0;
}

void FillSourceIdentity() {
    SourceIdentity = TW_IDENTITY{};
    SourceIdentity.Id = 0;
    SourceIdentity.Version.MajorNum = 1;
    SourceIdentity.Version.MinorNum = 0;
    SourceIdentity.Version.Language = TWLG_USA;
    SourceIdentity.Version.Country = TWCY_USA;
    // TWAIN 2.0: the manager's entry and notifications through it; 1.x managers
    // look at neither the version nor the flag.
    SourceIdentity.ProtocolMajor = 2;
    SourceIdentity.ProtocolMinor = 0;
    SourceIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    // LoadStringA cuts each text to the 33 characters its field holds.
    LoadStringA(ModuleInstance, IDS_VERSION_INFO, SourceIdentity.Version.Info, sizeof SourceIdentity.Version.Info);
    LoadStringA(ModuleInstance, IDS_MANUFACTURER, SourceIdentity.Manufacturer, sizeof SourceIdentity.Manufacturer);
    LoadStringA(ModuleInstance, IDS_PRODUCT_FAMILY, SourceIdentity.ProductFamily,
                sizeof SourceIdentity.ProductFamily);
    ReadSourceRegistry();
    CopyText(SourceIdentity.ProductName, sizeof SourceIdentity.ProductName, DSName);
}
