/*
 * Routes the main window's messages, watches running recordings and takes everything down in order
 * at the end. The timer enforces the time and file-size limits, while WM_GRAPHNOTIFY brings errors
 * and lost devices from the graph; both paths end the recording and then bring the preview back.
 * They share App, and FileSizeLimitReached tells the event path that the timer path is already
 * reporting. Message boxes dispatch further messages, so state is settled before a box is shown.
 * Except for WM_COMMAND, messages go on to DefWindowProcA after their handling here.
 */
#include "app/shell/main_window.h"

#include <dbt.h>

#include "app/capture/capture_file_choice.h"
#include "app/graph/capture_filters.h"
#include "app/graph/devices.h"
#include "app/graph/frame_counts.h"
#include "app/graph/graph_steps.h"
#include "app/graph/preview_graph.h"
#include "app/graph/recording.h"
#include "app/shell/app_state.h"
#include "app/shell/commands.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "resources/orvantacam_ids.h"

namespace {

// The bar is pushed outside the client area by one border on the left, right and bottom, so only
// its top border shows. With borders of 1, a bar height of 20 and a client area of 320 by 240, it
// sits at (-1, 219) with size 322 by 22, and the video gets the 219 rows above it.
void PlaceStatusBarAndVideo(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    const int bx = GetSystemMetrics(SM_CXBORDER);
    const int by = GetSystemMetrics(SM_CYBORDER);
    const int h = StatusBarHeight();
    MoveWindow(App.StatusWindow, -bx, client.bottom - (h + by), client.right + 2 * bx, h + 2 * by, TRUE);
    if (App.VideoWindow) App.VideoWindow->SetWindowPosition(0, 0, client.right, client.bottom - h - by);
}

void NoteDeviceChange(WPARAM event, LPARAM lParam) {
    // The event is tested first because lParam points to a device header only for certain events,
    // and the header's type is tested before the cast to the larger structure.
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
    // Only marks the list as stale. The menu is rebuilt when its popup next opens, so a burst of
    // arrivals costs nothing here.
    if (IsEqualGUID(iface->dbcc_classguid, kCaptureInterfaceClass)) App.DevicesMenuFresh = 0;
}

void OnEscape() {
    // Asks the keyboard instead of the message: the low bit is set if Escape was pressed since the
    // previous query. The query comes first, so it is made, and the bit used up, even when nothing
    // is being recorded.
    if ((GetAsyncKeyState(VK_ESCAPE) & 1) && App.Capturing) {
        EndRecording();
        PlainPreviewResume();
    }
}

void OnTimer() {
    if (GraphRunning()) RefreshStatusLine();

    // Whole seconds are compared: with a limit of 60, an elapsed 59999 ms counts as 59 and
    // recording goes on; 60000 ms ends it.
    if (App.UseTimeLimit && App.RecordingArmed &&
        (timeGetTime() - App.CaptureStartTime) / 1000 >= App.TimeLimit) {
        EndRecording();
        if (!App.WantPreview) return;
        PreviewResume();
    }

    if (!App.WantPreview || App.CaptureFileName[0] == '\0') return;
    if (!App.Capturing || App.FileSizeLimitReached) return;
    if (CaptureFileFull()) {
        // Set before the recording is ended and the box opens. Timer ticks that arrive during the
        // box then return early, and OnGraphEvents can recognise a write error from the same full
        // disk.
        App.FileSizeLimitReached = 1;
        EndRecording();
        ShowErrorMessage("Reach to file's setting size! Finish recording!");
        HaltPreview();
        PreviewResume();
    }
}

// A full disk can be reported as either of two Win32 errors or as a storage error, depending on
// which layer failed.
bool IsDiskFull(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL) ||
           hr == STG_E_MEDIUMFULL;
}

// The first line is the code, as the box has always read; a recording's box also says in
// words what happened and where the recording is.
void ReportCaptureAbort(HRESULT code, bool recording) {
    if (!recording) {
        ShowErrorMessage("ERROR during capture, error code=%08lx", static_cast<unsigned long>(code));
        return;
    }
    char description[512] = {};
    if (IsDiskFull(code)) {
        lstrcpynA(description, "The disk is full.", sizeof description);
    } else {
        // ErrorDescription leaves the text empty when the system knows no message, so a fixed
        // sentence takes its place.
        ErrorDescription(code, description, sizeof description);
        if (!description[0]) lstrcpynA(description, "The system has no description of this error.", sizeof description);
    }
    ShowErrorMessage("ERROR during capture, error code=%08lx\n%s\nThe recording was stopped and kept in \"%s\".",
                     static_cast<unsigned long>(code), description, App.CaptureFileName);
}

// One notification may stand for several queued events, so the queue is drained with a zero
// timeout. An abort is only noted in the loop and reported after it; a lost video device is
// reported at once and leaves the function.
void OnGraphEvents() {
    if (!App.MediaEvents) return;
    bool abort = false, ended = false, recording = false;
    HRESULT abortCode = S_OK;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    // The event source may go away while an event is handled, so it is held for the loop.
    ComPtr<IMediaEventEx> events = App.MediaEvents;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        if (code == EC_ERRORABORT) {
            // The first error is the cause; stopping a failed recording may report more.
            if (!abort) {
                abortCode = static_cast<HRESULT>(first);
                // Read before EndRecording, which may change the graph state; it decides whether
                // the box speaks of a kept recording.
                recording = App.HaveCaptureGraph != 0;
            }
            if (EndRecording()) ended = true;
            abort = true;
        } else if (code == EC_DEVICE_LOST && second == 0) {
            ComPtr<IBaseFilter> lost;
            auto* unknown = reinterpret_cast<IUnknown*>(first);
            // The event carries a bare IUnknown, so the filter is compared by object identity.
            // Losing some other device, such as the audio one, does not stop the capture here.
            if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IBaseFilter, lost.PutVoid())) &&
                IsSameObject(lost, App.VideoCaptureFilter)) {
                // Both the local reference and the event's own are given up before the recording
                // is stopped. This path returns early, so it must free the event parameters
                // itself.
                lost = nullptr;
                events->FreeEventParams(code, first, second);
                EndRecording();
                ShowErrorMessage("Stopping Capture (Device Lost). Select New Capture Device");
                return;
            }
        }
        events->FreeEventParams(code, first, second);
    }
    if (!abort) return;
    // A recording that the free-space floor has ended is reported and resumed by the floor: a
    // write that the same full disk made fail is no second piece of news.
    if (!ended && App.FileSizeLimitReached && App.HaveCaptureGraph) return;
    // The preview is running again before the box opens, so it does not wait for the user's
    // answer.
    PlainPreviewResume();
    ReportCaptureAbort(abortCode, recording);
}

}  // namespace

// Notifications stop first so that none arrives during the teardown. Then the order runs from the
// running graph to its parts: preview, recording, graph, filters. Clearing the handle keeps a
// second call from unregistering twice.
void ShutDownAndSaveSettings() {
    DeviceNotificationRegistration& reg = App.DeviceNotification;
    if (reg.Handle) {
        if (reg.Unregister) reg.Unregister(reg.Handle);
        reg.Handle = nullptr;
    }
    HaltPreview();
    EndRecording();
    DismantleGraph();
    ReleaseCaptureFilters();
    SaveSettings();
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        PlaceStatusBarAndVideo(window);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        break;
    }
    case WM_KEYDOWN:
        OnEscape();
        break;
    case WM_COMMAND:
        return HandleCommand(window, wParam);
    case WM_TIMER:
        OnTimer();
        break;
    case WM_INITMENU:
        UpdateMenuState(reinterpret_cast<HMENU>(wParam));
        break;
    case WM_INITMENUPOPUP:
        // Other popups also send this message; only the Devices submenu is rebuilt.
        if (reinterpret_cast<HMENU>(wParam) == GetSubMenu(GetMenu(window), MENU_POS_DEVICES)) RebuildDevicesMenu();
        break;
    case WM_DEVICECHANGE:
        NoteDeviceChange(wParam, lParam);
        break;
    case WM_SYSCOLORCHANGE:
        // Only top-level windows are told; the status bar makes its brushes from these colours.
        if (App.StatusWindow) SendMessageA(App.StatusWindow, WM_SYSCOLORCHANGE, wParam, lParam);
        break;
    case WM_GRAPHNOTIFY:
        OnGraphEvents();
        break;
    case WM_HELP:
        OpenHelpDocument(window, SW_RESTORE);
        break;
    case WM_CLOSE:
        // DefWindowProcA then destroys the window, which leads to WM_DESTROY. Device monikers are
        // released only there, after SaveSettings has asked the current video device for its name.
        ShutDownAndSaveSettings();
        break;
    case WM_ENDSESSION:
        // A zero wParam means the session is not ending, though the logoff bit alone is enough
        // here. The process may be ended once this message returns, so the settings cannot wait
        // for WM_CLOSE.
        if (wParam || (static_cast<DWORD>(lParam) & ENDSESSION_LOGOFF)) ShutDownAndSaveSettings();
        break;
    case WM_DESTROY:
        ReleaseDeviceMonikers();
        if (App.StillWindow) {
            DestroyWindow(App.StillWindow);
            App.StillWindow = nullptr;
        }
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
