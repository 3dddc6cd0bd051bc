#include "app/graph/options_menu.h"

#include <dshow.h>

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "resources/orvantacam_ids.h"

namespace {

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

template <typename T>
ComPtr<T> FindOnVideoPin(const GUID& category) {
    ComPtr<T> found;
    App.CaptureBuilder->FindOnVideoPin(category, App.VideoCaptureFilter.Get(), found);
    return found;
}

bool HasVfwDialog(VfwCaptureDialogs dialog) {
    return App.VfwDialogs && SUCCEEDED(App.VfwDialogs->HasDialog(dialog));
}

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
        if (chosen < 0 && type == PhysConn_Video_Tuner) chosen = j;
    }
    if (chosen < 0) chosen = 0;
    AppendMenuA(b.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(App.VideoInputMenu), "Video Input");
    CheckMenuItem(App.VideoInputMenu, static_cast<UINT>(chosen), MF_BYPOSITION | MF_CHECKED);
    App.Crossbar->SelectRoute(chosen);
}

}  // namespace

bool HasPropertyPages(IUnknown* object) {
    ComPtr<ISpecifyPropertyPages> pages;
    if (!object || FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()))) return false;
    CAUUID list = {};
    const bool has = pages->GetPages(&list) == S_OK && list.cElems > 0;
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
    for (int& pos : App.OptionEntryPos) pos = -1;

    OptionsMenuBuilder b{menu};
    bool formatDialog = false;
    if (App.VfwDialogs) {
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
            ComPtr<IAMCrossbar> second;
            if (App.CaptureBuilder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, crossbarFilter.Get(), second) != S_OK) {
                second = nullptr;
            }
            b.Consider(HasPropertyPages(second.Get()), OptionSecondCrossbar, "Second Crossbar...");
        }
    }
    b.Consider(HasPropertyPages(FindOnVideoPin<IAMTVTuner>(PIN_CATEGORY_CAPTURE).Get()), OptionTvTuner, "TV Tuner...");

    // The audio entries need an audio filter; the video inputs do not.
    if (App.AudioCaptureFilter) {
        ComPtr<IAMStreamConfig> audioConfig;
        if (App.CaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, App.AudioCaptureFilter.Get(),
                                              audioConfig) != S_OK) {
            audioConfig = nullptr;
        }
        b.Consider(HasPropertyPages(audioConfig.Get()), OptionAudioCapturePin, "Audio Capture Pin...");
        ComPtr<IAMTVAudio> tvAudio;
        if (App.CaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, App.AudioCaptureFilter.Get(),
                                              tvAudio) != S_OK) {
            tvAudio = nullptr;
        }
        b.Consider(HasPropertyPages(tvAudio.Get()), OptionTvAudio, "TV Audio...");
    }
    AddVideoInputs(b);
}
