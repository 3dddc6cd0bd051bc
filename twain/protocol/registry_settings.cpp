/*
 * Loads three strings from the source's registry key into the session. All are emptied first, so
 * whatever cannot be read stays empty.
 */
#include "twain/protocol/registry_settings.h"

#include "twain/protocol/source_state.h"

namespace {

void ReadValue(HKEY key, const char* name, char (&value)[kRegistryStringBytes]) {
    value[0] = '\0';
    char buffer[kRegistryStringBytes + 1] = {};
    DWORD type = 0;
    // One byte less than buffer holds. A longer value makes the query fail instead of being cut,
    // and the string stays empty.
    DWORD bytes = kRegistryStringBytes;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS)
        return;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return;
    // A stored string need not be terminated; the spare byte of buffer terminates it.
    buffer[bytes < sizeof buffer ? bytes : sizeof buffer - 1] = '\0';
    CopyText(value, sizeof value, buffer);
}

}  // namespace

void ReadSourceRegistry() {
    Session.DeviceName[0] = Session.DSName[0] = Session.OEM[0] = '\0';
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSourceRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    ReadValue(key, "DeviceName", Session.DeviceName);
    ReadValue(key, "DSName", Session.DSName);
    ReadValue(key, "OEM", Session.OEM);
    RegCloseKey(key);
}
