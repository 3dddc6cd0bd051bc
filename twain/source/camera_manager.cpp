#include "twain/source/camera_manager.h"

#include <new>

#include "imaging/bmp_file.h"
#include "imaging/raw_still.h"
#include "media/device_enumeration.h"
#include "media/text_conversion.h"
#include "twain/protocol/registry_settings.h"
#include "twain/protocol/source_state.h"

namespace {

// "DeviceName" of the source's key, widened byte by byte. A missing key is false; a
// missing, non-text or too long value gives the empty name, which matches nothing.
bool ReadConfiguredName(std::wstring& name) {
    name.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSourceRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[kDeviceNameBytes + 1] = {};  // the spare byte terminates a value stored without its zero
    DWORD type = 0;
    DWORD bytes = kDeviceNameBytes;
    const LONG result = RegQueryValueExA(key, "DeviceName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return true;
    buffer[bytes < sizeof buffer ? bytes : sizeof buffer - 1] = '\0';
    const size_t length = strnlen(buffer, sizeof buffer);
    if (length >= kDeviceNameBytes) return true;  // 32 characters or more match nothing
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (size_t i = 0; i < length; ++i) name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buffer[i])));
    return true;
}

}  // namespace

SourceCameraManager::SourceCameraManager() = default;

SourceCameraManager::~SourceCameraManager() { ReleaseAll(false); }

void SourceCameraManager::DestroyCamera() {
    camera_.reset();
}

// False means no service, no registry key or no listed device, and count is then not written. True
// with a count of 0 means that devices exist but none has the name. Devices A, Cam, Cam with "Cam"
// configured give matches_ {1, 2} and a count of 2.
bool SourceCameraManager::MatchCameras(int* count) {
    if (!stillImage_ || !count) return false;
    std::wstring configured;
    if (!ReadConfiguredName(configured)) return false;
    devices_.clear();
    matches_.clear();
    const HRESULT init = CoInitialize(nullptr);
    ComPtr<IEnumMoniker> monikers;
    if (SUCCEEDED(EnumerateCategory(CLSID_VideoInputDeviceCategory, monikers)) && monikers) {
        monikers->Reset();
        ComPtr<IMoniker> moniker;
        while (static_cast<int>(devices_.size()) < kMaxListedDevices && NextMoniker(monikers.Get(), moniker) == S_OK) {
            wchar_t friendly[256];
            wchar_t display[1024];
            if (FAILED(ReadFriendlyName(moniker.Get(), friendly, 256))) break;
            if (FAILED(ReadDisplayName(moniker.Get(), display, 1024))) break;
            devices_.push_back({display, friendly});
        }
    }
    // The enumerator must go while COM is still initialized. CoUninitialize pairs with S_OK and
    // S_FALSE alike, but not with a failed CoInitialize.
    monikers.Reset();
    if (SUCCEEDED(init)) CoUninitialize();
    if (devices_.empty()) return false;
    for (size_t i = 0; i < devices_.size(); ++i)
        if (!configured.empty() && devices_[i].FriendlyName == configured) matches_.push_back(static_cast<int>(i));
    *count = static_cast<int>(matches_.size());
    return true;
}

// matchIndex counts within matches_, not devices_: with matches_ {1, 2}, index 1 opens
// devices_[2]. The previous camera is destroyed first, so a failed open does not bring it back.
bool SourceCameraManager::OpenCamera(int matchIndex) {
    if (matches_.empty() || matchIndex < 0 || matchIndex >= static_cast<int>(matches_.size())) return false;
    DestroyCamera();
    const std::wstring& display = devices_[static_cast<size_t>(matches_[static_cast<size_t>(matchIndex)])].DisplayName;
    camera_.reset(new (std::nothrow) SourceCamera(display.c_str()));
    if (!camera_ || !camera_->Valid) return false;
    CopyWide(display.c_str(), openedDeviceName_, kOpenedDeviceNameChars);
    return true;
}

// A failure drops the camera, so OpenCamera must succeed again before another start.
bool SourceCameraManager::StartCameraVideo(HWND window) {
    if (!camera_) return false;
    if (!camera_->Valid || !camera_->BuildCameraGraph(window)) {
        DestroyCamera();
        return false;
    }
    camera_->StartCameraPreview();
    return true;
}

void SourceCameraManager::StopCameraVideo() {
    if (camera_) camera_->ReleaseCameraGraph();
}

bool SourceCameraManager::OpenCameraAtDialogStart() {
    OpenStillImageService();
    int count = 0;
    MatchCameras(&count);
    if (launch_ != StillImageLaunch::None) {
        Session.LaunchedByButton = true;
        if (launch_ == StillImageLaunch::AutoTransfer) Session.AutoTransfer = true;
        return true;
    }
    if (count == 0) return true;
    if (OpenCamera(count - 1)) return true;
    CloseStillImageService();
    return false;
}

bool SourceCameraManager::ShowCameraSettings() {
    if (camera_) camera_->ShowSettings();
    return true;
}

bool SourceCameraManager::ShowCameraFormat() {
    if (camera_) camera_->ShowFormat();
    return true;
}

// Without a camera this is true and writes neither headers nor count, so count keeps what the
// caller put there.
bool SourceCameraManager::GetStillSizes(BITMAPINFOHEADER (&headers)[kMaxStillFormats], int* count) {
    if (!camera_) return true;
    return camera_->GetStillSizes(headers, count);
}

bool SourceCameraManager::SelectStillSize(int index) { return camera_ ? camera_->SelectStillFormat(index) : false; }

bool SourceCameraManager::TakeStill(BYTE* buffer, DWORD* byteCount) {
    return camera_ ? camera_->TakeStill(buffer, byteCount) : false;
}

bool SourceCameraManager::TakesFrameStills() const { return camera_ && !camera_->HasDriverControl(); }

bool SourceCameraManager::WriteStillBmp(const char* path, const BYTE* raw, DWORD rawBytes) {
    imaging::RawStill still;
    // Parsing comes before CREATE_ALWAYS, so unusable raw bytes do not empty an existing file.
    if (!path || imaging::ParseRawStill(raw, rawBytes, &still) != imaging::RawStillCheck::Ok) return false;
    uint8_t headers[imaging::kBmpHeadersSize];
    imaging::FillBmpHeaders(still.Width, still.Height, still.PixelBytes, 0, headers);  // the size fits: parsed
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, headers, sizeof headers, &written, nullptr) && written == sizeof headers;
    const DWORD pixels = static_cast<DWORD>(still.PixelBytes);
    ok = ok && WriteFile(file, raw + imaging::kRawStillHeaderSize, pixels, &written, nullptr) && written == pixels;
    // The file was opened without sharing, so it has to be closed before DeleteFileA can remove
    // it.
    CloseHandle(file);
    if (!ok) DeleteFileA(path);  // no half picture is left behind
    return ok;
}

// At process end release() and Detach() clear the members without running a destructor or Release.
void SourceCameraManager::ReleaseAll(bool processEnding) {
    if (processEnding) {
        // Other modules (the devices' among them) may already be unloaded: let everything go.
        (void)camera_.release();
        (void)stillDevice_.Detach();
        (void)stillImage_.Detach();
        return;
    }
    CloseStillImageService();
    devices_.clear();
    matches_.clear();
    if (camera_) camera_->EndComAtDestruction = false;
    DestroyCamera();
    openedDeviceName_[0] = L'\0';
}
