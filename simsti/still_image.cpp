// The simulated still-image service: an instance whose launch information says what the
// test configured, devices that do nothing, and a device information block.
#include <windows.h>

#include <sti.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <string>

#include "simsti/simsti_config.h"

// The header declares these four entries without making them pure, so their base versions
// must exist for the table of the base class.
HRESULT STDMETHODCALLTYPE IStillImageW::GetDeviceValue(LPWSTR, LPWSTR, LPDWORD, LPBYTE, LPDWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE IStillImageW::SetDeviceValue(LPWSTR, LPWSTR, DWORD, LPBYTE, DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE IStillImageW::LaunchApplicationForDevice(LPWSTR, LPWSTR, LPSTINOTIFY) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE IStillImageW::SetupDeviceParameters(PSTI_DEVICE_INFORMATIONW) { return E_NOTIMPL; }

namespace {

// Counts the Counted objects alive, devices and service instances together. It is atomic because
// the constructors and destructors change it without taking g_logLock.
std::atomic<LONG> g_live{0};
std::mutex g_logLock;
// Guarded by g_logLock. Each entry ends in a semicolon, the last one too.
std::wstring g_log;

// The entry's text is built by the caller before the lock is taken, so only the append runs under
// it.
void Log(const std::wstring& entry) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log += entry + L";";
}

// The variable's value, or empty when it is not set.
std::wstring Variable(const wchar_t* name, bool* present = nullptr) {
    wchar_t value[512];
    // On success the call returns the length without the terminator, and when the buffer is too
    // small the size it needs. So n below 512 means the value fitted: 511 characters are accepted,
    // while 512 characters give n = 513 and count as not set. A variable set to an empty text
    // gives 0 and counts as not set too.
    const DWORD n = GetEnvironmentVariableW(name, value, 512);
    if (present) *present = n > 0 && n < 512;
    return n > 0 && n < 512 ? std::wstring(value, n) : std::wstring();
}

// Copies at most count - 1 characters and terminates: the caller's buffers have fixed sizes.
void CopyOut(wchar_t* out, size_t count, const std::wstring& text) {
    // Zero must be turned away before the subtraction below, because count - 1 would wrap round to
    // a huge unsigned number.
    if (!out || count == 0) return;
    // With count 64 and a text of 100 characters, n is 63 and the terminator goes to out[63], the
    // last place.
    const size_t n = text.size() < count - 1 ? text.size() : count - 1;
    wmemcpy(out, text.c_str(), n);
    out[n] = L'\0';
}

// The reference counting and the live count shared by the service and its devices. Objects must
// come from new, since the last Release deletes them.
template <typename Interface>
class Counted : public Interface {
public:
    Counted() { ++g_live; }
    // Virtual so that the delete in Release, which only knows this base, destroys the whole
    // derived object.
    virtual ~Counted() { --g_live; }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<Interface*>(this);
            // The pointer handed out carries its own reference, which the caller has to release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because refs_ no longer exists after the delete. Taking
        // the result of the one atomic decrement also means that only one caller can see zero.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at one for the reference the creating function hands out, so CreateDevice and
    // StiCreateInstanceW store the new object without calling AddRef.
    std::atomic<ULONG> refs_{1};
};

// A device without state: opening, locking, resetting and closing succeed, while raw transfers,
// escapes and notifications answer E_NOTIMPL.
class Device final : public Counted<IStiDevice> {
public:
    STDMETHODIMP Initialize(HINSTANCE, LPCWSTR, DWORD, DWORD) override { return S_OK; }
    STDMETHODIMP GetCapabilities(PSTI_DEV_CAPS caps) override {
        if (!caps) return E_POINTER;
        // Only this member is written; the rest of the structure keeps what the caller had in it.
        caps->dwGeneric = 0;
        return S_OK;
    }
    STDMETHODIMP GetStatus(PSTI_DEVICE_STATUS) override { return E_NOTIMPL; }
    STDMETHODIMP DeviceReset() override { return S_OK; }
    STDMETHODIMP Diagnostic(LPSTI_DIAG) override { return E_NOTIMPL; }
    STDMETHODIMP Escape(STI_RAW_CONTROL_CODE, LPVOID, DWORD, LPVOID, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetLastError(LPDWORD error) override {
        if (!error) return E_POINTER;
        *error = 0;
        return S_OK;
    }
    STDMETHODIMP LockDevice(DWORD) override { return S_OK; }
    STDMETHODIMP UnLockDevice() override { return S_OK; }
    STDMETHODIMP RawReadData(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP RawWriteData(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP RawReadCommand(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP RawWriteCommand(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP Subscribe(LPSTISUBSCRIBE) override { return E_NOTIMPL; }
    STDMETHODIMP GetLastNotificationData(LPSTINOTIFY) override { return E_NOTIMPL; }
    STDMETHODIMP UnSubscribe() override { return E_NOTIMPL; }
    STDMETHODIMP GetLastErrorInfo(STI_ERROR_INFO*) override { return E_NOTIMPL; }
};

// The service object that StiCreateInstanceW hands out. It keeps no state of its own: launch
// information is read from the environment at each call, and the calls a test wants to see go to
// the shared log.
class StillImage final : public Counted<IStillImageW> {
public:
    STDMETHODIMP Initialize(HINSTANCE, DWORD) override { return S_OK; }
    STDMETHODIMP GetDeviceList(DWORD, DWORD, DWORD* count, LPVOID* buffer) override {
        // An empty list is a success here, with no block for the caller to free.
        if (count) *count = 0;
        if (buffer) *buffer = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDeviceInfo(LPWSTR name, LPVOID* buffer) override {
        // Logged before the arguments are checked, so a call that fails with E_POINTER is recorded
        // as well. A null name appears as empty brackets.
        Log(L"GetDeviceInfo(" + std::wstring(name ? name : L"") + L")");
        if (!buffer) return E_POINTER;
        *buffer = nullptr;
        // One block the caller frees with LocalFree: the record and its texts behind it.
        static const wchar_t kVendor[] = L"Simulated";
        // sizeof kVendor is in bytes and includes the terminator: 10 characters of 2 bytes, 20
        // bytes after the record.
        const size_t bytes = sizeof(STI_DEVICE_INFORMATIONW) + sizeof kVendor;
        // LPTR clears the block, so the members not set below read as zero or null.
        auto* info = static_cast<STI_DEVICE_INFORMATIONW*>(LocalAlloc(LPTR, bytes));
        if (!info) return E_OUTOFMEMORY;
        info->dwSize = sizeof *info;
        info->DeviceType = StiDeviceTypeDigitalCamera;
        CopyOut(info->szDeviceInternalName, STI_MAX_INTERNAL_NAME_LENGTH, name ? name : L"");
        // One record past info is the first byte after it, where the room for the text was added.
        auto* vendor = reinterpret_cast<wchar_t*>(info + 1);
        wmemcpy(vendor, kVendor, sizeof kVendor / sizeof kVendor[0]);
        // Both descriptions point into the same block and stay valid until the caller frees it;
        // they must not be freed by themselves.
        info->pszVendorDescription = vendor;
        info->pszDeviceDescription = vendor;
        *buffer = info;
        return S_OK;
    }
    STDMETHODIMP CreateDevice(LPWSTR name, DWORD mode, PSTIDEVICE* device, LPUNKNOWN outer) override {
        Log(L"CreateDevice(" + std::wstring(name ? name : L"") + L"," + std::to_wstring(mode) + L")");
        if (!device) return E_POINTER;
        *device = nullptr;
        // Checked after *device is cleared, so a refused caller finds null and not an old pointer.
        if (outer) return CLASS_E_NOAGGREGATION;
        *device = new Device();
        return S_OK;
    }
    STDMETHODIMP GetDeviceValue(LPWSTR, LPWSTR, LPDWORD, LPBYTE, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetDeviceValue(LPWSTR, LPWSTR, DWORD, LPBYTE, DWORD) override { return E_NOTIMPL; }
    // The caller's buffers hold 128 (device) and 64 (event) characters.
    STDMETHODIMP GetSTILaunchInformation(LPWSTR device, DWORD* eventCode, LPWSTR event) override {
        Log(L"Launch");
        bool launched = false;
        const std::wstring name = Variable(simsti::kLaunchEventVariable, &launched);
        // Leaves before any of the caller's buffers is touched, so their contents are unchanged on
        // failure.
        if (!launched) return E_FAIL;
        bool named = false;
        std::wstring deviceName = Variable(simsti::kLaunchDeviceVariable, &named);
        if (!named) deviceName = simsti::kDefaultLaunchDevice;
        CopyOut(device, STI_MAX_INTERNAL_NAME_LENGTH, deviceName);
        // Cut to 63 characters and the terminator.
        CopyOut(event, 64, name);
        if (eventCode) *eventCode = 0;
        return S_OK;
    }
    STDMETHODIMP RegisterLaunchApplication(LPWSTR, LPWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterLaunchApplication(LPWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP EnableHwNotifications(LPCWSTR, WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetHwNotificationState(LPCWSTR, WINBOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP RefreshDeviceBus(LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP LaunchApplicationForDevice(LPWSTR, LPWSTR, LPSTINOTIFY) override { return E_NOTIMPL; }
    STDMETHODIMP SetupDeviceParameters(PSTI_DEVICE_INFORMATIONW) override { return E_NOTIMPL; }
    STDMETHODIMP WriteToErrorLog(DWORD, LPCWSTR) override { return S_OK; }
};

}  // namespace

// The entry point of the service. The call is logged first, so a creation that is set to fail
// still shows in the log, and *out is null on each failure after the pointer check.
extern "C" HRESULT STDMETHODCALLTYPE StiCreateInstanceW(HINSTANCE, DWORD version, IStillImageW** out, IUnknown* outer) {
    Log(L"Create(" + std::to_wstring(version) + L")");
    if (!out) return E_POINTER;
    *out = nullptr;
    bool fails = false;
    // Only the presence matters, so the returned text is dropped.
    Variable(simsti::kCreateFailsVariable, &fails);
    if (fails) return E_FAIL;
    if (outer) return CLASS_E_NOAGGREGATION;
    *out = new StillImage();
    return S_OK;
}

// A log of "Create(2);Launch;" is 17 characters long: a buffer of 8 receives "Create(" and the
// result is still 17. A null buffer or zero chars copies nothing and just gives the length.
extern "C" DWORD WINAPI SimStiCallLog(wchar_t* buffer, DWORD chars) {
    // Held over both the copy and the size, so the two describe the same log.
    std::lock_guard<std::mutex> lock(g_logLock);
    CopyOut(buffer, chars, g_log);
    return static_cast<DWORD>(g_log.size());
}

extern "C" LONG WINAPI SimStiLiveObjects() { return g_live; }

extern "C" void WINAPI SimStiResetLog() {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log.clear();
}
