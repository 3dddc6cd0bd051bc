// The source's one camera manager: the still-image service connection and what it tells
// about the host's launch, the cameras that carry the configured name, the current camera
// and the companion channel.
#pragma once

#include <windows.h>

#include <sti.h>

#include <memory>
#include <string>
#include <vector>

#include "media/com_ptr.h"
#include "twain/source/source_camera.h"

constexpr int kMaxListedDevices = 15;
constexpr size_t kOpenedDeviceNameChars = 128;
constexpr size_t kDeviceNameBytes = 32;  // "DeviceName": at most 31 characters
constexpr UINT kCompanionNotifyMessage = WM_APP + 2;  // 0x8002 to the "SNOWPEA" window
constexpr WPARAM kCompanionTaken = 1;
constexpr WPARAM kCompanionGivenUp = 2;

// Launched by the camera's buttons: {E76F3028-...} asks for a picture and a transfer at once.
constexpr wchar_t kAutoTransferEvent[] = L"{E76F3028-CA52-468e-B06E-2F32E2F6B59E}";
constexpr wchar_t kButtonEvent[] = L"{E76F3027-CA52-468e-B06E-2F32E2F6B59E}";

enum class StillImageLaunch { None, Button, AutoTransfer };

struct ListedDevice {
    std::wstring DisplayName;
    std::wstring FriendlyName;
};

class SourceCameraManager {
public:
    SourceCameraManager();
    virtual ~SourceCameraManager();
    SourceCameraManager(const SourceCameraManager&) = delete;
    SourceCameraManager& operator=(const SourceCameraManager&) = delete;

    // Still-image connection: true unless the service instance cannot be had.
    bool OpenStillImageService();
    void CloseStillImageService();
    // How the last OpenStillImageService found the host's launch.
    StillImageLaunch LastLaunch() const { return launch_; }
    bool HasStillImageService() const { return static_cast<bool>(stillImage_); }
    bool HasStillImageDevice() const { return static_cast<bool>(stillDevice_); }

    bool MatchCameras(int* count);
    bool OpenCamera(int matchIndex);
    bool StartCameraVideo(HWND window);
    void StopCameraVideo();
    bool OpenCameraAtDialogStart();

    bool ShowCameraSettings();
    bool ShowCameraFormat();
    bool GetStillSizes(BITMAPINFOHEADER (&headers)[kMaxStillFormats], int* count);
    bool SelectStillSize(int index);
    bool TakeStill(BYTE* buffer, DWORD* byteCount);
    // Whether the current camera's pictures are its own frames rather than the driver's stills.
    bool TakesFrameStills() const;
    // Writes the still BMP file of a raw still; false (and no file) when the raw bytes are
    // not a usable picture or the file cannot be written.
    static bool WriteStillBmp(const char* path, const BYTE* raw, DWORD rawBytes);

    // Companion channel.
    HRESULT OpenCompanionChannel(HWND window, UINT message);
    HRESULT CloseCompanionChannel();
    // Writes the hold flag of every table entry that names the device; false without a table.
    bool MarkDevice(bool hold, const wchar_t* deviceName);
    bool CompanionChannelOpen() const { return channelOpen_; }
    HWND CompanionWindow() const { return companionWindow_; }
    HANDLE CompanionThread() const { return workerThread_; }

    SourceCamera* CurrentCamera() const { return camera_.get(); }
    const wchar_t* OpenedDeviceName() const { return openedDeviceName_; }
    const std::vector<ListedDevice>& Devices() const { return devices_; }
    const std::vector<int>& Matches() const { return matches_; }

    // Module unload: everything goes, unless the process is ending, when the objects of
    // other modules may already be gone and nothing is touched.
    void ReleaseAll(bool processEnding);

private:
    void DestroyCamera();

    std::unique_ptr<SourceCamera> camera_;
    HMODULE stillImageModule_ = nullptr;  // "sti.dll", loaded for the connection
    ComPtr<IStillImageW> stillImage_;
    ComPtr<IStiDevice> stillDevice_;
    void* deviceInfo_ = nullptr;  // from GetDeviceInfo, freed with LocalFree
    StillImageLaunch launch_ = StillImageLaunch::None;

    std::vector<ListedDevice> devices_;
    std::vector<int> matches_;
    wchar_t openedDeviceName_[kOpenedDeviceNameChars] = {};

    bool channelOpen_ = false;
    HANDLE stopEvent_ = nullptr;
    HANDLE workerThread_ = nullptr;
    HWND companionWindow_ = nullptr;
};
