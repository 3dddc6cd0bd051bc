/*
 * Finds the camera's still pin, lists its formats in a menu and passes its frames on to the still
 * window and to autosave. BuildStillResolutionMenu fills the format table, picks a default and
 * sets HasStillPin; InsertStillGrabber depends on that and puts a sample grabber and a null
 * renderer behind the pin. BufferCB takes frames on the streaming thread, copies them to the frame
 * store, asks for the still window and runs autosave. It shares App and the frame store with the
 * window thread.
 */
#include "app/stills/still_grabber.h"

#include <cstdio>
#include <cstring>

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "app/stills/still_files.h"
#include "app/stills/still_handoff.h"
#include "app/stills/still_window.h"
#include "media/com_ptr.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "resources/orvantacam_ids.h"

namespace {

// Both ends of the id range count, hence the 1: ids 10 to 14 would make 5 entries.
constexpr int kListedStillFormats = IDM_STILL_LAST - IDM_STILL_FIRST + 1;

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
        // A null buffer or a length of 0 or less is stored as an empty frame. Storing comes before
        // the show request, so the window finds the new data. The store cuts a frame that exceeds
        // its buffer, and autosave gets the same cut length.
        const size_t n = StoreStillFrame(buffer, (buffer && length > 0) ? static_cast<size_t>(length) : 0);
        InterlockedIncrement(&App.StillFrameReady);
        RequestStillWindowShow();
        AutosaveStill(buffer, n);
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

// Gives the still pin the selected format; the platform's answer is not reported.
void ApplySelectedStillFormat(IAMStreamConfig* config) {
    MediaTypePtr type;
    if (FAILED(config->GetFormat(type.Put())) || !type || !type->pbFormat ||
        type->cbFormat < sizeof(VIDEOINFOHEADER)) {
        return;
    }
    // Only the header is replaced; the rest of the type stays as the driver gave it. The size test
    // above ensures that the block can hold the copy, and the caller has checked the index.
    std::memcpy(type->pbFormat, &App.StillFormatTable[App.StillFormatIndex], sizeof(VIDEOINFOHEADER));
    config->SetFormat(type.Get());
}

}  // namespace

ISampleGrabberCB* StillCallbackObject() { return &Callback(); }

void BuildStillResolutionMenu() {
    EnsureStillHandOff();
    HMENU menu = StillResolutionsMenu();
    if (menu) {
        // The entries move up after each removal, so position 0 is taken every time; calls beyond
        // the last entry just fail.
        for (int i = 0; i < kListedStillFormats; ++i) RemoveMenu(menu, 0, MF_BYPOSITION);
    }
    // Set to 0 first, so that after an early return ChooseStillResolution refuses every entry. The
    // real count is written only once the table is filled.
    App.StillFormatCount = 0;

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
        MediaTypePtr type(next);
        next = nullptr;
        if (!type || n >= kListedStillFormats) continue;  // the rest are freed and ignored
        App.StillFormatTable[n] = FormatHeader(*type.Get());
        const BITMAPINFOHEADER& bih = App.StillFormatTable[n].bmiHeader;
        char text[32];
        snprintf(text, sizeof text, "%ld * %ld", static_cast<long>(bih.biWidth), static_cast<long>(bih.biHeight));
        if (menu) AppendMenuA(menu, MF_STRING, IDM_STILL_FIRST + static_cast<UINT>(n), text);
        ++n;
    }
    if (n > 0) {
        // The first format is the default unless one is exactly 640 x 480: with 320 x 240, 640 x
        // 480 and 1600 x 1200 listed, index 1 is chosen.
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
    // A repeated call succeeds without adding a second pair of filters.
    if (App.StillGrabberInserted) return TRUE;
    if (App.Capturing || App.Previewing || !App.VideoCaptureFilter || !App.CaptureBuilder || !App.FilterGraph ||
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
    // With no listed formats the count is 0, so the test fails and the pin keeps its own format.
    if (App.StillFormatIndex >= 0 && App.StillFormatIndex < App.StillFormatCount) {
        ApplySelectedStillFormat(config.Get());
    }
    config = nullptr;

    // Connects the still pin to the grabber and the grabber to the null renderer, which ends the
    // chain by discarding the samples.
    App.CaptureBuilder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, App.VideoCaptureFilter.Get(),
                                     App.StillGrabberFilter.Get(), App.StillNullRenderer.Get());
    App.StillGrabberInserted = 1;
    return TRUE;
}
