/*
 * Builds the filter graph for the chosen camera and microphone and keeps the interfaces found on
 * them in App. SetUpCaptureFilters goes in a fixed order: builder, camera filter, graph, camera
 * interfaces, format, crossbar, sound, captions, since later stages read what earlier ones stored
 * in App. A failure that rules out capturing goes through FailSetUp, which drops the half-built
 * set so that a later call starts afresh. A missing optional part only switches its feature off or
 * shows a message. The format stage also decides whether the sound stage runs.
 */
#include "app/graph/capture_filters.h"

#include <cstdlib>
#include <new>

#include "app/graph/capture_builder.h"
#include "app/graph/crossbar_router.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/window_fit.h"
#include "media/device_enumeration.h"
#include "media/frame_layout.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "media/pins.h"

namespace {

unsigned long Code(HRESULT hr) { return static_cast<unsigned long>(hr); }

// Shared exit for fatal failures once the builder exists. The builder and graph go too, so the
// next SetUpCaptureFilters creates both again.
BOOL FailSetUp() {
    ReleaseCaptureFilters();
    return FALSE;
}

template <typename T>
HRESULT FindOnCapturePin(ComPtr<T>& out) {
    return App.CaptureBuilder->FindOnVideoPin(PIN_CATEGORY_CAPTURE, App.VideoCaptureFilter.Get(), out);
}

// Gives a view into mt's own format block, valid only while mt lives. Null means another format
// type, no block, or one too short to hold the header.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt) {
    if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

// Heights compare without sign, because a negative biHeight only marks top-down rows: 640x-480
// matches 640x480.
bool SameSize(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    return a.biWidth == b.biWidth && std::labs(a.biHeight) == std::labs(b.biHeight);
}

// The camera keeps its own kind of frames for the chosen size (the preview converts what no
// renderer takes); a camera that refuses every one is said once.
void ApplyCaptureFormat() {
    // A record of major type GUID_NULL is a format that is no plain video; no record is none.
    AM_MEDIA_TYPE* record = nullptr;
    const bool handed = App.VideoStreamConfig && App.VideoStreamConfig->GetFormat(&record) == S_OK && record;
    const MediaType type = MediaType::Adopt(record);
    if (!handed) return;
    if (const VIDEOINFOHEADER* vih = VideoInfoOf(type.Get())) {
        const BITMAPINFOHEADER bih = vih->bmiHeader;
        // Only E_FAIL, where the camera offered matching formats and refused them all, deserves a
        // message. S_FALSE leaves the camera's own format in force.
        if (KeepSubtypeForSize(App.VideoStreamConfig.Get(), type.Get()) == E_FAIL) {
            ShowErrorMessage("The camera takes none of its formats of %ldx%ld", static_cast<long>(bih.biWidth),
                             static_cast<long>(std::labs(bih.biHeight)));
        }
        // The size read beforehand still holds here, as KeepSubtypeForSize sets only formats of
        // that same width and height.
        ResizeToVideo(bih.biWidth, std::labs(bih.biHeight));
    }
    if (!IsEqualGUID(type.Get().majortype, MEDIATYPE_Video)) {
        // Interleaved devices carry their audio in the video stream.
        App.PlainVideoFormat = 0;
        // The choice is cleared as well as the current setting, because SetUpAudioFilter would
        // otherwise copy it back into CaptureAudio at a later set-up.
        App.CaptureAudio = App.CaptureAudioChoice = 0;
    }
}

// Searches routes from the first analog video input pin of the camera filter and ignores later
// ones. VideoInputCount stays 0 when there is no such pin or the search fails.
void DetectCrossbar() {
    App.Crossbar.reset();
    App.VideoInputCount = 0;  // no count may outlive the crossbar it came from
    std::vector<ComPtr<IPin>> pins;
    if (FAILED(ListPins(App.VideoCaptureFilter.Get(), pins))) return;
    for (const ComPtr<IPin>& pin : pins) {
        if (!PinHasDirection(pin.Get(), PINDIR_INPUT)) continue;
        GUID category = GUID_NULL;
        if (FAILED(GetPinCategory(pin.Get(), &category)) || !IsEqualGUID(category, PIN_CATEGORY_ANALOGVIDEOIN)) {
            continue;
        }
        HRESULT hr = E_FAIL;
        App.Crossbar.reset(new CrossbarRouter(pin.Get(), &hr));
        if (FAILED(hr)) return;
        LONG count = 0;
        App.Crossbar->RouteCount(&count);
        App.VideoInputCount = count;
        return;
    }
}

// Returns FALSE only for the fatal failure of adding the filter to the graph.
BOOL SetUpAudioFilter() {
    if (!App.CurrentAudioDevice) {
        App.CaptureAudio = App.CaptureAudioChoice = 0;
        return TRUE;
    }
    if (FAILED(BindToFilter(App.CurrentAudioDevice.Get(), App.AudioCaptureFilter)) || !App.AudioCaptureFilter) {
        // A microphone unplugged for now: this session records without sound, the user's
        // choice stays for when it is back.
        App.AudioCaptureFilter = nullptr;
        App.CaptureAudio = 0;
        // The flag keeps a missing microphone from raising the same message at every set-up;
        // nothing in this function clears it.
        if (!App.AudioFilterFailureShown) {
            App.AudioFilterFailureShown = 1;
            ShowErrorMessage("Cannot create audio capture filter");
        }
        return TRUE;
    }
    // Restores the user's choice, which an earlier session with the microphone missing may have
    // left overridden by 0.
    App.CaptureAudio = App.CaptureAudioChoice;
    wchar_t name[kFriendlyNameChars] = {};
    ReadFriendlyName(App.CurrentAudioDevice.Get(), name, kFriendlyNameChars);
    HRESULT hr = App.FilterGraph->AddFilter(App.AudioCaptureFilter.Get(), name);
    if (hr != S_OK) {
        ShowErrorMessage("Error %lx: Cannot add audio capture filter to filtergraph", Code(hr));
        return FALSE;
    }
    if (App.CaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, App.AudioCaptureFilter.Get(),
                                          App.AudioStreamConfig) != S_OK) {
        ShowErrorMessage("Cannot find ACapture:IAMStreamConfig");
    }
    return TRUE;
}

// Tries a VBI pin first, then a closed caption pin, taking the first match whether connected or
// not. CcAvailable is only ever raised here, so it relies on SetUpCaptureFilters having zeroed it.
void DetectClosedCaptions() {
    ComPtr<IPin> pin;
    HRESULT hr = App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr,
                                             FALSE, 0, pin.Put());
    if (hr != S_OK) {
        hr = App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, FALSE,
                                         0, pin.Put());
    }
    if (hr == S_OK && pin) {
        App.CcAvailable = 1;
    } else {
        App.CaptureCC = 0;
    }
}

}  // namespace

// The preference order is the outer loop and the camera's own list the inner one, so a YUY2 offer
// listed first still loses to an RGB24 offer listed last.
HRESULT KeepSubtypeForSize(IAMStreamConfig* config, const AM_MEDIA_TYPE& current) {
    const VIDEOINFOHEADER* now = VideoInfoOf(current);
    int count = 0, capsSize = 0;
    // A capability record smaller than this structure would leave the frame interval limits read
    // below unfilled.
    if (!now || FAILED(config->GetNumberOfCapabilities(&count, &capsSize)) ||
        capsSize < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
        return S_FALSE;
    }
    bool offered = false;
    for (const GUID* subtype : kPreferredSubtypes) {
        for (int i = 0; i < count; ++i) {
            MediaType type;
            VIDEO_STREAM_CONFIG_CAPS caps{};
            if (config->GetStreamCaps(i, type.Put(), reinterpret_cast<BYTE*>(&caps)) != S_OK) continue;
            // The cast allows the frame interval to be written into this offer's own block, which
            // is the one handed to SetFormat.
            VIDEOINFOHEADER* offer = const_cast<VIDEOINFOHEADER*>(VideoInfoOf(type.Get()));
            if (!offer || !IsEqualGUID(type.Get().subtype, *subtype) || !SameSize(offer->bmiHeader, now->bmiHeader))
                continue;
            offered = true;
            // Intervals are in units of 100 ns, so a larger value is a slower rate. A current
            // 333333 (30 fps) is kept by an offer spanning 166666 to 666666, while one starting at
            // 400000 keeps its own default interval.
            if (now->AvgTimePerFrame >= caps.MinFrameInterval && now->AvgTimePerFrame <= caps.MaxFrameInterval)
                offer->AvgTimePerFrame = now->AvgTimePerFrame;
            // A refusal is not final: the search goes on with further offers of this subtype, then
            // with the next subtype.
            if (config->SetFormat(&type.Get()) == S_OK) return S_OK;
        }
    }
    return offered ? E_FAIL : S_FALSE;
}

// Returns TRUE once the camera is in the graph, even if its stream configuration, crossbar,
// captions or microphone are missing. FALSE leaves no builder, graph or capture filter in App.
BOOL SetUpCaptureFilters() {
    App.CcAvailable = 0;
    if (!App.CaptureBuilder) {
        App.CaptureBuilder.reset(new (std::nothrow) Mpeg2CaptureBuilder());
        if (!App.CaptureBuilder) {
            ShowErrorMessage("Cannot instantiate graph builder");
            return FALSE;
        }
    }

    App.VideoCaptureFilter = nullptr;
    if (!App.CurrentVideoDevice) {
        ShowErrorMessage("Error %x: Cannot create video capture filter", 0u);
        return FailSetUp();
    }
    App.DeviceFriendlyName[0] = L'\0';
    ReadFriendlyName(App.CurrentVideoDevice.Get(), App.DeviceFriendlyName, kFriendlyNameChars);

    HRESULT hr = BindToFilter(App.CurrentVideoDevice.Get(), App.VideoCaptureFilter);
    // The filter pointer decides, not the result code, which only serves the message.
    if (!App.VideoCaptureFilter) {
        ShowErrorMessage("Error %lx: Cannot create video capture filter", Code(hr));
        return FailSetUp();
    }

    if (!App.FilterGraph && FAILED(CreateObject(CLSID_FilterGraph, App.FilterGraph))) {
        ShowErrorMessage("Cannot instantiate filtergraph");
        return FailSetUp();
    }
    // The builder must hold the graph before the interface and pin searches below, which all go
    // through it.
    if (App.CaptureBuilder->SetFiltergraph(App.FilterGraph.Get()) != S_OK) {
        ShowErrorMessage("Cannot give graph to builder");
        return FailSetUp();
    }
    hr = App.FilterGraph->AddFilter(App.VideoCaptureFilter.Get(), App.DeviceFriendlyName);
    if (hr != S_OK) {
        ShowErrorMessage("Error %lx: Cannot add vidcap to filtergraph", Code(hr));
        return FailSetUp();
    }

    // The result is ignored because compression control is optional; FindOnVideoPin leaves the
    // pointer null when it finds none.
    FindOnCapturePin(App.VideoCompression);
    hr = FindOnCapturePin(App.VideoStreamConfig);
    // Not fatal: ApplyCaptureFormat checks for the missing interface, and the camera then runs in
    // the format it already has.
    if (hr != S_OK) {
        ShowErrorMessage("Error %lx: Cannot find VCapture:IAMStreamConfig", Code(hr));
    }

    // Set before the call because ApplyCaptureFormat only ever clears it, and leaves it alone when
    // no format can be read.
    App.PlainVideoFormat = 1;
    ApplyCaptureFormat();

    if (App.CaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, App.VideoCaptureFilter.Get(),
                                          App.VfwDialogs) != S_OK) {
        App.VfwDialogs = nullptr;
    }

    DetectCrossbar();

    if (App.PlainVideoFormat && !SetUpAudioFilter()) return FailSetUp();

    DetectClosedCaptions();
    return TRUE;
}

// Lets go of the graph, builder, filters and interfaces but leaves the current device choices
// alone, so SetUpCaptureFilters can follow directly. It may also be called on a partly filled or
// empty set, since clearing a null pointer does nothing.
void ReleaseCaptureFilters() {
    App.FilterGraph = nullptr;
    App.CaptureBuilder.reset();
    App.VideoCaptureFilter = nullptr;
    App.AudioCaptureFilter = nullptr;
    App.AudioStreamConfig = nullptr;
    App.VideoStreamConfig = nullptr;
    App.VideoCompression = nullptr;
    App.VfwDialogs = nullptr;
    App.StillNullRenderer = nullptr;
    App.StillGrabberFilter = nullptr;
    App.StillSampleGrabber = nullptr;
    App.CompressorFilter = nullptr;
    App.Crossbar.reset();
}
