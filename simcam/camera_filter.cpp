// The simulated USB PC camera: a capture pin (and optionally a preview pin) with a
// moving test picture, a still pin triggered through IAMVideoControl, its kernel
// streaming object, property pages and the driver's private control interface.
#include "simcam/camera_filter.h"

#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "simcam/property_pages.h"
#include "simcam/raw_still.h"
#include "simcam/source_filter.h"
#include "simcam/test_picture.h"

#include <atomic>

namespace {

struct Resolution { int Width, Height; };
// 640x480 is the default but deliberately not the first entry.
const Resolution kCaptureModes[] = {{320, 240}, {640, 480}, {1280, 1024}, {1600, 1200}};
const size_t kCaptureDefault = 1;
// The still pin lists the large sizes first.
const Resolution kStillModes[] = {{1600, 1200}, {1280, 1024}, {640, 480}, {320, 240}};
const size_t kStillDefault = 2;
constexpr REFERENCE_TIME kFrameInterval30 = 333333;

MediaTypeTable VideoTable(const Resolution* modes, size_t count) {
    MediaTypeTable table;
    for (size_t i = 0; i < count; ++i) table.push_back(MakeVideoRgb24(modes[i].Width, modes[i].Height, kFrameInterval30));
    return table;
}

class CameraFilter : public SourceFilter,
                     public IAMVideoControl,
                     public ISpecifyPropertyPages,
                     public IKsObjectHandle,
                     public ICameraDriverControl,
                     public CameraPictureControl {
public:
    CameraFilter() : SourceFilter(CLSID_SimCamCamera) {
        ksHandle_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~CameraFilter() override {
        if (ksHandle_) CloseHandle(ksHandle_);
    }

    HRESULT Init() { return LoadDevice(std::wstring()); }

    // IUnknown, through the base
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return SourceFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return SourceFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return SourceFilter::Release(); }

    // IAMVideoControl
    STDMETHODIMP GetCaps(IPin* pin, long* flags) override {
        if (!pin || !flags) return E_POINTER;
        StreamPin* p = PinFromInterface(pin);
        if (!p) return E_INVALIDARG;
        *flags = p->Spec().Triggered ? (VideoControlFlag_Trigger | VideoControlFlag_ExternalTriggerEnable) : 0;
        return S_OK;
    }
    STDMETHODIMP SetMode(IPin* pin, long mode) override {
        StreamPin* p = PinFromInterface(pin);
        if (!p) return E_INVALIDARG;
        if (!p->Spec().Triggered) return mode == 0 ? S_OK : E_INVALIDARG;
        if (mode & VideoControlFlag_Trigger) return p->Trigger();
        return S_OK;
    }
    STDMETHODIMP GetMode(IPin* pin, long* mode) override {
        if (!mode) return E_POINTER;
        StreamPin* p = PinFromInterface(pin);
        if (!p) return E_INVALIDARG;
        *mode = p->Spec().Triggered ? VideoControlFlag_ExternalTriggerEnable : 0;
        return S_OK;
    }
    STDMETHODIMP GetCurrentActualFrameRate(IPin* pin, LONGLONG* interval) override {
        if (!interval) return E_POINTER;
        StreamPin* p = PinFromInterface(pin);
        if (!p) return E_INVALIDARG;
        if (State() != State_Running) return VFW_E_NOT_RUNNING;
        *interval = p->CurrentInterval();
        return S_OK;
    }
    STDMETHODIMP GetMaxAvailableFrameRate(IPin* pin, long, SIZE, LONGLONG* interval) override {
        if (!interval) return E_POINTER;
        if (!PinFromInterface(pin)) return E_INVALIDARG;
        *interval = kFrameInterval30;
        return S_OK;
    }
    STDMETHODIMP GetFrameRateList(IPin* pin, long, SIZE, long* count, LONGLONG** rates) override {
        if (!count) return E_POINTER;
        if (!PinFromInterface(pin)) return E_INVALIDARG;
        static const LONGLONG kRates[] = {333333, 666666, 1000000, 2000000};
        *count = 4;
        if (rates) {
            *rates = static_cast<LONGLONG*>(CoTaskMemAlloc(sizeof kRates));
            if (!*rates) return E_OUTOFMEMORY;
            memcpy(*rates, kRates, sizeof kRates);
        }
        return S_OK;
    }

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override { return ListPropertyPages(CLSID_SimCamCameraPage, pages); }

    // IKsObject
    STDMETHODIMP_(HANDLE) KsGetObjectHandle() override { return ksHandle_; }

    // ICameraDriverControl: entries the program does not use are refused.
    STDMETHODIMP Entry1(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Entry2(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Entry3(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Entry4(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Command(ULONG op, ULONG a, ULONG, ULONG, ULONG) override {
        if (op != 8 || a != 1) return E_INVALIDARG;
        return WriteRawStill();
    }

    // CameraPictureControl
    int Brightness() const override { return brightness_; }
    void SetBrightness(int value) override { brightness_ = value < -100 ? -100 : value > 100 ? 100 : value; }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid == IID_IAMVideoControl) *out = static_cast<IAMVideoControl*>(this);
        else if (riid == IID_ISpecifyPropertyPages) *out = static_cast<ISpecifyPropertyPages*>(this);
        else if (riid == IID_KsObject) *out = static_cast<IKsObjectHandle*>(this);
        else if (riid == IID_CameraDriverControl) *out = static_cast<ICameraDriverControl*>(this);
        else if (riid == IID_CameraPictureControl) *out = static_cast<CameraPictureControl*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    HRESULT LoadDevice(const std::wstring& id) override {
        const simcam::DeviceConfig config = simcam::FindDeviceConfig(id, simcam::DeviceKind::Camera);
        // Only a device bound through its moniker fails; a bare creation must not.
        if (!id.empty() && (config.Flags & simcam::kBindFails)) return E_FAIL;
        ClearPins();
        AddPin(VideoPin(L"Capture", PIN_CATEGORY_CAPTURE, false));
        if (config.Flags & simcam::kPreviewPin) AddPin(VideoPin(L"Preview", PIN_CATEGORY_PREVIEW, false));
        if (!(config.Flags & simcam::kNoStillPin)) AddPin(VideoPin(L"Still", PIN_CATEGORY_STILL, true));
        return S_OK;
    }

private:
    PinSpec VideoPin(const wchar_t* name, const GUID& category, bool still) {
        PinSpec spec;
        spec.Name = name;
        spec.Category = category;
        spec.Triggered = still;
        spec.Types = still ? VideoTable(kStillModes, 4) : VideoTable(kCaptureModes, 4);
        spec.DefaultType = still ? kStillDefault : kCaptureDefault;
        const bool drivesPicture = category == PIN_CATEGORY_CAPTURE;
        if (drivesPicture) spec.PropertyPage = CLSID_SimCamFormatPage;
        spec.Fill = [this, drivesPicture](const AM_MEDIA_TYPE& mt, BYTE* data, long capacity, uint64_t sequence) -> long {
            const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
            if (!vih || capacity < static_cast<long>(vih->bmiHeader.biSizeImage)) return 0;
            if (drivesPicture) picture_ = static_cast<uint32_t>(sequence);
            const uint32_t frame = drivesPicture ? static_cast<uint32_t>(sequence) : picture_.load();
            DrawTestPicture(data, vih->bmiHeader.biSizeImage, vih->bmiHeader.biWidth,
                            std::abs(vih->bmiHeader.biHeight), frame, brightness_);
            return static_cast<long>(vih->bmiHeader.biSizeImage);
        };
        return spec;
    }

    // The picture in the still format when there is a still pin, else in the capture format.
    HRESULT WriteRawStill() {
        StreamPin* pin = PinByCategory(PIN_CATEGORY_STILL);
        if (!pin) pin = PinByCategory(PIN_CATEGORY_CAPTURE);
        if (!pin) return E_FAIL;
        const MediaType mt = pin->CurrentType();
        const VIDEOINFOHEADER* vih = VideoInfoOf(mt.Get());
        if (!vih) return E_FAIL;
        return WriteRawStillFile(vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), picture_, brightness_);
    }

    HANDLE ksHandle_ = nullptr;
    std::atomic<int> brightness_{0};
    std::atomic<uint32_t> picture_{0};  // frame number of the capture pin's latest picture
};

}  // namespace

HRESULT CreateCameraFilter(REFIID riid, void** out) {
    auto* filter = new CameraFilter();
    HRESULT hr = filter->Init();
    if (SUCCEEDED(hr)) hr = filter->QueryInterface(riid, out);
    filter->Release();
    return hr;
}
