/*
 * Reads the simulated devices from the registry, one subkey per device, and supplies defaults
 * where settings are absent. ReadDeviceConfigs goes through the registry again on each call, so
 * changes show without a restart. FindDeviceConfig picks one device from that list by id and kind,
 * and ReadDeviceId obtains such an id from a property bag.
 */
#include "simcam/device_config.h"

#include <algorithm>

namespace simcam {
namespace {

// Gives an empty string when the value is absent, is not REG_SZ or does not fit the buffer, so
// callers cannot tell these cases from an empty value.
std::wstring ReadString(HKEY key, const wchar_t* name) {
    wchar_t buf[256] = {};
    DWORD size = sizeof(buf) - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::wstring();
    // Registry strings may be stored without a terminating zero, so one is set at the returned
    // length: 6 bytes end at index 3.
    buf[size / sizeof(wchar_t) < 255 ? size / sizeof(wchar_t) : 255] = 0;
    return buf;
}

DWORD ReadDword(HKEY key, const wchar_t* name) {
    DWORD v = 0, size = sizeof v, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return v;
}

std::vector<DeviceConfig> DefaultSet() {
    DeviceConfig cam;
    cam.Id = L"00";
    cam.Kind = DeviceKind::Camera;
    cam.FriendlyName = kDefaultCameraName;
    DeviceConfig mic;
    mic.Id = L"01";
    mic.Kind = DeviceKind::Microphone;
    mic.FriendlyName = kDefaultMicrophoneName;
    return {cam, mic};
}

}  // namespace

std::vector<DeviceConfig> ReadDeviceConfigs() {
    HKEY devices;
    // The default set stands in only when the key cannot be opened. A key without subkeys gives an
    // empty list, meaning no devices.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDevicesKey, 0, KEY_READ, &devices) != ERROR_SUCCESS)
        return DefaultSet();
    std::vector<DeviceConfig> out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[64];
        // RegEnumKeyExW overwrites this with the length of the name, so it must be set to the
        // buffer size again in each round.
        DWORD len = 64;
        if (RegEnumKeyExW(devices, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY dev;
        if (RegOpenKeyExW(devices, name, 0, KEY_READ, &dev) != ERROR_SUCCESS) continue;
        DeviceConfig c;
        c.Id = name;
        const std::wstring kind = ReadString(dev, L"Kind");
        // A missing or unknown kind makes the device a camera. The comparison is case-sensitive.
        c.Kind = kind == L"microphone"    ? DeviceKind::Microphone
                 : kind == L"encoder"     ? DeviceKind::Encoder
                 : kind == L"multiplexer" ? DeviceKind::Multiplexer
                 : kind == L"compressor"  ? DeviceKind::Compressor
                                          : DeviceKind::Camera;
        c.Flags = ReadDword(dev, L"Flags");
        // The DWORD is read as signed before it is limited to -50 to 100: 0xFFFFFFF6 means -10,
        // 0xFFFFFF9C (-100) becomes -50, and 250 becomes 100.
        c.ClockPercent = std::min<LONG>(std::max<LONG>(static_cast<LONG>(ReadDword(dev, L"ClockPercent")), -50), 100);
        c.FriendlyName = ReadString(dev, L"FriendlyName");
        if (c.FriendlyName.empty()) {
            c.FriendlyName = c.Kind == DeviceKind::Camera       ? kDefaultCameraName
                             : c.Kind == DeviceKind::Microphone ? kDefaultMicrophoneName
                             : c.Kind == DeviceKind::Encoder    ? L"SimCam MPEG-2 Encoder"
                             : c.Kind == DeviceKind::Compressor ? L"SimCam MPEG4 Enc"
                                                                : L"SimCam MPEG-2 Multiplexer";
        }
        RegCloseKey(dev);
        out.push_back(c);
    }
    RegCloseKey(devices);
    return out;
}

// Falls back step by step: the exact id and kind, the first configured device of that kind, the
// default of that kind, then a plain DeviceConfig. The last step is reached for an encoder when
// none is configured, since the defaults hold just a camera and a microphone.
DeviceConfig FindDeviceConfig(const std::wstring& id, DeviceKind kind) {
    const std::vector<DeviceConfig> all = ReadDeviceConfigs();
    for (const DeviceConfig& c : all)
        if (c.Id == id && c.Kind == kind) return c;
    for (const DeviceConfig& c : all)
        if (c.Kind == kind) return c;
    for (const DeviceConfig& c : DefaultSet())
        if (c.Kind == kind) return c;
    return DeviceConfig();
}

HRESULT ReadDeviceId(IPropertyBag* bag, IErrorLog* log, std::wstring* id) {
    if (!bag) return E_POINTER;
    VARIANT v;
    VariantInit(&v);
    // Setting the type before the call asks the property bag for a string.
    v.vt = VT_BSTR;
    if (FAILED(bag->Read(kDeviceIdProperty, &v, log)) || v.vt != VT_BSTR) return E_FAIL;
    *id = v.bstrVal ? v.bstrVal : L"";
    // Frees the string, which has been copied into the result by now.
    VariantClear(&v);
    return S_OK;
}

}  // namespace simcam
