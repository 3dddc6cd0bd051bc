#include "tests/support/simcam_devices.h"

#include "simcam/analog_chain.h"
#include "simcam/vfw_dialogs.h"
#include "tests/support/test_paths.h"

#include <windows.h>

#include <cstdio>

namespace {

// Device ids are the two-digit positions in the configured list.
std::wstring TwoDigits(size_t index) {
    const std::wstring n = std::to_wstring(index);
    return n.size() < 2 ? L"0" + n : n;
}

std::wstring Widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    return w;
}

bool WriteDevice(HKEY devices, size_t index, const SimDevice& d) {
    const std::wstring id = TwoDigits(index);
    HKEY key;
    if (RegCreateKeyExW(devices, id.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return false;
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

std::wstring DeviceKey(const wchar_t* root, size_t deviceIndex, const wchar_t* suffix = L"") {
    return std::wstring(root) + L"\\" + TwoDigits(deviceIndex) + suffix;
}

std::string ReadText(const std::wstring& key, const wchar_t* value) {
    wchar_t buf[4096] = {};
    DWORD size = sizeof(buf) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &size)) return std::string();
    char out[4096] = {};
    WideCharToMultiByte(CP_ACP, 0, buf, -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

bool ReadDword(const std::wstring& key, const wchar_t* value, DWORD* out) {
    DWORD size = sizeof *out;
    return !RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, out, &size);
}

// Records of an earlier device set must not be read as this one's.
void ForgetRecords() {
    RegDeleteTreeW(HKEY_CURRENT_USER, simcam::kCrossbarsKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, simcam::kDialogsKey);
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
    ForgetRecords();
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
    ForgetRecords();
    RegDeleteTreeW(HKEY_CURRENT_USER, simcam::kDevicesKey);
    return RegisterSimcam();
}

long CrossbarRoutedInput(size_t deviceIndex, int depth, long output) {
    const std::wstring suffix = L"-" + std::to_wstring(depth), name = L"Output" + std::to_wstring(output);
    DWORD v = 0;
    if (!ReadDword(DeviceKey(simcam::kCrossbarsKey, deviceIndex, suffix.c_str()), name.c_str(), &v)) return -2;
    return static_cast<long>(static_cast<LONG>(v));
}

std::string CrossbarCallLog(size_t deviceIndex, int depth) {
    const std::wstring suffix = L"-" + std::to_wstring(depth);
    return ReadText(DeviceKey(simcam::kCrossbarsKey, deviceIndex, suffix.c_str()), L"Log");
}

unsigned long VfwDialogShownCount(size_t deviceIndex, const std::string& dialog) {
    DWORD v = 0;
    const std::wstring name = Widen(dialog);
    return ReadDword(DeviceKey(simcam::kDialogsKey, deviceIndex), name.c_str(), &v) ? v : 0;
}

std::string VfwDialogLast(size_t deviceIndex) { return ReadText(DeviceKey(simcam::kDialogsKey, deviceIndex), L"Last"); }
