#include "app/shell/main_window.h"

#include <dbt.h>

#include "app/graph/graph_control.h"
#include "app/shell/app_state.h"
#include "app/shell/commands.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"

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

void ReleaseDeviceMonikers() {
    App.CurrentVideoDevice = nullptr;
    App.CurrentAudioDevice = nullptr;
    for (auto& moniker : App.VideoDeviceMonikers) moniker = nullptr;
    for (auto& moniker : App.AudioDeviceMonikers) moniker = nullptr;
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
    case WM_COMMAND:
        return HandleCommand(window, wParam);
    case WM_DEVICECHANGE:
        NoteDeviceChange(wParam, lParam);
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
