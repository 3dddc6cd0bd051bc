/*
 * Fills the run-time part of the Options menu from what the current devices offer, and carries out
 * the user's choice. BuildOptionsMenu hands out running positions from 0 and records them in
 * App.OptionEntryPos and App.VideoInputMenuPos; a command identifier is IDM_OPTION_FIRST plus such
 * a position. RunOptionEntry reads the same records back, so they and the menu must change
 * together. The actions look up pin interfaces afresh when chosen instead of keeping them from the
 * time the menu was built.
 */
#include "app/graph/options_menu.h"

#include <dshow.h>
#include <olectl.h>

#include "app/graph/capture_builder.h"
#include "app/graph/crossbar_router.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/window_fit.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"

namespace {

// Appends entries and counts positions together. The count moves on only for an entry really
// added, so positions have no gaps: without a format dialog, Video Source gets position 0 instead
// of 1.
struct OptionsMenuBuilder {
    HMENU menu;
    int n = 0;

    void Consider(bool present, OptionEntryKind kind, const char* label) {
        if (!present) return;
        AppendMenuA(menu, MF_STRING, IDM_OPTION_FIRST + n, label);
        App.OptionEntryPos[kind] = n;
        ++n;
    }
};

// An interface on the video filter's pin of the category: interleaved first, then plain video.
template <typename T>
ComPtr<T> FindOnVideoPin(const GUID& category) {
    ComPtr<T> found;
    if (App.CaptureBuilder) App.CaptureBuilder->FindOnVideoPin(category, App.VideoCaptureFilter.Get(), found);
    return found;
}

// Any answer but S_OK gives an empty pointer, which GetPropertyPages takes as an object without
// pages, so the callers need no test of their own.
template <typename T>
ComPtr<T> FindOnAudioPin() {
    ComPtr<T> found;
    if (!App.CaptureBuilder || App.CaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio,
                                                                 App.AudioCaptureFilter.Get(), found) != S_OK) {
        found = nullptr;
    }
    return found;
}

// The next crossbar upstream of the one whose filter is given.
ComPtr<IAMCrossbar> UpstreamCrossbar(IBaseFilter* crossbarFilter) {
    ComPtr<IAMCrossbar> second;
    if (!App.CaptureBuilder || !crossbarFilter ||
        App.CaptureBuilder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, crossbarFilter, second) != S_OK) {
        second = nullptr;
    }
    return second;
}

bool HasVfwDialog(VfwCaptureDialogs dialog) {
    return App.VfwDialogs && SUCCEEDED(App.VfwDialogs->HasDialog(dialog));
}

// Needs the entries before it to be counted already: the popup takes the next position and its
// inputs the ones after that. With the popup at position 5, the inputs have positions 6, 7 and so
// on.
void AddVideoInputs(OptionsMenuBuilder& b) {
    if (!App.Crossbar || App.VideoInputCount <= 0) return;
    App.VideoInputMenu = CreatePopupMenu();
    App.VideoInputMenuPos = b.n;
    ++b.n;
    AppendMenuA(b.menu, MF_SEPARATOR, 0, nullptr);
    LONG chosen = -1;
    for (int j = 0; j < App.VideoInputCount; ++j) {
        LONG type = 0;
        char name[260] = {};
        App.Crossbar->RouteInputType(j, &type);
        App.Crossbar->RouteInputName(j, name, sizeof name);
        AppendMenuA(App.VideoInputMenu, MF_STRING, IDM_OPTION_FIRST + b.n + j, name);
        // The first tuner input wins; a later one finds chosen already set. Without a tuner, input
        // 0 is taken below.
        if (chosen < 0 && type == PhysConn_Video_Tuner) chosen = j;
    }
    if (chosen < 0) chosen = 0;
    AppendMenuA(b.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(App.VideoInputMenu), "Video Input");
    CheckMenuItem(App.VideoInputMenu, static_cast<UINT>(chosen), MF_BYPOSITION | MF_CHECKED);
    // Building the menu also switches the crossbar, so that the route agrees with the tick. An
    // input the user chose before a rebuild is therefore not kept.
    App.Crossbar->SelectRoute(chosen);
}

// The object's property pages, for the caller to free; E_NOINTERFACE when it offers none.
HRESULT GetPropertyPages(IUnknown* object, CAUUID& list) {
    // Cleared first, so that callers can free pElems even when no pages were fetched;
    // CoTaskMemFree accepts null.
    list = CAUUID{};
    ComPtr<ISpecifyPropertyPages> pages;
    if (!object || FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()))) return E_NOINTERFACE;
    return pages->GetPages(&list);
}

// Shows the object's property sheet; false when it has no pages to show.
bool ShowPropertySheet(IUnknown* object) {
    CAUUID list;
    if (FAILED(GetPropertyPages(object, list))) return false;
    IUnknown* objects[] = {object};
    // The property frame is modal: the call returns when the user closes it. A caller's temporary
    // ComPtr lives until the whole statement ends and so keeps the object alive all that time.
    OleCreatePropertyFrame(App.MainWindow, 30, 30, nullptr, 1, objects, list.cElems, list.pElems, 0, 0, nullptr);
    CoTaskMemFree(list.pElems);
    return true;
}

// Fits the window to the camera's format after a dialog that may have changed it. The format type
// and block size are checked before the cast, as other formats have other layouts.
void ResizeToCurrentFormat() {
    MediaType type;
    if (!App.VideoStreamConfig || FAILED(App.VideoStreamConfig->GetFormat(type.Put()))) return;
    const AM_MEDIA_TYPE& mt = type.Get();
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
        // A negative height marks a top-down bitmap: -480 means 480 lines.
        ResizeToVideo(bih.biWidth, bih.biHeight < 0 ? -bih.biHeight : bih.biHeight);
    }
}

// The platform's capture dialogs need a stopped graph. The graph stays built meanwhile, so
// RunPreview is enough to bring the picture back.
void ShowVfwDialog(VfwCaptureDialogs dialog) {
    if (App.WantPreview) HaltPreview();
    if (App.VfwDialogs) App.VfwDialogs->ShowDialog(dialog, App.MainWindow);
    if (App.WantPreview) RunPreview();
}

void ChooseVideoInput(int position) {
    const int p = App.VideoInputMenuPos;
    if (!App.VideoInputMenu || position <= p || position > p + App.VideoInputCount) return;
    // Undoes the numbering of AddVideoInputs: with the popup at position 5, position 7 is input 7
    // - 5 - 1 = 1. The test above has turned away the popup's own position and those past the last
    // input.
    const int input = position - p - 1;
    for (int i = 0; i < App.VideoInputCount; ++i) {
        CheckMenuItem(App.VideoInputMenu, static_cast<UINT>(i), MF_BYPOSITION | (i == input ? MF_CHECKED : MF_UNCHECKED));
    }
    if (App.Crossbar) App.Crossbar->SelectRoute(input);
}

// When the new format no longer fits the connected filters, the graph is taken down and
// PreviewResume builds another. Otherwise HavePreviewGraph is still set, and the same graph runs
// again.
void RunVideoFormat() {
    if (App.WantPreview) HaltPreview();
    if (App.VfwDialogs && App.VfwDialogs->ShowDialog(VfwCaptureDialog_Format, App.MainWindow) == VFW_E_CANNOT_CONNECT) {
        DismantleGraph();
    }
    ResizeToCurrentFormat();
    PreviewResume();
}

// The graph is taken down before the sheet opens, so the pin's format can be changed without
// filters connected downstream. RecordingArmed is 0 while the sheet is open and is set again only
// where the preview resumes.
void RunVideoCapturePin() {
    App.RecordingArmed = 0;
    if (App.WantPreview) HaltPreview();
    GraphReset();
    ComPtr<IAMStreamConfig> config = FindOnVideoPin<IAMStreamConfig>(PIN_CATEGORY_CAPTURE);
    if (ShowPropertySheet(config.Get())) ResizeToCurrentFormat();
    // Lets go of the pin's interface before the graph is rebuilt.
    config = nullptr;
    if (App.WantPreview) {
        PreviewResume();
        App.RecordingArmed = 1;
    }
}

void RunVideoPreviewPin() {
    if (App.WantPreview) {
        HaltPreview();
        DismantleGraph();
    }
    ShowPropertySheet(FindOnVideoPin<IAMStreamConfig>(PIN_CATEGORY_PREVIEW).Get());
    PreviewResume();
}

// Unlike the video pins, this one keeps the graph built, so the preview is only stopped and run
// again.
void RunAudioCapturePin() {
    if (App.WantPreview) HaltPreview();
    ShowPropertySheet(FindOnAudioPin<IAMStreamConfig>().Get());
    if (App.WantPreview) RunPreview();
}

// The video filter's search gives the first crossbar; the second is looked for upstream of that
// one's filter. The entry is offered only when this same path led to property pages.
void RunSecondCrossbar() {
    ComPtr<IAMCrossbar> first = FindOnVideoPin<IAMCrossbar>(PIN_CATEGORY_CAPTURE);
    ShowPropertySheet(UpstreamCrossbar(first.As<IBaseFilter>().Get()).Get());
}

// What each kind of entry does when chosen, in the order the menu considers the kinds.
struct OptionAction {
    OptionEntryKind Kind;
    void (*Run)();
};

// Searched by Kind, so the order here need not follow the enum or the menu.
const OptionAction kOptionActions[] = {
    {OptionVideoFormat, RunVideoFormat},
    {OptionVideoSource, [] { ShowVfwDialog(VfwCaptureDialog_Source); }},
    {OptionVideoDisplay, [] { ShowVfwDialog(VfwCaptureDialog_Display); }},
    {OptionVideoCaptureFilter, [] { ShowPropertySheet(App.VideoCaptureFilter.Get()); }},
    {OptionVideoCrossbar, [] { ShowPropertySheet(FindOnVideoPin<IAMCrossbar>(PIN_CATEGORY_CAPTURE).Get()); }},
    {OptionTvTuner, [] { ShowPropertySheet(FindOnVideoPin<IAMTVTuner>(PIN_CATEGORY_CAPTURE).Get()); }},
    {OptionAudioCaptureFilter, [] { ShowPropertySheet(App.AudioCaptureFilter.Get()); }},
    {OptionVideoCapturePin, RunVideoCapturePin},
    {OptionVideoPreviewPin, RunVideoPreviewPin},
    {OptionAudioCapturePin, RunAudioCapturePin},
    {OptionSecondCrossbar, RunSecondCrossbar},
    {OptionTvAudio, [] { ShowPropertySheet(FindOnAudioPin<IAMTVAudio>().Get()); }},
};

}  // namespace

bool HasPropertyPages(IUnknown* object) {
    CAUUID list;
    const bool has = GetPropertyPages(object, list) == S_OK && list.cElems > 0;
    CoTaskMemFree(list.pElems);
    return has;
}

void BuildOptionsMenu() {
    HMENU menu = GetSubMenu(GetMenu(App.MainWindow), MENU_POS_OPTIONS);
    while (GetMenuItemCount(menu) > kOptionsFixedItems) RemoveMenu(menu, kOptionsFixedItems, MF_BYPOSITION);
    // Removing its entry leaves the inputs popup alive: it goes here too, whether or not the
    // new device has inputs to list, so no earlier device's inputs can still be chosen.
    if (App.VideoInputMenu) DestroyMenu(App.VideoInputMenu);
    App.VideoInputMenu = nullptr;
    App.VideoInputMenuPos = 0;
    // Positions start at 0, so -1 matches no command and marks a kind as absent.
    for (int& pos : App.OptionEntryPos) pos = -1;

    OptionsMenuBuilder b{menu};
    bool formatDialog = false;
    if (App.VfwDialogs) {
        // Kept in a variable because it also decides, further down, whether the pin, crossbar and
        // input entries are left out.
        formatDialog = HasVfwDialog(VfwCaptureDialog_Format);
        b.Consider(formatDialog, OptionVideoFormat, "Video Format...");
        b.Consider(HasVfwDialog(VfwCaptureDialog_Source), OptionVideoSource, "Video Source...");
        b.Consider(HasVfwDialog(VfwCaptureDialog_Display), OptionVideoDisplay, "Video Display...");
    }
    if (App.AudioCaptureFilter) {
        b.Consider(HasPropertyPages(App.AudioCaptureFilter.Get()), OptionAudioCaptureFilter, "Audio Capture Filter...");
    }
    // Devices with the old-style format dialog choose their input through that dialog.
    if (!App.VideoCaptureFilter || formatDialog || !App.CaptureBuilder) return;

    b.Consider(HasPropertyPages(App.VideoCaptureFilter.Get()), OptionVideoCaptureFilter, "Video Capture Filter...");
    b.Consider(HasPropertyPages(FindOnVideoPin<IAMStreamConfig>(PIN_CATEGORY_CAPTURE).Get()), OptionVideoCapturePin,
               "Video Capture Pin...");
    b.Consider(HasPropertyPages(FindOnVideoPin<IAMStreamConfig>(PIN_CATEGORY_PREVIEW).Get()), OptionVideoPreviewPin,
               "Video Preview Pin...");
    if (ComPtr<IAMCrossbar> crossbar = FindOnVideoPin<IAMCrossbar>(PIN_CATEGORY_CAPTURE)) {
        if (ComPtr<IBaseFilter> crossbarFilter = crossbar.As<IBaseFilter>()) {
            b.Consider(HasPropertyPages(crossbar.Get()), OptionVideoCrossbar, "Video Crossbar...");
            b.Consider(HasPropertyPages(UpstreamCrossbar(crossbarFilter.Get()).Get()), OptionSecondCrossbar,
                       "Second Crossbar...");
        }
    }
    b.Consider(HasPropertyPages(FindOnVideoPin<IAMTVTuner>(PIN_CATEGORY_CAPTURE).Get()), OptionTvTuner, "TV Tuner...");

    // The audio entries need an audio filter; the video inputs do not.
    if (App.AudioCaptureFilter) {
        b.Consider(HasPropertyPages(FindOnAudioPin<IAMStreamConfig>().Get()), OptionAudioCapturePin,
                   "Audio Capture Pin...");
        b.Consider(HasPropertyPages(FindOnAudioPin<IAMTVAudio>().Get()), OptionTvAudio, "TV Audio...");
    }
    AddVideoInputs(b);
}

// A kind's entry and a video input never share a position. After an action, ChooseVideoInput
// normally finds the position below the popup's and does nothing.
void RunOptionEntry(int position) {
    for (const OptionAction& action : kOptionActions) {
        if (App.OptionEntryPos[action.Kind] == position) {
            action.Run();
            break;
        }
    }
    ChooseVideoInput(position);
}
