// The simulated USB PC camera: a capture pin (and optionally a preview pin) with a
// moving test picture, a still pin triggered through IAMVideoControl, its kernel
// streaming object, property pages and the driver's private control interface.
#include "simcam/camera_filter.h"

#include "simcam/analog_chain.h"
#include "simcam/camera_formats.h"
#include "simcam/camera_frames.h"
#include "simcam/device_config.h"
#include "simcam/frame_stamp.h"
#include "simcam/program_stream.h"
#include "simcam/vfw_dialogs.h"
#include "simcam/guids.h"
#include "simcam/property_pages.h"
#include "simcam/raw_still.h"
#include "simcam/source_filter.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct Resolution { int Width, Height; };
// 640x480 is the default but deliberately not the first entry.
const Resolution kCaptureModes[] = {{320, 240}, {640, 480}, {1280, 1024}, {1600, 1200}};
// The still pin lists the large sizes first.
const Resolution kStillModes[] = {{1600, 1200}, {1280, 1024}, {640, 480}, {320, 240}};
// A webcam of another maker also offers 1280x720, in the same order.
const Resolution kWebcamCaptureModes[] = {{320, 240}, {640, 480}, {1280, 720}, {1280, 1024}, {1600, 1200}};
const Resolution kWebcamStillModes[] = {{1600, 1200}, {1280, 1024}, {1280, 720}, {640, 480}, {320, 240}};
// DirectShow times count 100 ns units: 333333 is 33.3 ms, about 30 frames a second.
constexpr REFERENCE_TIME kFrameInterval30 = 333333;

// Every size in each format, format by format; the default is 640x480 in the first format.
MediaTypeTable VideoTable(const std::vector<simcam::VideoFormat>& formats, bool still, size_t* defaultType) {
    const bool rgbOnly = formats.size() == 1 && formats[0] == simcam::VideoFormat::Rgb24;
    const Resolution* modes = rgbOnly ? (still ? kStillModes : kCaptureModes)
                                      : (still ? kWebcamStillModes : kWebcamCaptureModes);
    const size_t count = rgbOnly ? std::size(kCaptureModes) : std::size(kWebcamCaptureModes);
    MediaTypeTable table;
    for (simcam::VideoFormat format : formats)
        for (size_t i = 0; i < count; ++i) {
            if (table.size() < count && modes[i].Width == 640 && modes[i].Height == 480) *defaultType = table.size();
            table.push_back(simcam::MakeVideoType(format, modes[i].Width, modes[i].Height, kFrameInterval30));
        }
    return table;
}

// A type without a video or wave format block.
MediaType PlainType(const GUID& major, const GUID& subtype, long sampleSize) {
    AM_MEDIA_TYPE mt;
    // Zeroing also leaves cbFormat at 0 and pbFormat null, which is what FORMAT_None calls for.
    ZeroMemory(&mt, sizeof mt);
    mt.majortype = major;
    mt.subtype = subtype;
    mt.formattype = FORMAT_None;
    // A sampleSize of 0 declares samples of varying size, as the program stream pin does. A
    // positive one fixes the size, and DataPin later reads it back from lSampleSize.
    mt.bFixedSizeSamples = sampleSize > 0;
    mt.lSampleSize = sampleSize > 0 ? sampleSize : 0;
    return MediaType(mt);
}

// Interleaved audio and video as a DV camcorder delivers it (NTSC frames).
constexpr long kDvFrameBytes = 120000;
// 29.97 frames a second: 10,000,000 * 1001 / 30000 gives 333,666.7, rounded up.
constexpr REFERENCE_TIME kDvFrameInterval = 333667;
MediaType DvType() {
    DVINFO dv;
    ZeroMemory(&dv, sizeof dv);
    dv.dwDVAAuxSrc = 0xD1C03F3F;  // 48 kHz, 2 channels, NTSC
    dv.dwDVAAuxCtl = 0xFFA0CF3F;
    dv.dwDVVAuxSrc = 0xFF80FFFF;
    dv.dwDVVAuxCtl = 0xFFFFC83F;
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof mt);
    mt.majortype = MEDIATYPE_Interleaved;
    mt.subtype = MEDIASUBTYPE_dvsd;
    mt.formattype = FORMAT_DvInfo;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = kDvFrameBytes;
    mt.cbFormat = sizeof dv;
    mt.pbFormat = reinterpret_cast<BYTE*>(&dv);
    return MediaType(mt);  // copies the format block
}

// A Win32 error wrapped as an HRESULT, 0x8007001F. Pause and Run return it to play a dead device.
const HRESULT kDeviceNotFunctioning = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);

// 34560 bytes, at one byte a sample.
constexpr long kVbiSampleBytes = 2 * 12 * 1440;  // two fields of 12 lines, 1440 samples a line
constexpr long kCcSampleBytes = 2;               // one byte pair a frame

class CameraFilter : public SourceFilter,
                     public IAMVideoControl,
                     public IAMVfwCaptureDialogs,
                     public ISpecifyPropertyPages,
                     public IKsObjectHandle,
                     public ICameraDriverControl,
                     public CameraPictureControl {
public:
    // The event is created unsignalled and nothing in this class signals it. It exists so that
    // KsGetObjectHandle has a real kernel handle to give out.
    CameraFilter() : SourceFilter(CLSID_SimCamCamera) {
        ksHandle_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~CameraFilter() override {
        if (ksHandle_) CloseHandle(ksHandle_);
    }

    // The empty id stands for a bare creation, so kBindFails does not apply here and the filter
    // has pins before a moniker names a device.
    HRESULT Init() { return LoadDevice(std::wstring()); }

    // IUnknown, through the base
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return SourceFilter::QueryInterface(riid, out); }
    // Several bases bring their own IUnknown methods. Forwarding them here keeps one reference
    // count, whichever interface the caller holds.
    STDMETHODIMP_(ULONG) AddRef() override { return SourceFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return SourceFilter::Release(); }

    // A camera that stopped answering refuses to start streaming.
    STDMETHODIMP Pause() override {
        // The test on the stopped state limits the failure to starting up; a pause from the
        // running state still reaches the base class.
        if ((config_.Flags & simcam::kPauseFails) && State() == State_Stopped) return kDeviceNotFunctioning;
        return SourceFilter::Pause();
    }
    STDMETHODIMP Run(REFERENCE_TIME start) override {
        // kRunFails alone lets the graph pause and then refuses to run. kPauseFails is tested as
        // well, so that a direct Run cannot get round the refusal in Pause.
        if (config_.Flags & (simcam::kRunFails | simcam::kPauseFails)) return kDeviceNotFunctioning;
        return SourceFilter::Run(start);
    }

    // IAMVideoControl
    STDMETHODIMP GetCaps(IPin* pin, long* flags) override {
        if (!pin || !flags) return E_POINTER;
        StreamPin* p = PinFromInterface(pin);
        if (!p) return E_INVALIDARG;
        *flags = p->Spec().Triggered ? (VideoControlFlag_Trigger | VideoControlFlag_ExternalTriggerEnable) : 0;
        return S_OK;
    }
    // Nothing is stored: the trigger bit fires one still at once, and other bits on a triggered
    // pin are accepted without effect. GetMode therefore reports the same flags before and after.
    // A pin without a trigger takes mode 0 and refuses the rest.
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
        // A paused graph also gets this error, since the actual rate has a meaning only while
        // frames flow.
        if (State() != State_Running) return VFW_E_NOT_RUNNING;
        *interval = p->CurrentInterval();
        return S_OK;
    }
    // The answer is the same for each format index and picture size, because the video types are
    // all built with this interval.
    STDMETHODIMP GetMaxAvailableFrameRate(IPin* pin, long, SIZE, LONGLONG* interval) override {
        if (!interval) return E_POINTER;
        if (!PinFromInterface(pin)) return E_INVALIDARG;
        *interval = kFrameInterval30;
        return S_OK;
    }
    // A caller may pass null for rates to learn the count alone. Otherwise the array comes from
    // CoTaskMemAlloc and the caller must free it with CoTaskMemFree.
    STDMETHODIMP GetFrameRateList(IPin* pin, long, SIZE, long* count, LONGLONG** rates) override {
        if (!count) return E_POINTER;
        if (!PinFromInterface(pin)) return E_INVALIDARG;
        // 30, 15, 10 and 5 frames a second in 100 ns units. The count reported below must match
        // the length of this list.
        static const LONGLONG kRates[] = {333333, 666666, 1000000, 2000000};
        *count = 4;
        if (rates) {
            *rates = static_cast<LONGLONG*>(CoTaskMemAlloc(sizeof kRates));
            if (!*rates) return E_OUTOFMEMORY;
            memcpy(*rates, kRates, sizeof kRates);
        }
        return S_OK;
    }

    // IAMVfwCaptureDialogs
    STDMETHODIMP HasDialog(int dialog) override {
        return dialog == VfwCaptureDialog_Format || dialog == VfwCaptureDialog_Source ||
                       dialog == VfwCaptureDialog_Display
                   ? S_OK
                   : S_FALSE;
    }
    STDMETHODIMP ShowDialog(int dialog, HWND owner) override {
        // HasDialog answers S_FALSE for an unknown dialog, and that is a success code, so the
        // comparison must be with S_OK and not through SUCCEEDED.
        if (HasDialog(dialog) != S_OK) return E_INVALIDARG;
        // The format changes the connection, which a running graph cannot take.
        if (dialog == VfwCaptureDialog_Format && State() != State_Stopped) return VFW_E_NOT_STOPPED;
        // Stays null when the device has no capture pin, and the dialog code is then handed a null
        // Capture. The pointer is held here until ShowVfwDialog returns.
        ComPtr<IAMStreamConfig> capture;
        if (StreamPin* pin = PinByCategory(PIN_CATEGORY_CAPTURE)) pin->QueryInterface(IID_IAMStreamConfig, capture.PutVoid());
        simcam::VfwDialogTarget target;
        target.Capture = capture.Get();
        target.Picture = this;
        target.DeviceId = config_.Id;
        return simcam::ShowVfwDialog(dialog, owner, target);
    }
    STDMETHODIMP SendDriverMessage(int, int, long, long) override { return E_NOTIMPL; }

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override { return ListPropertyPages(CLSID_SimCamCameraPage, pages); }

    // IKsObject
    STDMETHODIMP_(HANDLE) KsGetObjectHandle() override { return ksHandle_; }

    // ICameraDriverControl: entries the program does not use are refused.
    STDMETHODIMP Entry1(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Entry2(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Entry3(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Entry4(ULONG, ULONG, ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    // Operation 8 with a first argument of 1 writes the raw still file. The other three arguments
    // are ignored, and a different pair is refused.
    STDMETHODIMP Command(ULONG op, ULONG a, ULONG, ULONG, ULONG) override {
        if (op != 8 || a != 1) return E_INVALIDARG;
        return WriteRawStill();
    }

    // CameraPictureControl
    int Brightness() const override { return brightness_; }
    // Clamps to -100..100: 150 is stored as 100 and -300 as -100.
    void SetBrightness(int value) override { brightness_ = value < -100 ? -100 : value > 100 ? 100 : value; }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid == IID_IAMVideoControl) *out = static_cast<IAMVideoControl*>(this);
        else if (riid == IID_IAMVfwCaptureDialogs && (config_.Flags & simcam::kVfwDialogs))
            *out = static_cast<IAMVfwCaptureDialogs*>(this);
        else if (riid == IID_ISpecifyPropertyPages) *out = static_cast<ISpecifyPropertyPages*>(this);
        else if (riid == IID_KsObject) *out = static_cast<IKsObjectHandle*>(this);
        else if (riid == IID_CameraDriverControl && !(config_.Flags & simcam::kNoDriverInterface)) *out = static_cast<ICameraDriverControl*>(this);
        else if (riid == IID_CameraPictureControl) *out = static_cast<CameraPictureControl*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // Rebuilds the pin set for the given device id. The lookup and the bind failure come before
    // ClearPins, so a refused device leaves the previous pins and configuration as they were.
    HRESULT LoadDevice(const std::wstring& id) override {
        const simcam::DeviceConfig config = simcam::FindDeviceConfig(id, simcam::DeviceKind::Camera);
        // Only a device bound through its moniker fails; a bare creation must not.
        if (!id.empty() && (config.Flags & simcam::kBindFails)) return E_FAIL;
        ClearPins();
        // Must be set before the pins are built, because VideoPin reads ClockPercent from config_.
        config_ = config;
        // The old analog pin belonged to the list just cleared, so the pointer must not survive
        // it.
        analogIn_ = nullptr;
        // The DV pin takes the place of the RGB capture pin, while the optional pins below are
        // added in both cases.
        if (config.Flags & simcam::kInterleaved) {
            AddPin(InterleavedPin());
        } else {
            PinSpec capture = VideoPin(L"Capture", PIN_CATEGORY_CAPTURE, false);
            if (config.Flags & simcam::kMediumPin) capture.MediumSet = kSimCamMediumSet;
            capture.RefusesConnections = (config.Flags & simcam::kCaptureRefused) != 0;
            AddPin(std::move(capture));
        }
        if (config.Flags & simcam::kPreviewPin) {
            PinSpec preview = VideoPin(L"Preview", PIN_CATEGORY_PREVIEW, false);
            preview.RefusesConnections = (config.Flags & simcam::kPreviewRefused) != 0;
            AddPin(std::move(preview));
        }
        // This flag works the other way round from its neighbours: a device has a still pin unless
        // the flag is set.
        if (!(config.Flags & simcam::kNoStillPin)) AddPin(VideoPin(L"Still", PIN_CATEGORY_STILL, true));
        if (config.Flags & simcam::kVbiPin) AddPin(DataPin(L"VBI", PIN_CATEGORY_VBI, PlainType(MEDIATYPE_VBI, kSubtypeVbiRaw8, kVbiSampleBytes)));
        if (config.Flags & simcam::kCcPin)
            AddPin(DataPin(L"CC", PIN_CATEGORY_CC,
                           PlainType(MEDIATYPE_AUXLine21Data, MEDIASUBTYPE_Line21_BytePair, kCcSampleBytes)));
        // The MPEG-2 and audio pins carry PIN_CATEGORY_CAPTURE like the video pin, so the category
        // alone does not tell them apart. They are added after the video pin.
        if (config.Flags & simcam::kMpeg2Pin) AddPin(ProgramStreamPin());
        if (config.Flags & simcam::kAudioPin) AddPin(AudioPin());
        if (config.Flags & simcam::kAnalogInput)
            analogIn_ = AddAnalogInput(L"Analog Video In", PIN_CATEGORY_ANALOGVIDEOIN, MakeAnalogVideo());
        return S_OK;
    }

    // A camera with an analog input brings its crossbars (and tuner) into the graph it joins.
    void OnJoinGraph(IFilterGraph* graph) override {
        if (!analogIn_) return;
        // A null graph means the filter is leaving. Assigning an empty chain lets go of what the
        // old one held, and it makes the test below build a new chain on the next join.
        if (!graph) {
            chain_ = simcam::AnalogChain();
            return;
        }
        // A chain that already has filters is kept, so a repeated join does not put a second set
        // of crossbars into the graph.
        if (chain_.Filters.empty()) chain_ = simcam::BuildAnalogChain(graph, config_, analogIn_);
    }

private:
    PinSpec VideoPin(const wchar_t* name, const GUID& category, bool still) {
        PinSpec spec;
        spec.Name = name;
        spec.Category = category;
        spec.Triggered = still;
        spec.ClockPercent = config_.ClockPercent;
        // The format flags reach the still pin alone with kStillFormatOnly.
        const bool formatted = still || !(config_.Flags & simcam::kStillFormatOnly);
        const std::vector<simcam::VideoFormat> formats =
            formatted ? simcam::VideoFormatsOf(config_.Flags) : std::vector<simcam::VideoFormat>{simcam::VideoFormat::Rgb24};
        spec.Types = VideoTable(formats, still, &spec.DefaultType);
        // Capture and preview pins count their own frames; the still pin shows the latest.
        const bool drivesPicture = !still;
        if (category == PIN_CATEGORY_CAPTURE) spec.PropertyPage = CLSID_SimCamFormatPage;
        auto writer = std::make_shared<simcam::CameraFrameWriter>(config_.Flags);
        spec.Fill = [this, drivesPicture, writer](const AM_MEDIA_TYPE& mt, BYTE* data, long capacity,
                                                  uint64_t sequence) -> long {
            if (drivesPicture) picture_ = static_cast<uint32_t>(sequence);
            const uint32_t frame = drivesPicture ? static_cast<uint32_t>(sequence) : picture_.load();
            return writer->Write(mt, frame, brightness_, sequence, data, capacity);
        };
        return spec;
    }

    PinSpec InterleavedPin() {
        PinSpec spec;
        spec.Name = L"Capture";
        spec.Category = PIN_CATEGORY_CAPTURE;
        spec.Types.push_back(DvType());
        // A DVINFO block holds no frame duration, so the pacing is given here, and the buffer size
        // with it.
        spec.Interval = kDvFrameInterval;
        spec.BufferSize = kDvFrameBytes;
        spec.Fill = [this](const AM_MEDIA_TYPE&, BYTE* data, long capacity, uint64_t sequence) -> long {
            if (capacity < kDvFrameBytes) return 0;
            picture_ = static_cast<uint32_t>(sequence);
            // Clearing has to come before the stamp, or it would wipe the frame number out again.
            memset(data, 0, kDvFrameBytes);
            simcam::WriteFrameStamp(data, kDvFrameBytes, static_cast<uint32_t>(sequence));
            return kDvFrameBytes;
        };
        return spec;
    }

    // VBI and closed-caption pins: paced with the video, stamped when a sample has room.
    PinSpec DataPin(const wchar_t* name, const GUID& category, MediaType type) {
        PinSpec spec;
        spec.Name = name;
        spec.Category = category;
        // Read before the type is moved into the table, since a moved-from type can no longer be
        // relied on for its size.
        const long size = type.Get().lSampleSize;
        spec.Types.push_back(std::move(type));
        spec.Interval = kFrameInterval30;
        spec.BufferSize = size;
        // Holds the size by value and does not touch the filter, so these pins leave picture_
        // alone.
        spec.Fill = [size](const AM_MEDIA_TYPE&, BYTE* data, long capacity, uint64_t sequence) -> long {
            if (capacity < size) return 0;
            memset(data, 0x80, static_cast<size_t>(size));  // odd-parity null bytes
            simcam::WriteFrameStamp(data, static_cast<size_t>(size), static_cast<uint32_t>(sequence));
            return size;
        };
        return spec;
    }

    // Silent 16-bit stereo PCM in 50 ms chunks, from the camera's own microphone.
    PinSpec AudioPin() {
        PinSpec spec;
        spec.Name = L"Audio";
        spec.Category = PIN_CATEGORY_CAPTURE;
        spec.Types.push_back(MakePcm(48000, 16, 2));
        spec.Fill = [](const AM_MEDIA_TYPE& mt, BYTE* data, long capacity, uint64_t) -> long {
            const WAVEFORMATEX* wfx = WaveFormatOf(mt);
            if (!wfx) return 0;
            // One twentieth of a second, rounded down to whole sample blocks. For 48 kHz 16-bit
            // stereo that is 192000 / 20 = 9600 bytes, or 2400 blocks of 4. At 22050 Hz it would
            // be 4410, cut to 4408 so that no block is split.
            const long bytes = static_cast<long>(wfx->nAvgBytesPerSec / 20) / wfx->nBlockAlign * wfx->nBlockAlign;
            if (bytes > capacity) return 0;
            memset(data, 0, static_cast<size_t>(bytes));
            return bytes;
        };
        return spec;
    }

    PinSpec ProgramStreamPin() {
        PinSpec spec;
        spec.Name = L"MPEG-2";
        spec.Category = PIN_CATEGORY_CAPTURE;
        // Size 0 marks the samples as varying in length, so the buffer size has to be stated
        // separately below.
        spec.Types.push_back(PlainType(MEDIATYPE_Stream, kSubtypeMpeg2Program, 0));
        spec.Interval = kFrameInterval30;
        spec.BufferSize = simcam::kProgramStreamPackBytes;
        spec.Fill = [](const AM_MEDIA_TYPE&, BYTE* data, long capacity, uint64_t sequence) -> long {
            return simcam::WriteProgramStreamPack(data, capacity, sequence);
        };
        return spec;
    }

    // The picture in the still format when there is a still pin, else in the capture format.
    HRESULT WriteRawStill() {
        StreamPin* pin = PinByCategory(PIN_CATEGORY_STILL);
        if (!pin) pin = PinByCategory(PIN_CATEGORY_CAPTURE);
        if (!pin) return E_FAIL;
        // A copy held for the rest of the function, because vih points into its format block.
        const MediaType mt = pin->CurrentType();
        const VIDEOINFOHEADER* vih = VideoInfoOf(mt.Get());
        if (!vih) return E_FAIL;
        // No streamed buffer is read: the size, the frame number and the brightness are passed on,
        // so this works without a running graph.
        return WriteRawStillFile(vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), picture_, brightness_);
    }

    HANDLE ksHandle_ = nullptr;
    simcam::DeviceConfig config_;
    AnalogPin* analogIn_ = nullptr;  // owned by the filter's pin list
    simcam::AnalogChain chain_;
    // Atomic, like picture_, so that the Fill functions can read it without a lock while a control
    // call changes it.
    std::atomic<int> brightness_{0};
    std::atomic<uint32_t> picture_{0};  // frame number of the capture pin's latest picture
};

}  // namespace

HRESULT CreateCameraFilter(REFIID riid, void** out) {
    auto* filter = new CameraFilter();
    HRESULT hr = filter->Init();
    if (SUCCEEDED(hr)) hr = filter->QueryInterface(riid, out);
    // Gives up the creation reference. After a successful QueryInterface the caller's reference
    // keeps the filter alive; after a failure this call destroys it.
    filter->Release();
    return hr;
}
