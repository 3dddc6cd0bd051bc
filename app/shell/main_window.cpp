#include "app/shell/main_window.h"

#include <dbt.h>

#include "app/capture/capture_file.h"
#include "app/graph/capture_filters.h"
#include "app/graph/devices.h"
#include "app/graph/preview_graph.h"
#include "app/graph/recording.h"
#include "app/shell/app_state.h"
#include "app/shell/commands.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "resources/orvantacam_ids.h"

namespace {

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
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
    if (IsEqualGUID(iface->dbcc_classguid, kCaptureInterfaceClass)) App.DevicesMenuFresh = 0;
}

void OnEscape() {
    if ((GetAsyncKeyState(VK_ESCAPE) & 1) && App.Capturing) {
        EndRecording();
        PlainPreviewResume();
    }
}

void OnTimer() {
    if (App.Capturing || App.Previewing) RefreshStatusLine(FALSE);

    if (App.UseTimeLimit && App.RecordingArmed &&
        (timeGetTime() - App.CaptureStartTime) / 1000 >= App.TimeLimit) {
        EndRecording();
        if (!App.WantPreview) return;
        PreviewResume();
    }

    if (!App.WantPreview || App.CaptureFileName[0] == '\0') return;
    if (!App.Capturing || App.FileSizeLimitReached) return;
    // The disk is found from the file's full path, so a network share is measured too; a
    // failed query counts as no free space.
    const LONGLONG freeKB = DiskFreeKB(App.CaptureFileName);
    const LONGLONG freeMB = freeKB < 0 ? 0 : freeKB / 1024;
    if (freeMB < static_cast<LONGLONG>(App.FreeSpaceFloorMB)) {
        App.FileSizeLimitReached = 1;
        EndRecording();
        ShowErrorMessage("Reach to file's setting size! Finish recording!");
        HaltPreview();
        PreviewResume();
    }
}

void OnGraphEvents() {
    if (!App.MediaEvents) return;
    bool abort = false;
    HRESULT abortCode = S_OK;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    // The event source may go away while an event is handled, so it is held for the loop.
    ComPtr<IMediaEventEx> events = App.MediaEvents;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        if (code == EC_ERRORABORT) {
            EndRecording();
            abort = true;
            abortCode = static_cast<HRESULT>(first);
        } else if (code == EC_DEVICE_LOST && second == 0) {
            ComPtr<IBaseFilter> lost;
            auto* unknown = reinterpret_cast<IUnknown*>(first);
            if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IBaseFilter, lost.PutVoid())) &&
                IsSameObject(lost, App.VideoCaptureFilter)) {
                lost = nullptr;
                events->FreeEventParams(code, first, second);
                EndRecording();
                ShowErrorMessage("Stopping Capture (Device Lost). Select New Capture Device");
                return;
            }
        }
        events->FreeEventParams(code, first, second);
    }
    if (abort) {
        PlainPreviewResume();
        ShowErrorMessage("ERROR during capture, error code=%08lx", static_cast<unsigned long>(abortCode));
    }
}

}  // namespace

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
        ShutDownAndSaveSettings();
        break;
    case WM_ENDSESSION:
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
