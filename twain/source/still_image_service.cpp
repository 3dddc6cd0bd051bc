// The still-image service connection of the camera manager: at every dialog start the
// source learns whether its host was launched by one of the camera's button events.
#include "twain/source/camera_manager.h"

namespace {

constexpr DWORD kStillImageVersion = 2;
constexpr size_t kLaunchDeviceChars = 128;
constexpr size_t kLaunchEventChars = 64;

using CreateInstanceFunction = HRESULT(STDMETHODCALLTYPE*)(HINSTANCE, DWORD, IStillImageW**, IUnknown*);

}  // namespace

bool SourceCameraManager::OpenStillImageService() {
    CloseStillImageService();
    launch_ = StillImageLaunch::None;
    // Looked up at run time: a system without the service still loads the source.
    stillImageModule_ = LoadLibraryW(L"sti.dll");
    const auto create = stillImageModule_ ? reinterpret_cast<CreateInstanceFunction>(reinterpret_cast<void*>(
                                                GetProcAddress(stillImageModule_, "StiCreateInstanceW")))
                                          : nullptr;
    if (!create) {
        CloseStillImageService();
        return false;
    }
    IStillImageW* raw = nullptr;
    const HRESULT hr = create(GetModuleHandleW(nullptr), kStillImageVersion, &raw, nullptr);
    stillImage_ = ComPtr<IStillImageW>::Adopt(raw);
    if (FAILED(hr) || !stillImage_) {
        CloseStillImageService();
        return false;
    }
    wchar_t device[kLaunchDeviceChars] = {};
    wchar_t event[kLaunchEventChars] = {};
    // A failing call means the process was not launched by an event.
    if (FAILED(stillImage_->GetSTILaunchInformation(device, nullptr, event))) return true;
    // The service fills buffers it was given no size for: they are read only up to their ends.
    device[kLaunchDeviceChars - 1] = L'\0';
    event[kLaunchEventChars - 1] = L'\0';
    if (lstrcmpiW(event, kAutoTransferEvent) == 0) launch_ = StillImageLaunch::AutoTransfer;
    else if (lstrcmpiW(event, kButtonEvent) == 0) launch_ = StillImageLaunch::Button;
    else return true;
    stillImage_->CreateDevice(device, STI_DEVICE_CREATE_BOTH, stillDevice_.Put(), nullptr);
    void* info = nullptr;
    if (SUCCEEDED(stillImage_->GetDeviceInfo(device, &info))) deviceInfo_ = info;
    return true;
}

void SourceCameraManager::CloseStillImageService() {
    CloseCompanionChannel();
    if (deviceInfo_) LocalFree(deviceInfo_);
    deviceInfo_ = nullptr;
    stillDevice_.Reset();
    stillImage_.Reset();
    if (stillImageModule_) FreeLibrary(stillImageModule_);
    stillImageModule_ = nullptr;
}
