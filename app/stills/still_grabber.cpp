#include "app/stills/still_grabber.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/graph/capture_builder.h"
#include "app/graph/graph_steps.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/stills/still_files.h"
#include "app/stills/still_handoff.h"
#include "app/stills/still_window.h"
#include "media/com_ptr.h"
#include "media/frame_layout.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "resources/orvantacam_ids.h"

namespace {

// Both ends of the id range count, hence the 1: ids 10 to 14 would make 5 entries.
constexpr int kListedStillFormats = IDM_STILL_LAST - IDM_STILL_FIRST + 1;

const char* FormatName(imaging::FrameFormat format) {
    switch (format) {
    case imaging::FrameFormat::Bgr24: return "RGB24";
    case imaging::FrameFormat::Bgr32: return "RGB32";
    case imaging::FrameFormat::Yuy2: return "YUY2";
    case imaging::FrameFormat::Uyvy: return "UYVY";
    case imaging::FrameFormat::Nv12: return "NV12";
    case imaging::FrameFormat::I420: return "I420";
    case imaging::FrameFormat::Mjpg: return "MJPG";
    }
    return "unknown";
}

// A refused frame is said once; the next one is said again only after a picture was taken in
// between, so a camera that sends nothing usable shows one box, not one a frame.
std::atomic<bool> RefusalSaid{false};

// Streaming thread.
void SayStillFrameRefused(const StillFrameOutcome& outcome, const StillFrameForm& form, size_t length) {
    if (RefusalSaid.exchange(true)) return;
    const imaging::FrameLayout& layout = form.Layout;
    const char* format = FormatName(layout.Format);
    char why[512];
    if (form.Kind == StillFrameKind::Unreadable) {
        snprintf(why, sizeof why, "The camera sends its still pictures in a format this program cannot read.");
    } else if (outcome.WrongSize) {
        snprintf(why, sizeof why, "The camera sent a %d x %d picture instead of the %ld x %ld still chosen.",
                 layout.Width, layout.Height, static_cast<long>(App.StillWidth), static_cast<long>(App.StillHeight));
    } else if (outcome.Status == imaging::ConvertStatus::TooShort) {
        snprintf(why, sizeof why, "The camera's %d x %d %s picture was incomplete (%lu bytes).", layout.Width,
                 layout.Height, format, static_cast<unsigned long>(length));
    } else if (outcome.Status == imaging::ConvertStatus::Corrupt) {
        snprintf(why, sizeof why, "The camera's %d x %d %s picture was damaged and cannot be decoded.", layout.Width,
                 layout.Height, format);
    } else if (outcome.Status == imaging::ConvertStatus::SizeMismatch) {
        snprintf(why, sizeof why, "The camera's %s picture is not the %d x %d picture its format states.", format,
                 layout.Width, layout.Height);
    } else {
        snprintf(why, sizeof why, "The camera's %d x %d %s pictures cannot be read by this program.", layout.Width,
                 layout.Height, format);
    }
    char text[kErrorMessageSize];
    snprintf(text, sizeof text,
             "The still picture could not be taken.\n%s\nNothing was shown or saved; the next picture is taken as "
             "usual.",
             why);
    HandStillMessageOff(text);
}

// Not reference counted: it lives from start to exit, whoever holds it.
class StillGrabberCallbackObject final : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_ISampleGrabberCB) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and not zero: a holder's last Release frees nothing, as the object is a
    // static in Callback.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }

    // Streaming thread. Never waits for the window thread: that thread may itself be waiting
    // for this one inside IMediaControl::Stop.
    STDMETHODIMP BufferCB(double, BYTE* buffer, long length) override {
        if (!App.CapEnable) return S_OK;
        const size_t delivered = (buffer && length > 0) ? static_cast<size_t>(length) : 0;
        const StillFrameOutcome outcome = StoreStillFrame(buffer, delivered, App.StillWidth, App.StillHeight);
        if (!outcome.Kept) {
            // Nothing new to show or write: the window keeps what it shows.
            SayStillFrameRefused(outcome, CurrentStillFrameForm(), delivered);
            return S_OK;
        }
        RefusalSaid = false;
        InterlockedIncrement(&App.StillFrameReady);
        RequestStillWindowShow();
        // Only this thread replaces the picture, so it stays put while it is written.
        AutosaveStill(outcome.Picture, outcome.Length);
        return S_OK;
    }
};

StillGrabberCallbackObject& Callback() {
    static StillGrabberCallbackObject object;
    return object;
}

HMENU StillResolutionsMenu() {
    HMENU sticap = GetSubMenu(GetMenu(App.MainWindow), MENU_POS_STICAP);
    // Position 2 is the third entry, counted from 0, so moving the entries of this menu breaks the
    // lookup.
    return sticap ? GetSubMenu(sticap, 2) : nullptr;
}

// The 88-byte format block of a still media type; a shorter block leaves the rest zero.
VIDEOINFOHEADER FormatHeader(const AM_MEDIA_TYPE& mt) {
    VIDEOINFOHEADER header = {};
    if (mt.pbFormat) {
        const size_t n = mt.cbFormat < sizeof header ? mt.cbFormat : sizeof header;
        std::memcpy(&header, mt.pbFormat, n);
    }
    return header;
}

ComPtr<IPin> FindStillPin() {
    ComPtr<IPin> pin;
    if (!App.CaptureBuilder || !App.VideoCaptureFilter ||
        App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE,
                                    0, pin.Put()) != S_OK) {
        pin = nullptr;
    }
    return pin;
}

// The subtype of each listed entry, beside App.StillFormatTable.
GUID StillFormatSubtypes[kMaxStillFormats] = {};

// The listed entry of the same size, or -1.
int ListedEntryOfSize(const BITMAPINFOHEADER& bih, int listed) {
    for (int i = 0; i < listed; ++i) {
        const BITMAPINFOHEADER& other = App.StillFormatTable[i].bmiHeader;
        if (other.biWidth == bih.biWidth && std::labs(other.biHeight) == std::labs(bih.biHeight)) return i;
    }
    return -1;
}

// Gives the still pin the selected format, in the entry's subtype; the platform's answer is
// not reported.
void ApplySelectedStillFormat(IAMStreamConfig* config) {
    MediaType type;
    if (FAILED(config->GetFormat(type.Put()))) return;
    AM_MEDIA_TYPE& mt = type.Get();
    if (!mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return;
    const VIDEOINFOHEADER& entry = App.StillFormatTable[App.StillFormatIndex];
    std::memcpy(mt.pbFormat, &entry, sizeof(VIDEOINFOHEADER));
    const GUID& subtype = StillFormatSubtypes[App.StillFormatIndex];
    if (!IsEqualGUID(mt.subtype, subtype)) {
        mt.subtype = subtype;
        mt.bFixedSizeSamples = !IsEqualGUID(subtype, MEDIASUBTYPE_MJPG);
        mt.bTemporalCompression = FALSE;
        mt.lSampleSize = entry.bmiHeader.biSizeImage;
    }
    config->SetFormat(&mt);
}

// What the grabber's connection says the frames are: 24-bit bottom-up RGB is kept as it comes.
StillFrameForm ConnectedStillForm() {
    StillFrameForm form;
    ComPtr<ISampleGrabber> grabber;
    if (!App.StillGrabberFilter || FAILED(App.StillGrabberFilter.As(grabber)) || !grabber) return form;
    AM_MEDIA_TYPE mt = {};
    if (FAILED(grabber->GetConnectedMediaType(&mt))) return form;
    imaging::FrameLayout layout;
    if (!FrameLayoutOf(mt, &layout)) {
        form.Kind = StillFrameKind::Unreadable;
    } else if (layout.Format != imaging::FrameFormat::Bgr24 || layout.TopDown) {
        form.Kind = StillFrameKind::Converted;
        form.Layout = layout;
    }
    FreeMediaType(mt);
    return form;
}

}  // namespace

ISampleGrabberCB* StillCallbackObject() { return &Callback(); }

void BuildStillResolutionMenu() {
    EnsureStillHandOff();
    HMENU menu = StillResolutionsMenu();
    if (menu) {
        for (int i = 0; i < kListedStillFormats; ++i) RemoveMenu(menu, 0, MF_BYPOSITION);
    }
    App.StillFormatCount = 0;
    SetStillFrameForm(StillFrameForm());  // a new camera: nothing known until its grabber connects

    ComPtr<IPin> pin = FindStillPin();
    if (!pin) {
        App.HasStillPin = 0;
        return;
    }
    App.HasStillPin = 1;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types) return;
    types->Reset();

    int n = 0;
    AM_MEDIA_TYPE* next = nullptr;
    while (types->Next(1, &next, nullptr) == S_OK) {
        if (!next) continue;  // promised but not handed out: ask for the next
        const MediaType type = MediaType::Adopt(next);
        next = nullptr;
        const VIDEOINFOHEADER header = FormatHeader(type.Get());
        const GUID& offered = type.Get().subtype;
        // A size offered in several formats is listed once, in the format taken first (the
        // same format offered again is listed again, as the pin says).
        const int same = ListedEntryOfSize(header.bmiHeader, n);
        if (same >= 0 && !IsEqualGUID(StillFormatSubtypes[same], offered)) {
            if (SubtypePreference(offered) < SubtypePreference(StillFormatSubtypes[same])) {
                App.StillFormatTable[same] = header;
                StillFormatSubtypes[same] = offered;
            }
            continue;
        }
        if (n >= kListedStillFormats) continue;  // the rest are freed and ignored
        App.StillFormatTable[n] = header;
        StillFormatSubtypes[n] = offered;
        const BITMAPINFOHEADER& bih = App.StillFormatTable[n].bmiHeader;
        char text[32];
        snprintf(text, sizeof text, "%ld * %ld", static_cast<long>(bih.biWidth), static_cast<long>(bih.biHeight));
        if (menu) AppendMenuA(menu, MF_STRING, IDM_STILL_FIRST + static_cast<UINT>(n), text);
        ++n;
    }
    if (n > 0) {
        int chosen = 0;
        for (int i = 0; i < n; ++i) {
            const BITMAPINFOHEADER& bih = App.StillFormatTable[i].bmiHeader;
            if (bih.biWidth == 640 && bih.biHeight == 480) {
                chosen = i;
                break;
            }
        }
        App.StillFormatIndex = chosen;
        App.CheckedStillEntry = IDM_STILL_FIRST + static_cast<UINT>(chosen);
        if (menu) CheckMenuItem(menu, App.CheckedStillEntry, MF_BYCOMMAND | MF_CHECKED);
        App.StillWidth = App.StillFormatTable[chosen].bmiHeader.biWidth;
        App.StillHeight = App.StillFormatTable[chosen].bmiHeader.biHeight;
    }
    App.StillFormatCount = n;
}

BOOL InsertStillGrabber() {
    if (!App.HasStillPin || !App.HavePreviewGraph) return FALSE;
    if (App.StillGrabberInserted) return TRUE;
    if (GraphRunning() || !App.VideoCaptureFilter || !App.CaptureBuilder || !App.FilterGraph ||
        (App.CaptureAudio && !App.AudioCaptureFilter)) {
        return FALSE;
    }
    App.StillGrabberFilter = nullptr;
    App.StillNullRenderer = nullptr;
    if (SUCCEEDED(CreateObject(CLSID_SampleGrabber, App.StillGrabberFilter))) {
        App.FilterGraph->AddFilter(App.StillGrabberFilter.Get(), L"SampleGrab");
    }
    if (SUCCEEDED(CreateObject(CLSID_NullRenderer, App.StillNullRenderer))) {
        App.FilterGraph->AddFilter(App.StillNullRenderer.Get(), L"NullRender");
    }

    ComPtr<IAMStreamConfig> config;
    if (App.CaptureBuilder->FindInterface(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, App.VideoCaptureFilter.Get(),
                                          config) != S_OK ||
        !config) {
        // Nothing would connect them: take them out again rather than leave them dangling.
        if (App.StillGrabberFilter) App.FilterGraph->RemoveFilter(App.StillGrabberFilter.Get());
        if (App.StillNullRenderer) App.FilterGraph->RemoveFilter(App.StillNullRenderer.Get());
        App.StillGrabberFilter = nullptr;
        App.StillNullRenderer = nullptr;
        return FALSE;
    }
    if (App.StillFormatIndex >= 0 && App.StillFormatIndex < App.StillFormatCount) {
        ApplySelectedStillFormat(config.Get());
    }
    config = nullptr;

    App.CaptureBuilder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, App.VideoCaptureFilter.Get(),
                                     App.StillGrabberFilter.Get(), App.StillNullRenderer.Get());
    SetStillFrameForm(ConnectedStillForm());
    App.StillGrabberInserted = 1;
    return TRUE;
}
