// One opened camera of the source and its small media graph: live preview into the
// dialog's preview area, a still branch on the still pin, the device's property pages,
// and still pictures through the camera driver's private control interface.
#pragma once

#include <windows.h>

#include <dshow.h>
#include <qedit.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "imaging/raw_still.h"
#include "media/com_ptr.h"

constexpr size_t kFrameBufferBytes = imaging::kRawStillBufferBytes;  // 1600 x 1200 x 3 and 1024 bytes
constexpr int kMaxStillFormats = 16;

// The kernel-streaming object of a device ({423C13A2-2070-11D0-9EF7-00AA00A216A1}).
struct IKsObjectHandle : public IUnknown {
    virtual HANDLE STDMETHODCALLTYPE KsGetObjectHandle() = 0;
};
extern const IID IID_KsObjectHandle;

// The camera driver's private control interface ({69B8F950-5AC2-11D8-ADAF-00065B37CF9A}).
// Only its fifth own entry (the eighth of the table) is known: with 8, 1, 0, 0, 0 it makes
// the driver write the raw still file.
struct ICameraDriverControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Command(ULONG a, ULONG b, ULONG c, ULONG d, ULONG e) = 0;
};
extern const IID IID_CameraDriverControl;

// The camera's frame callback: fills the frame buffer on the graph's streaming thread.
// The camera owns it, so it does not count references. On the still pin it keeps every
// frame; on the preview path (CopyOnlyWhenAsked) only the one frame asked for, so that the
// live picture costs nothing until a picture is wanted.
class StillFrameCallback final : public ISampleGrabberCB {
public:
    StillFrameCallback();
    ~StillFrameCallback();
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return 0; }
    STDMETHODIMP BufferCB(double sampleTime, BYTE* buffer, long length) override;

    bool HasBuffer() const { return frame_ != nullptr; }
    long LastFrameLength() const { return length_; }
    const BYTE* Frame() const { return frame_.get(); }

    std::atomic<bool> CopyOnlyWhenAsked{false};
    // Asks for the next frame; the number to wait beyond.
    unsigned long AskForFrame();
    // Waits for a frame numbered beyond `after`, letting messages sent to this thread through.
    bool WaitForFrame(unsigned long after, DWORD timeoutMs);
    // Runs use on the last frame while no new one can overwrite it.
    template <typename Use>
    bool UseFrame(Use use) {
        std::lock_guard<std::mutex> lock(mutex_);
        return frame_ && use(frame_.get(), static_cast<size_t>(length_.load()));
    }

private:
    std::unique_ptr<BYTE[]> frame_;
    std::atomic<long> length_{0};
    std::mutex mutex_;
    std::atomic<unsigned long> frames_{0};
    std::atomic<bool> asked_{false};
    HANDLE arrived_ = nullptr;
};

class SourceCamera {
public:
    // Opens the device of this display name: its moniker and kernel-streaming object.
    explicit SourceCamera(const wchar_t* displayName);
    ~SourceCamera();
    SourceCamera(const SourceCamera&) = delete;
    SourceCamera& operator=(const SourceCamera&) = delete;

    bool BuildCameraGraph(HWND window);
    bool StartCameraPreview();
    bool StopCameraPreview();
    void ReleaseCameraGraph();
    void RemoveFiltersBehind(IBaseFilter* filter);
    bool ReadStillFormats();
    bool AddStillBranch();
    // Sets the chosen still format on the still pin, before anything is connected to it.
    bool ApplyStillFormat();

    bool GetStillSizes(BITMAPINFOHEADER (&headers)[kMaxStillFormats], int* count) const;
    bool SelectStillFormat(int index);
    bool ShowSettings();
    bool ShowFormat();
    // Has the driver write the raw still file and reads it into buffer (at most *byteCount
    // bytes; *byteCount becomes the bytes read). Fails when the file is not a usable picture.
    // A camera without the driver interface gives the next frame of its still pin (or, without
    // one, of its preview) in the raw still's layout instead.
    bool TakeStill(BYTE* buffer, DWORD* byteCount);
    // Whether the camera has the driver's private control interface.
    bool HasDriverControl() const;

    bool Valid = false;
    HANDLE KsHandle = nullptr;

    bool StillPinPresent = false;
    bool PreviewRendered = false;
    bool StillBranchBuilt = false;
    bool Running = false;
    bool PreviewShown = false;

    VIDEOINFOHEADER StillFormats[kMaxStillFormats] = {};
    GUID StillSubtypes[kMaxStillFormats] = {};  // the subtype each entry was offered in
    int StillFormatCount = 0;
    int SelectedStillFormat = 0;

    HWND OwnerWindow = nullptr;
    // Cleared when the camera goes at module unload: COM must not be ended inside the
    // loader's notification.
    bool EndComAtDestruction = true;
    // Where the companion's button presses go (recorded when the companion channel opens).
    HWND NotifyWindow = nullptr;
    UINT NotifyMessage = 0;

    StillFrameCallback FrameCallback;

    ComPtr<IBindCtx> BindContext;
    ComPtr<IMoniker> Moniker;
    ComPtr<IKsObjectHandle> KsObject;

    ComPtr<IGraphBuilder> Graph;
    ComPtr<ICaptureGraphBuilder2> Builder;
    ComPtr<IMediaControl> MediaControl;
    ComPtr<IVideoWindow> VideoWindow;
    ComPtr<IBaseFilter> CaptureFilter;
    ComPtr<IBaseFilter> GrabberFilter;
    ComPtr<IBaseFilter> NullRenderer;
    ComPtr<ISampleGrabber> Grabber;

private:
    bool ShowPages(IUnknown* object);
    bool RenderPreview();
    bool TakeDriverStill(BYTE* buffer, DWORD* byteCount);
    bool TakeFrameStill(BYTE* buffer, DWORD* byteCount);
    bool comInitialised_ = false;
    DWORD comThread_ = 0;
};

// The raw still file the driver writes: the Windows folder and "\Temp\qvimg.raw".
// False when the Windows folder does not fit.
bool RawStillPath(wchar_t* path, size_t count);
