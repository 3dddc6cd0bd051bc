// The one process-wide record of OrvantaCam's state and settings.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <atomic>
#include <memory>

#include "media/com_ptr.h"

class Mpeg2CaptureBuilder;
class CrossbarRouter;

// The still grabber's callback object, alive for the whole run.
ISampleGrabberCB* StillCallbackObject();

constexpr UINT WM_GRAPHNOTIFY = WM_USER + 1;

// AM_KSCATEGORY_CAPTURE: the interface class of capture-device arrival and removal.
extern const GUID kCaptureInterfaceClass;

constexpr int kMaxDevices = 10;
constexpr int kOptionKinds = 12;
constexpr int kMaxStillFormats = 16;
constexpr int kPathSize = 260;
constexpr int kDeviceNameSize = 1024;
constexpr int kFriendlyNameChars = 120;

using RegisterDeviceNotificationAFn = HDEVNOTIFY(WINAPI*)(HANDLE, LPVOID, DWORD);
using UnregisterDeviceNotificationFn = BOOL(WINAPI*)(HDEVNOTIFY);

struct DeviceNotificationRegistration {
    HDEVNOTIFY Handle = nullptr;
    RegisterDeviceNotificationAFn Register = nullptr;
    UnregisterDeviceNotificationFn Unregister = nullptr;
};

// A window handle that another thread reads too; it copies and compares as the handle.
class SharedWindowHandle {
public:
    SharedWindowHandle() = default;
    SharedWindowHandle(const SharedWindowHandle& other) : handle_(other.load()) {}
    SharedWindowHandle& operator=(const SharedWindowHandle& other) {
        handle_.store(other.load());
        return *this;
    }
    SharedWindowHandle& operator=(HWND window) {
        handle_.store(window);
        return *this;
    }
    operator HWND() const { return handle_.load(); }
    HWND load() const { return handle_.load(); }

private:
    std::atomic<HWND> handle_{nullptr};
};

// Indices into OptionEntryPos, one per kind of property-page entry.
enum OptionEntryKind {
    OptionVideoFormat,
    OptionVideoSource,
    OptionVideoDisplay,
    OptionVideoCaptureFilter,
    OptionVideoCrossbar,
    OptionTvTuner,
    OptionAudioCaptureFilter,
    OptionSecondCrossbar,
    OptionTvAudio,
    OptionVideoCapturePin,
    OptionVideoPreviewPin,
    OptionAudioCapturePin,
};

struct AppState {
    // Made and ended where the builder and the crossbar are complete types.
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Windows and handles
    HINSTANCE AppInstance = nullptr;
    HWND MainWindow = nullptr;
    HWND StatusWindow = nullptr;
    HACCEL Accelerators = nullptr;
    DeviceNotificationRegistration DeviceNotification;

    // Settings
    char ImgFilePath[kPathSize] = {};
    int CaptureAudio = 0;        // what this session records: off while the chosen microphone is missing
    int CaptureAudioChoice = 0;  // the user's setting, saved; a device missing for one session keeps it
    int CaptureCC = 0;
    int WantPreview = 0;
    int MasterStream = 0;
    int UseFrameRate = 0;
    double FrameRate = 0.0;
    int UseTimeLimit = 0;
    unsigned TimeLimit = 0;

    // Graph and mode flags
    int Capturing = 0;
    int Previewing = 0;
    int HaveCaptureGraph = 0;
    int HavePreviewGraph = 0;
    int Mpeg2Mode = 0;
    int PlainVideoFormat = 0;
    int CcAvailable = 0;
    int RecordingArmed = 0;
    int FileSizeLimitReached = 0;
    unsigned CaptureFileSizeMB = 0;  // set aside in the file-size dialog; 0 until it is confirmed
    int DevicesMenuFresh = 0;
    int AudioFilterFailureShown = 0;  // "Cannot create audio capture filter" is said once a session

    // Devices
    ComPtr<IMoniker> VideoDeviceMonikers[kMaxDevices];
    ComPtr<IMoniker> AudioDeviceMonikers[kMaxDevices];
    int VideoDeviceCount = 0;
    ComPtr<IMoniker> CurrentVideoDevice;
    ComPtr<IMoniker> CurrentAudioDevice;
    WCHAR DeviceFriendlyName[kFriendlyNameChars] = {};

    // Graph objects
    std::unique_ptr<Mpeg2CaptureBuilder> CaptureBuilder;
    ComPtr<IGraphBuilder> FilterGraph;
    ComPtr<IBaseFilter> VideoCaptureFilter;
    ComPtr<IBaseFilter> AudioCaptureFilter;
    ComPtr<IAMStreamConfig> VideoStreamConfig;
    ComPtr<IAMStreamConfig> AudioStreamConfig;
    ComPtr<IAMVideoCompression> VideoCompression;
    ComPtr<IAMVfwCaptureDialogs> VfwDialogs;
    ComPtr<IAMDroppedFrames> DroppedFrames;
    ComPtr<IVideoWindow> VideoWindow;
    ComPtr<IMediaEventEx> MediaEvents;
    ComPtr<IBaseFilter> MuxFilter;
    ComPtr<IFileSinkFilter> FileSink;
    ComPtr<IConfigAviMux> AviMuxConfig;
    ComPtr<IBaseFilter> CompressorFilter;
    IBaseFilter* SmartTeeFilter = nullptr;  // not owned: the graph holds it
    ComPtr<IBaseFilter> StillGrabberFilter;
    ComPtr<IBaseFilter> StillNullRenderer;
    ComPtr<ISampleGrabber> StillSampleGrabber;
    std::unique_ptr<CrossbarRouter> Crossbar;

    // Options menu bookkeeping
    int OptionEntryPos[kOptionKinds] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    HMENU VideoInputMenu = nullptr;
    int VideoInputMenuPos = 0;
    int VideoInputCount = 0;

    // Recording statistics
    DWORD CaptureStartTime = 0;
    DWORD CaptureStopTime = 0;
    LONG DroppedBase = 0;
    LONG NotDroppedBase = 0;
    LONG LastFrameCount = 0;

    // Files
    char CaptureFileName[kPathSize] = {};

    // Still images
    int CapEnable = 0;
    int AutosaveImages = 0;
    int AutosaveCounter = 0;
    int ImageFileType = 0;
    SharedWindowHandle StillWindow;  // read by the streaming thread too
    VIDEOINFOHEADER StillFormatTable[kMaxStillFormats] = {};  // copies of the still pin's format blocks
    int StillFormatCount = 0;
    int StillFormatIndex = 0;
    UINT CheckedStillEntry = 0;
    LONG StillWidth = 0;
    LONG StillHeight = 0;
    int HasStillPin = 0;
    int StillGrabberInserted = 0;
    volatile LONG StillFrameReady = 0;  // frames accepted by the callback, counted up
    ISampleGrabberCB* StillGrabberCallback = StillCallbackObject();  // lives for the whole run
};

extern AppState App;
