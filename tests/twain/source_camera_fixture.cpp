#include "tests/twain/source_camera_fixture.h"

#include "simsti/simsti_config.h"
#include "tests/support/test_paths.h"
#include "tests/twain/twain_fixture.h"
#include "twain/protocol/source_state.h"

namespace {

// GetModuleHandleW takes no reference, so asking never keeps the service loaded. The export check
// tells the simulation from any other library named sti.dll.
HMODULE SimStiModule() {
    HMODULE module = GetModuleHandleW(L"sti.dll");
    return module && GetProcAddress(module, "SimStiCallLog") ? module : nullptr;
}

}  // namespace

std::wstring SimStiLog() {
    HMODULE module = SimStiModule();
    if (!module) return L"";
    auto log = reinterpret_cast<simsti::CallLogFunction>(reinterpret_cast<void*>(GetProcAddress(module, "SimStiCallLog")));
    wchar_t buffer[4096] = {};
    log(buffer, 4096);
    return buffer;
}

void ResetSimStiLog() {
    if (HMODULE module = SimStiModule())
        reinterpret_cast<simsti::ResetLogFunction>(reinterpret_cast<void*>(GetProcAddress(module, "SimStiResetLog")))();
}

long SimStiLiveObjects() {
    HMODULE module = SimStiModule();
    if (!module) return -1;
    return reinterpret_cast<simsti::LiveObjectsFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "SimStiLiveObjects")))();
}

ScopedVariable::ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t old[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, old, 1024);
    existed_ = n > 0 && n < 1024;
    old_ = old;
    SetEnvironmentVariableW(name, value);
}

// A null value removes the variable, which is how one that was absent before becomes absent again.
ScopedVariable::~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), existed_ ? old_.c_str() : nullptr); }

ScopedMissingSourceKey::ScopedMissingSourceKey() {
    for (const char* name : {"DeviceName", "DSName", "OEM"}) {
        char value[512] = {};
        DWORD bytes = sizeof value - 1;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, kSourceKey, name, RRF_RT_REG_SZ, nullptr, value, &bytes) == ERROR_SUCCESS)
            values_.emplace_back(name, value);
    }
    // RegDeleteKeyA refuses a key that still has subkeys, so the tree below it goes first.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSourceKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSourceKey);
}

ScopedMissingSourceKey::~ScopedMissingSourceKey() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSourceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) return;
    for (const auto& v : values_)
        RegSetValueExA(key, v.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second.c_str()),
                       static_cast<DWORD>(v.second.size() + 1));
    RegCloseKey(key);
}

void SourceCameraTest::SetUpTestSuite() {
    // The simulated service lives in its own folder, so only these tests find it: it is
    // looked for there before the system folder.
    const std::wstring folder = [] {
        const std::string narrow = ProgramFolder() + "\\simsti";
        return std::wstring(narrow.begin(), narrow.end());
    }();
    SetDllDirectoryW(folder.c_str());
}

void SourceCameraTest::SetUp() {
    Session.LaunchedByButton = false;
    Session.AutoTransfer = false;
    manager_ = std::make_unique<SourceCameraManager>();
}

void SourceCameraTest::TearDown() {
    // The manager goes before the window, since its preview may still be attached to that window.
    manager_.reset();
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    PumpMessages(0);
}

int SourceCameraTest::Match(const std::vector<SimDevice>& devices) {
    EXPECT_TRUE(UseSimulatedDevices(devices));
    EXPECT_TRUE(manager_->OpenStillImageService());
    // A refused match leaves this at -1, which no real count can equal, so the caller's comparison
    // fails too.
    int count = -1;
    EXPECT_TRUE(manager_->MatchCameras(&count));
    return count;
}

HWND SourceCameraTest::PreviewWindow() {
    if (!window_) {
        window_ = CreateWindowExA(0, "STATIC", "preview", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 322, 242,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    return window_;
}
