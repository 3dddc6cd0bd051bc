#include "tests/support/simcam_devices.h"

#include "simcam/analog_chain.h"
#include "simcam/companion/companion_protocol.h"
#include "simcam/vfw_dialogs.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_search.h"

#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Device ids are the two-digit positions in the configured list.
std::wstring TwoDigits(size_t index) {
    // 3 gives "03" and 12 gives "12", so up to 99 the ids sort as text in list order.
    const std::wstring n = std::to_wstring(index);
    return n.size() < 2 ? L"0" + n : n;
}

std::wstring Widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    // With a length of -1 the count includes the terminating zero: "Cam" gives 4, so the string is
    // made 3 long and the terminator lands on the string's own.
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    return w;
}

bool WriteDevice(HKEY devices, size_t index, const SimDevice& d) {
    const std::wstring id = TwoDigits(index);
    HKEY key;
    if (RegCreateKeyExW(devices, id.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return false;
    const std::wstring kind = d.Kind == simcam::DeviceKind::Camera       ? L"camera"
                              : d.Kind == simcam::DeviceKind::Microphone ? L"microphone"
                              : d.Kind == simcam::DeviceKind::Encoder    ? L"encoder"
                              : d.Kind == simcam::DeviceKind::Compressor ? L"compressor"
                                                                         : L"multiplexer";
    const std::wstring name = Widen(d.FriendlyName);
    const DWORD flags = d.Flags;
    // The size is in bytes and counts the terminating zero: "camera" takes (6 + 1) * 2 = 14.
    // Registry calls return 0 on success, hence the negation. After a failed write the remaining
    // ones are skipped, but the key is still closed.
    bool ok = !RegSetValueExW(key, L"Kind", 0, REG_SZ, reinterpret_cast<const BYTE*>(kind.c_str()),
                              static_cast<DWORD>((kind.size() + 1) * sizeof(wchar_t)));
    ok = ok && !RegSetValueExW(key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                               static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    ok = ok && !RegSetValueExW(key, L"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
    // A slow clock is stored as two's complement: -5 becomes 0xFFFFFFFB.
    const DWORD clock = static_cast<DWORD>(d.ClockPercent);
    ok = ok && !RegSetValueExW(key, L"ClockPercent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&clock), sizeof clock);
    RegCloseKey(key);
    return ok;
}

// Index 3 with the suffix "-1" gives root\03-1, and without a suffix root\03.
std::wstring DeviceKey(const wchar_t* root, size_t deviceIndex, const wchar_t* suffix = L"") {
    return std::wstring(root) + L"\\" + TwoDigits(deviceIndex) + suffix;
}

std::string ReadText(const std::wstring& key, const wchar_t* value) {
    wchar_t buf[4096] = {};
    DWORD size = sizeof(buf) - sizeof(wchar_t);
    // A missing value, one of another type and a text too long for the buffer all read as an empty
    // string, so a caller cannot tell them from an empty value.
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
    // Deleting a key that does not exist fails, which is as good as deleted here, so the results
    // are ignored.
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
    // A module without the export takes the same failure path as a registration that failed.
    const HRESULT hr = reg ? reg() : E_NOINTERFACE;
    if (FAILED(hr)) fprintf(stderr, "simcam: DllRegisterServer failed with %08lx\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

// The friendly names the platform's enumeration gives for a category, as a program would read them.
std::vector<std::wstring> ListedNames(const GUID& category) {
    std::vector<std::wstring> names;
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices))))
        return names;
    IEnumMoniker* monikers = nullptr;
    // An empty category gives S_FALSE and no enumerator, so a SUCCEEDED test would let a null
    // pointer through.
    if (devices->CreateClassEnumerator(category, &monikers, 0) == S_OK) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            VARIANT name;
            VariantInit(&name);
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
                if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
                    names.push_back(name.bstrVal);
                VariantClear(&name);
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
    return names;
}

// True when every configured camera and microphone is listed under its name; otherwise says
// on stderr what the enumeration gave.
bool DevicesListed(const std::vector<SimDevice>& devices) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool all = true;
    for (const bool camera : {true, false}) {
        const auto kind = camera ? simcam::DeviceKind::Camera : simcam::DeviceKind::Microphone;
        const auto listed = ListedNames(camera ? CLSID_VideoInputDeviceCategory : CLSID_AudioInputDeviceCategory);
        for (const SimDevice& d : devices) {
            // Encoders, multiplexers and compressors match neither pass, so they are not checked.
            if (d.Kind != kind) continue;
            bool found = false;
            for (const std::wstring& name : listed) found = found || name == Widen(d.FriendlyName);
            if (!found) {
                fprintf(stderr, "simcam: \"%s\" is not listed after registration (%u %s listed)\n",
                        d.FriendlyName.c_str(), static_cast<unsigned>(listed.size()), camera ? "cameras" : "microphones");
                all = false;
            }
        }
    }
    // S_FALSE, for a thread that had COM initialised already, also counts as success and needs its
    // own CoUninitialize. RPC_E_CHANGED_MODE is a failure and must not be balanced.
    if (SUCCEEDED(com)) CoUninitialize();
    return all;
}

}  // namespace

SimDevice SimCamera(const std::string& friendlyName, unsigned long flags) {
    // The braces follow the field order of SimDevice. ClockPercent is left at 0; a test that needs
    // a drifting clock sets it on the returned value.
    return SimDevice{simcam::DeviceKind::Camera, friendlyName, flags};
}

SimDevice SimMicrophone(const std::string& friendlyName, unsigned long flags) {
    return SimDevice{simcam::DeviceKind::Microphone, friendlyName, flags};
}

bool UseSimulatedDevices(const std::vector<SimDevice>& devices) {
    ForgetRecords();
    // Without this, a set of two written after a set of three would leave the key "02" behind.
    RegDeleteTreeW(HKEY_CURRENT_USER, simcam::kDevicesKey);
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, simcam::kDevicesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) {
        fprintf(stderr, "simcam: cannot create the device key\n");
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < devices.size() && ok; ++i) ok = WriteDevice(key, i, devices[i]);
    RegCloseKey(key);
    if (!ok || !RegisterSimcam()) return false;
    // A device set the enumeration does not list would start the code under test with no
    // camera and no message at all: register again, and say on stderr what was listed.
    for (int attempt = 0; attempt < 3 && !DevicesListed(devices); ++attempt) {
        // A set that stays unlisted is registered four times in all, once above and three times
        // here. The function still returns true then, and what was missing is on stderr.
        Sleep(200);
        if (!RegisterSimcam()) return false;
    }
    return true;
}

bool UseDefaultSimulatedDevices() {
    ForgetRecords();
    // Leaves no device key at all, whereas UseSimulatedDevices with an empty list leaves an empty
    // one.
    RegDeleteTreeW(HKEY_CURRENT_USER, simcam::kDevicesKey);
    return RegisterSimcam();
}

long CrossbarRoutedInput(size_t deviceIndex, int depth, long output) {
    const std::wstring suffix = L"-" + std::to_wstring(depth), name = L"Output" + std::to_wstring(output);
    DWORD v = 0;
    if (!ReadDword(DeviceKey(simcam::kCrossbarsKey, deviceIndex, suffix.c_str()), name.c_str(), &v)) return -2;
    // Through the signed type a stored 0xFFFFFFFF comes back as -1, distinct from the -2 for no
    // record.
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

// ---- companion stand-in ----

namespace {

// Keeps a path with spaces in one argument. Nothing is escaped, so s must hold no quote mark and
// must not end in a backslash.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string CompanionArguments(const CompanionOptions& o, const std::string& logPath) {
    std::string args = "--log " + Quoted(logPath);
    if (!o.ListCameras) args += " --no-cameras";
    if (o.Duplicate) args += " --duplicate";
    for (const std::string& e : o.ExtraEntries) args += " --entry " + Quoted(e);
    // 0 is passed on as a real count; a negative one leaves the switch out.
    if (o.Count >= 0) args += " --count " + std::to_string(o.Count);
    if (!o.Window) args += " --no-window";
    if (o.PressSendsCapture) args += " --message capture";
    return args;
}

}  // namespace

// The member program_ is destroyed after this body, so a companion that outlasted Stop is
// terminated at that point.
SimCompanion::~SimCompanion() {
    if (running_) Stop();
    if (!logPath_.empty()) DeleteFileA(logPath_.c_str());
}

bool SimCompanion::Start(const CompanionOptions& options) {
    if (running_) return false;
    static std::atomic<int> serial{0};
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    logPath_ = std::string(temp) + "simcam-companion-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++serial) + ".log";
    DeleteFileA(logPath_.c_str());
    if (!program_.Start("simcam-companion.exe", CompanionArguments(options, logPath_))) {
        fprintf(stderr, "companion: cannot start simcam-companion.exe (error %lu)\n", GetLastError());
        return false;
    }
    running_ = true;
    const DWORD start = GetTickCount();
    while (!WaitForLogLine("ready", 100)) {
        DWORD code = 0;
        if (program_.WaitForExit(0, &code) || GetTickCount() - start > 15000) {
            fprintf(stderr, "companion: not ready (exit code %lu)\n", code);
            running_ = false;
            return false;
        }
    }
    const wchar_t* className =
        options.Window ? simcam::companion::kWindowClass : simcam::companion::kHiddenWindowClass;
    window_ = nullptr;
    for (HWND window : TopLevelWindows()) {
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        if (WindowProcessId(window) == program_.ProcessId() && lstrcmpW(cls, className) == 0) {
            window_ = window;
            break;
        }
    }
    return window_ != nullptr;
}

bool SimCompanion::Stop(DWORD* exitCode) {
    if (!running_) return false;
    // Posted, so a companion that hangs is met by the timed wait below and not by a blocked call.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    DWORD code = 0;
    const bool ended = program_.WaitForExit(10000, &code);
    if (exitCode) *exitCode = code;
    running_ = !ended;  // a companion that did not end is terminated by the runner
    window_ = nullptr;
    return ended;
}

std::vector<std::string> SimCompanion::Log() const {
    std::vector<std::string> lines;
    // The companion may still have the log open for writing; without the sharing flags this open
    // would then fail.
    HANDLE file = CreateFileA(logPath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got) text.append(buf, got);
    CloseHandle(file);
    size_t pos = 0;
    // Takes complete lines only, so a line still being written is left for a later call:
    // "ready\r\nbu" gives "ready", moves pos to 7 and stops there.
    for (size_t eol; (eol = text.find("\r\n", pos)) != std::string::npos; pos = eol + 2)
        lines.push_back(text.substr(pos, eol - pos));
    return lines;
}

bool SimCompanion::WaitForLogLine(const std::string& line, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    for (;;) {
        // The log is read afresh on each round and from its start, so a line written before the
        // call counts too.
        for (const std::string& l : Log())
            if (l == line) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(20);
    }
}

bool ReadCompanionTable(std::vector<CompanionTableEntry>* entries, uint32_t* count) {
    using namespace simcam::companion;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kTableName);
    if (!mapping) return false;
    const auto* view = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kSourceViewBytes));
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    entries->clear();
    // The slots are read whether used or not. The count is handed over as it stands and does not
    // limit this loop, so a test can compare the two.
    for (size_t i = 0; i < kMaxEntries; ++i) {
        CompanionTableEntry e;
        // One character longer than a name and zeroed, so a name that fills its slot is still
        // terminated.
        wchar_t name[kNameChars + 1] = {};
        memcpy(name, view + kEntryBytes * i, kNameBytes);
        e.Name = name;
        memcpy(&e.Flag, view + kEntryBytes * i + kNameBytes, sizeof e.Flag);
        entries->push_back(e);
    }
    memcpy(count, view + kCountOffset, sizeof *count);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return true;
}

bool PressSnapshotButton() {
    // Opens an existing event and never creates one, so when no process holds it the handle is
    // null and the result false.
    HANDLE button = OpenEventW(EVENT_MODIFY_STATE, FALSE, simcam::companion::kButtonEvent);
    const bool pressed = button && SetEvent(button);
    if (button) CloseHandle(button);
    return pressed;
}
