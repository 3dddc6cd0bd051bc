/*
 * Fills the Devices menu with the cameras and audio inputs found, and moves the whole program to
 * another pair when one is chosen. The moniker tables in App tie the menu to the devices: the
 * offset of a command id from its first id is the table index. RebuildDevicesMenu fills the
 * tables, and SwitchDevicesByName looks its video device up in them, so the menu has to be built
 * first. Switches by name go through SwitchDevices, which takes the old graph down before the new
 * one is built.
 */
#include "app/graph/devices.h"

#include <cstdio>

#include "app/graph/capture_filters.h"
#include "app/graph/options_menu.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/status_bar.h"
#include "app/stills/still_grabber.h"
#include "media/device_enumeration.h"
#include "media/text_conversion.h"
#include "resources/orvantacam_ids.h"

namespace {

constexpr int kEnumerationAttempts = 10;
constexpr DWORD kAttemptPauseMs = 500;

// The submenu is found by position, so MENU_POS_DEVICES must follow the order of the menu bar.
HMENU DevicesMenu() { return GetSubMenu(GetMenu(App.MainWindow), MENU_POS_DEVICES); }

// IsEqual reports a difference as S_FALSE, which is a success code, hence the test for S_OK. A
// null moniker matches nothing, not even another null.
bool SameDevice(IMoniker* a, IMoniker* b) { return a && b && a->IsEqual(b) == S_OK; }

// Appends one entry per named device of the enumeration, keeping the monikers in the table.
void ListDevices(HMENU menu, IEnumMoniker* monikers, ComPtr<IMoniker>* table, UINT firstId, IMoniker* current,
                 int* walked) {
    int k = 0;
    ComPtr<IMoniker> moniker;
    while (k < kMaxDevices && NextMoniker(monikers, moniker) == S_OK) {
        char name[256];
        if (SUCCEEDED(ReadFriendlyName(moniker.Get(), name, sizeof name))) {
            UINT flags = MF_STRING;
            if (SameDevice(current, moniker.Get())) flags |= MF_CHECKED;
            // While a capture runs the devices are listed but cannot be chosen.
            if (App.Capturing) flags |= MF_DISABLED;
            // Id and table slot advance together: the third device gets firstId + 2 and table[2].
            AppendMenuA(menu, flags, firstId + k, name);
            table[k] = moniker;
        }
        ++k;
    }
    if (walked) *walked = k;
}

// Compares by moniker equality and not by pointer, so a current device that was parsed from a name
// still gets its check mark.
void UpdateDeviceChecks() {
    HMENU menu = DevicesMenu();
    for (int i = 0; i < kMaxDevices && App.VideoDeviceMonikers[i]; ++i) {
        const bool on = SameDevice(App.VideoDeviceMonikers[i].Get(), App.CurrentVideoDevice.Get());
        CheckMenuItem(menu, IDM_VIDEO_DEVICE_FIRST + i, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    }
    for (int i = 0; i < kMaxDevices && App.AudioDeviceMonikers[i]; ++i) {
        const bool on = SameDevice(App.AudioDeviceMonikers[i].Get(), App.CurrentAudioDevice.Get());
        CheckMenuItem(menu, IDM_AUDIO_DEVICE_FIRST + i, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    }
}

void ShowDeviceInStatusLine() {
    wchar_t version[40] = {};
    wchar_t description[80] = {};
    int versionSize = 40, descriptionSize = 80;
    if (App.VideoCompression &&
        App.VideoCompression->GetInfo(version, &versionSize, description, &descriptionSize, nullptr, nullptr, nullptr,
                                      nullptr) == S_OK &&
        version[0] && description[0]) {
        // Forces an end on both texts before conversion, in case GetInfo filled a buffer
        // completely.
        version[39] = description[79] = L'\0';
        // The converted texts get two bytes per wide character. In single-byte characters the
        // longest line is 79 + 3 + 39 plus the terminator, 122 bytes; anything longer than the
        // buffer is cut by snprintf.
        char versionText[80], descriptionText[160], line[126];
        WideToAnsi(version, versionText, sizeof versionText);
        WideToAnsi(description, descriptionText, sizeof descriptionText);
        snprintf(line, sizeof line, "%s - %s", descriptionText, versionText);
        StatusSetText(App.StatusWindow, line);
        return;
    }
    // Without usable compression information, the line shows the name read during set-up.
    char name[kFriendlyNameChars * 2];
    WideToAnsi(App.DeviceFriendlyName, name, sizeof name);
    StatusSetText(App.StatusWindow, name);
}

}  // namespace

void ClearDeviceTables() {
    for (auto& moniker : App.VideoDeviceMonikers) moniker = nullptr;
    for (auto& moniker : App.AudioDeviceMonikers) moniker = nullptr;
}

void ReleaseDeviceMonikers() {
    App.CurrentVideoDevice = nullptr;
    App.CurrentAudioDevice = nullptr;
    ClearDeviceTables();
}

void RebuildDevicesMenu() {
    // The flag makes repeated calls cheap; a new enumeration needs it cleared first.
    if (App.DevicesMenuFresh) return;
    App.DevicesMenuFresh = 1;
    App.VideoDeviceCount = 0;

    HMENU menu = DevicesMenu();
    const int count = GetMenuItemCount(menu);
    if (count < 0) {
        ShowErrorMessage("Error Cleaning Devices Menu");
        return;
    }
    // Removing an item moves the rest up, so position 0 is removed count times.
    for (int i = 0; i < count; ++i) RemoveMenu(menu, 0, MF_BYPOSITION);
    ClearDeviceTables();

    ComPtr<ICreateDevEnum> devices;
    ComPtr<IEnumMoniker> video;
    bool found = false;
    // Gives a camera time to appear. The pause also follows the last try, so without a camera the
    // calling thread is held for at least 10 x 500 ms, or 5 seconds. Only the first miss shows the
    // plug-in message.
    for (int attempt = 0; attempt < kEnumerationAttempts && !found; ++attempt) {
        if (FAILED(CreateDeviceEnumerator(devices))) {
            ShowErrorMessage("Error Creating Device Enumerator");
            return;
        }
        found = EnumerateCategory(devices.Get(), CLSID_VideoInputDeviceCategory, video) == S_OK;
        if (!found) {
            if (attempt == 0) ShowErrorMessage("Please check you camera plug in!");
            Sleep(kAttemptPauseMs);
        }
    }

    if (!found) {
        ShowErrorMessage("Please check you camera plug in again!");
    } else {
        ListDevices(menu, video.Get(), App.VideoDeviceMonikers, IDM_VIDEO_DEVICE_FIRST, App.CurrentVideoDevice.Get(),
                    &App.VideoDeviceCount);
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }

    ComPtr<IEnumMoniker> audio;
    // Audio inputs are listed even when no camera was found.
    if (EnumerateCategory(devices.Get(), CLSID_AudioInputDeviceCategory, audio) != S_OK) return;
    ListDevices(menu, audio.Get(), App.AudioDeviceMonikers, IDM_AUDIO_DEVICE_FIRST, App.CurrentAudioDevice.Get(),
                nullptr);
}

void SwitchDevices(IMoniker* video, IMoniker* audio) {
    // The test is on pointers, so passing the current monikers again skips the rebuild and only
    // refreshes the check marks and status line.
    if (video != App.CurrentVideoDevice.Get() || audio != App.CurrentAudioDevice.Get()) {
        App.CurrentVideoDevice = ComPtr<IMoniker>::Share(video);
        App.CurrentAudioDevice = ComPtr<IMoniker>::Share(audio);

        // Preview stops before the graph is dismantled, and the graph goes before its filters are
        // released. The menus are rebuilt only after set-up, and preview resumes last.
        if (App.Previewing) HaltPreview();
        if (App.HaveCaptureGraph || App.HavePreviewGraph) DismantleGraph();

        ReleaseCaptureFilters();
        SetUpCaptureFilters();
        BuildOptionsMenu();
        BuildStillResolutionMenu();

        PreviewResume();
    }
    UpdateDeviceChecks();
    ShowDeviceInStatusLine();
}

// The names are display names for MkParseDisplayName, not the friendly names of the menu. A null,
// empty or unparsable name leaves that moniker null; for audio this means switching without an
// audio device.
void SwitchDevicesByName(const char* videoName, const char* audioName) {
    wchar_t videoWide[kDeviceNameSize] = {};
    wchar_t audioWide[kDeviceNameSize] = {};
    AnsiToWide(videoName ? videoName : "", videoWide, kDeviceNameSize, CP_ACP);
    AnsiToWide(audioName ? audioName : "", audioWide, kDeviceNameSize, CP_ACP);

    ComPtr<IMoniker> video, audio;
    ComPtr<IBindCtx> context;
    if (SUCCEEDED(CreateBindCtx(0, context.Put()))) {
        ULONG eaten = 0;
        if (videoWide[0] && FAILED(MkParseDisplayName(context.Get(), videoWide, &eaten, video.Put()))) video = nullptr;
        if (audioWide[0] && FAILED(MkParseDisplayName(context.Get(), audioWide, &eaten, audio.Put()))) audio = nullptr;
        context = nullptr;
    }

    if (video) {
        for (const ComPtr<IMoniker>& slot : App.VideoDeviceMonikers) {
            if (slot && slot->IsEqual(video.Get()) == S_OK) {
                // The menu's own moniker, not the parsed one: choosing the checked entry later
                // must find the very same object current.
                ComPtr<IMoniker> listed = slot;
                SwitchDevices(listed.Get(), audio.Get());
                return;
            }
        }
    }
    // When the wanted camera is not listed, the first listed one is taken with the requested
    // audio. With no camera in the table, the current devices stay as they are.
    video = nullptr;
    if (App.VideoDeviceCount > 0 && App.VideoDeviceMonikers[0]) {
        // A local copy keeps the moniker referenced throughout the switch, whatever happens to the
        // table slot.
        ComPtr<IMoniker> first = App.VideoDeviceMonikers[0];
        SwitchDevices(first.Get(), audio.Get());
    }
}
