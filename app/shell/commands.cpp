/*
 * Turns menu commands into changes of the shared App state and calls into the graph, recording and
 * still code, and shows that state back in the menu. HandleCommand first maps ranges of ids to
 * table indexes, then switches on the single commands. Commands that alter the graph follow one
 * order: halt the preview, change the flag, reset the graph, resume the preview. UpdateMenuState
 * runs when the menu is about to open and derives each entry from App, so a command need not touch
 * the menu itself.
 */
#include "app/shell/commands.h"

#include <dshow.h>

#include "app/capture/capture_file_choice.h"
#include "app/capture/capture_options.h"
#include "app/graph/capture_filters.h"
#include "app/graph/capture_graph.h"
#include "app/graph/devices.h"
#include "app/graph/options_menu.h"
#include "app/graph/preview_graph.h"
#include "app/graph/recording.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/stills/still_commands.h"
#include "app/stills/still_grabber.h"
#include "media/deferred_libraries.h"
#include "resources/orvantacam_ids.h"

namespace {

// Returning TRUE for WM_INITDIALOG lets the system set the keyboard focus. The command id is not
// examined, so a button press and the IDCANCEL that Escape sends both close the box.
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

// The choice is stored even when no multiplexer exists yet, and it stays stored if the multiplexer
// refuses it. Stream 0 is video, 1 is audio and -1 means no master.
void ChooseMasterStream(int stream) {
    App.MasterStream = stream;
    if (App.AviMuxConfig && FAILED(App.AviMuxConfig->SetMasterStream(stream))) {
        ShowErrorMessage("SetMasterStream failed!");
    }
}

// Does nothing during a recording. Otherwise the preview gives way to a newly assembled capture
// graph, and if assembly fails the preview comes back instead.
void StartCapture() {
    if (App.Capturing) return;
    if (App.Previewing) {
        HaltPreview();
        // OnTimer applies the time limit only while RecordingArmed is set. Clearing it here keeps
        // an old start time from ending anything while the new graph is being assembled.
        App.RecordingArmed = 0;
    }
    // A capture graph left by the last recording holds a used multiplexer bound to that file:
    // every recording gets a fresh one, after the file has been asked for again.
    if (App.HavePreviewGraph || App.HaveCaptureGraph) DismantleGraph();
    if (AssembleCaptureGraph()) {
        BeginRecording();
        App.RecordingArmed = 1;
        return;
    }
    PreviewResume();
    App.RecordingArmed = 1;
}

void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }
void Check(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }
// GetMenuState returns -1 for an id the menu does not hold. The option and device ranges may be
// only partly filled, so callers test each id before changing it.
bool HasItem(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1); }

}  // namespace

// The document has a relative name, so the Windows folder is passed as the working directory in
// which to find it.
void OpenHelpDocument(HWND window, int show) {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    deferred::ShellExecuteA(window, "open", "CameraEN.chm", nullptr, folder, show);
}

LRESULT HandleCommand(HWND window, WPARAM wParam) {
    // The high word tells a menu choice from an accelerator; dropping it makes both run the same
    // command.
    const UINT id = LOWORD(wParam);
    if (id >= IDM_VIDEO_DEVICE_FIRST && id <= IDM_VIDEO_DEVICE_LAST) {
        // The id's distance from the start of its range is the table index: the first video entry
        // gives 0, the third gives 2. The current audio device is passed along so that only the
        // video side changes.
        SwitchDevices(App.VideoDeviceMonikers[id - IDM_VIDEO_DEVICE_FIRST].Get(), App.CurrentAudioDevice.Get());
        return 0;
    }
    if (id >= IDM_AUDIO_DEVICE_FIRST && id <= IDM_AUDIO_DEVICE_LAST) {
        SwitchDevices(App.CurrentVideoDevice.Get(), App.AudioDeviceMonikers[id - IDM_AUDIO_DEVICE_FIRST].Get());
        return 0;
    }
    if (id >= IDM_OPTION_FIRST && id <= IDM_OPTION_LAST) {
        RunOptionEntry(static_cast<int>(id) - IDM_OPTION_FIRST);
        return 0;
    }
    if (id >= IDM_STILL_FIRST && id <= IDM_STILL_LAST) {
        ChooseStillResolution(static_cast<int>(id - IDM_STILL_FIRST));
        return 0;
    }
    switch (id) {
    case IDM_EXIT:
        // Posted, not sent, so this handler has returned before WM_CLOSE starts taking the graph
        // down.
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    case IDM_SET_CAPTURE_FILE:
    case IDM_PICK_CAPTURE_FILE:
        PickCaptureFile(window);
        break;
    case IDM_RESERVE_CAPTURE_FILE:
        ReserveCaptureFile(window);
        break;
    case IDM_START_CAPTURE:
        StartCapture();
        break;
    case IDM_STOP_CAPTURE:
        // The recording must end before the preview is resumed.
        EndRecording();
        PreviewResume();
        break;
    case IDM_AUDIO_FORMAT:
        EditAudioFormat();
        break;
    case IDM_FRAME_RATE:
        EditFrameRate();
        break;
    case IDM_TIME_LIMIT:
        EditTimeLimit();
        break;
    case IDM_PREVIEW:
        // The flag is flipped first because it is the lasting wish, which SaveSettings stores; the
        // preview then follows it.
        App.WantPreview = !App.WantPreview;
        if (App.WantPreview) {
            PreviewResume();
        } else {
            HaltPreview();
        }
        break;
    case IDM_CAPTURE_AUDIO:
        if (App.Previewing) HaltPreview();
        // Both fields take the same new value. CaptureAudio is what the menu shows, while
        // CaptureAudioChoice is what SaveSettings writes.
        App.CaptureAudio = App.CaptureAudioChoice = !App.CaptureAudio;
        GraphReset();
        PreviewResume();
        break;
    case IDM_TOGGLE_CC:
        if (App.Previewing) HaltPreview();
        App.CaptureCC = !App.CaptureCC;
        GraphReset();
        PreviewResume();
        break;
    case IDM_MPEG2_MODE:
        // No menu entry carries this command; it reaches the window only as a message.
        if (App.Previewing) HaltPreview();
        App.Mpeg2Mode = !App.Mpeg2Mode;
        GraphReset();
        PlainPreviewResume();
        break;
    case IDM_MASTER_NONE:
        ChooseMasterStream(-1);
        break;
    case IDM_MASTER_AUDIO:
        ChooseMasterStream(1);
        break;
    case IDM_MASTER_VIDEO:
        ChooseMasterStream(0);
        break;
    case IDM_CAP_ENABLE:
        ToggleCapEnable(window);
        break;
    case IDM_GET_IMAGE:
        GetImage();
        break;
    case IDM_AUTOSAVE:
        ToggleAutosaveImages(window);
        break;
    case IDM_HELP_DOCUMENT:
        OpenHelpDocument(window, SW_SHOW);
        break;
    case IDM_ABOUT:
        // A wide dialog keeps the caption's Chinese characters whatever the ANSI code page.
        DialogBoxParamW(App.AppInstance, MAKEINTRESOURCEW(IDD_ABOUT), window, AboutDialogProc, 0);
        break;
    default:
        break;
    }
    return 0;
}

// Most entries are usable only while nothing is being recorded; IDM_STOP_CAPTURE is the reverse.
void UpdateMenuState(HMENU menu) {
    const bool idle = !App.Capturing;
    Enable(menu, IDM_START_CAPTURE, idle);
    Enable(menu, IDM_STOP_CAPTURE, App.Capturing);
    for (UINT id = IDM_OPTION_FIRST; id <= IDM_OPTION_LAST; ++id) {
        if (HasItem(menu, id)) Enable(menu, id, idle);
    }
    Enable(menu, IDM_CAPTURE_AUDIO, idle && App.AudioCaptureFilter);
    Check(menu, IDM_CAPTURE_AUDIO, App.CaptureAudio);
    Enable(menu, IDM_AUDIO_FORMAT, App.CaptureAudio && idle);
    Enable(menu, IDM_FRAME_RATE, idle && App.PlainVideoFormat);
    Enable(menu, IDM_TIME_LIMIT, idle);
    Enable(menu, IDM_SET_CAPTURE_FILE, idle);
    Enable(menu, IDM_PREVIEW, idle);
    Check(menu, IDM_PREVIEW, App.WantPreview);
    // Pairs each entry with the stream number ChooseMasterStream stores for it, so the check mark
    // falls on the entry whose number equals App.MasterStream.
    const struct { UINT id; int stream; } master[] = {
        {IDM_MASTER_NONE, -1}, {IDM_MASTER_AUDIO, 1}, {IDM_MASTER_VIDEO, 0}};
    for (const auto& m : master) {
        Enable(menu, m.id, idle && App.CaptureAudio);
        Check(menu, m.id, App.MasterStream == m.stream);
    }
    // One loop covers both device ranges, which relies on the audio ids lying after the video ids.
    // HasItem skips the numbers that have no entry.
    for (UINT id = IDM_VIDEO_DEVICE_FIRST; id <= IDM_AUDIO_DEVICE_LAST; ++id) {
        if (HasItem(menu, id)) Enable(menu, id, idle);
    }
    // Still entries need a preview graph and no recording. Taking an image and autosaving also
    // need CapEnable.
    const bool stills = App.HavePreviewGraph && idle;
    Enable(menu, IDM_CAP_ENABLE, stills);
    Check(menu, IDM_CAP_ENABLE, App.CapEnable);
    Enable(menu, IDM_GET_IMAGE, stills && App.CapEnable);
    Enable(menu, IDM_AUTOSAVE, stills && App.CapEnable);
    Check(menu, IDM_AUTOSAVE, App.AutosaveImages);
    // Bounded by the id range as well as by the format count, so a camera with more formats than
    // reserved ids cannot reach into ids of other commands.
    for (int i = 0; i < App.StillFormatCount && i < IDM_STILL_LAST - IDM_STILL_FIRST + 1; ++i) {
        const UINT id = IDM_STILL_FIRST + static_cast<UINT>(i);
        Enable(menu, id, stills);
        Check(menu, id, id == App.CheckedStillEntry);
    }
}
