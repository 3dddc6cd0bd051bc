#include "app/stills/still_commands.h"

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "app/graph/preview_graph.h"
#include "app/stills/still_files.h"
#include "app/stills/still_handoff.h"
#include "app/stills/still_window.h"
#include "media/com_ptr.h"
#include "media/filters.h"
#include "resources/orvantacam_ids.h"

namespace {

void CloseStillWindow() {
    if (!App.StillWindow) return;
    DestroyWindow(App.StillWindow);
    App.StillWindow = nullptr;
}

void TriggerStillPin() {
    if (App.CaptureBuilder) ::TriggerStillPin(App.CaptureBuilder->InnerBuilder.Get(), App.VideoCaptureFilter.Get());
}

}  // namespace

void ToggleCapEnable(HWND window) {
    App.CapEnable = App.CapEnable != 1 ? 1 : 0;
    if (!App.CapEnable) EnableMenuItem(GetMenu(window), IDM_GET_IMAGE, MF_BYCOMMAND | MF_GRAYED);
}

void GetImage() {
    if (App.Capturing) return;
    CloseStillWindow();
    EnsureStillHandOff();  // the frame's show request comes through it
    App.StillWindow = CreateDialogParamA(App.AppInstance, MAKEINTRESOURCEA(IDD_STILL_WINDOW), nullptr,
                                         StillWindowProc, 0);
    if (!App.StillWindow) return;
    SetWindowLongA(App.StillWindow, GWL_STYLE, GetWindowLongA(App.StillWindow, GWL_STYLE) | WS_POPUP);
    TriggerStillPin();
}

void ChooseStillResolution(int entry) {
    // Only listed formats carry a menu entry; another number names no format.
    if (entry < 0 || entry >= App.StillFormatCount) return;
    CloseStillWindow();
    App.StillFormatIndex = entry;
    App.CapEnable = 1;
    App.CheckedStillEntry = IDM_STILL_FIRST + static_cast<UINT>(entry);
    App.StillWidth = App.StillFormatTable[entry].bmiHeader.biWidth;
    App.StillHeight = App.StillFormatTable[entry].bmiHeader.biHeight;
    if (App.WantPreview) HaltPreview();
    GraphReset();
    PreviewResume();
}

void ToggleAutosaveImages(HWND window) {
    // Turning autosave on restarts the numbering at 0 and asks for a path; cancelling that dialog
    // makes ChooseImageFolder set the flag back to 0.
    App.AutosaveImages = App.AutosaveImages != 1 ? 1 : 0;
    if (!App.AutosaveImages) return;
    App.AutosaveCounter = 0;
    ChooseImageFolder(window, App.ImgFilePath, kPathSize);
}
