#include "tests/support/simcam_devices.h"

#include "tests/support/test_paths.h"

#include <windows.h>

#include <cstdio>

namespace {

std::wstring Widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    return w;
}

bool WriteDevice(HKEY devices, size_t index, const SimDevice& d) {
    wchar_t id[8];
    swprintf(id, 8, L"%02u", static_cast<unsigned>(index));
    HKEY key;
    if (RegCreateKeyExW(devices, id, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return false;
    const std::wstring kind = d.Kind == simcam::DeviceKind::Camera ? L"camera" : L"microphone";
    const std::wstring name = Widen(d.FriendlyName);
    const DWORD flags = d.Flags;
    bool ok = !RegSetValueExW(key, L"Kind", 0, REG_SZ, reinterpret_cast<const BYTE*>(kind.c_str()),
                              static_cast<DWORD>((kind.size() + 1) * sizeof(wchar_t)));
    ok = ok && !RegSetValueExW(key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                               static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    ok = ok && !RegSetValueExW(key, L"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
    RegCloseKey(key);
    return ok;
}

bool RegisterSimcam() {
    const std::string path = ProgramFolder() + "\\simcam.dll";
    // Kept loaded: COM uses the same module for the filters it creates later.
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        fprintf(stderr, "simcam: cannot load %s (error %lu)\n", path.c_str(), GetLastError());
        return false;
    }
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const HRESULT hr = reg ? reg() : E_NOINTERFACE;
    if (FAILED(hr)) fprintf(stderr, "simcam: DllRegisterServer failed with %08lx\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

}  // namespace

SimDevice SimCamera(const std::string& friendlyName, unsigned long flags) {
    return SimDevice{simcam::DeviceKind::Camera, friendlyName, flags};
}

SimDevice SimMicrophone(const std::string& friendlyName, unsigned long flags) {
    return SimDevice{simcam::DeviceKind::Microphone, friendlyName, flags};
}

bool UseSimulatedDevices(const std::vector<SimDevice>& devices) {
    RegDeleteTreeW(HKEY_CURRENT_USER, simcam::kDevicesKey);
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, simcam::kDevicesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) {
        fprintf(stderr, "simcam: cannot create the device key\n");
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < devices.size() && ok; ++i) ok = WriteDevice(key, i, devices[i]);
    RegCloseKey(key);
    return ok && RegisterSimcam();
}

bool UseDefaultSimulatedDevices() {
    RegDeleteTreeW(HKEY_CURRENT_USER, simcam::kDevicesKey);
    return RegisterSimcam();
}
