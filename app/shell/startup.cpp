/*
 * Brings the program up and then runs its message loop until WM_QUIT. InitApplication works in a
 * fixed order: COM, window class, windows, stored settings, device menu, then the switch to the
 * stored devices, with device notifications last. Results go into App, which the window procedure
 * already reads while start-up is still running. RunMessageLoop follows a successful start and
 * closes COM at its end.
 */
#include "app/shell/startup.h"

#include <dbt.h>

#include <cstdio>

#include "app/graph/devices.h"
#include "app/shell/app_state.h"
#include "app/shell/main_window.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "resources/orvantacam_ids.h"

const char kMainWindowTitle[] = "OrvantaCam";

namespace {

BOOL RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, "CamAppIcon");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour is passed as its index plus one, so that index 0 is not mistaken for no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    // The menu comes with the class, which is why the window is created with a null menu.
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAIN_MENU);
    wc.lpszClassName = MAIN_WINDOW_CLASS;
    return RegisterClassA(&wc) != 0;
}

// Gives null when the module lacks the entry. Fn must match the real signature and calling
// convention, since the cast checks nothing.
template <typename Fn>
Fn LookUpEntry(HMODULE module, const char* name) {
    // Function pointers of different signatures: the cast goes through void* on purpose.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The entries are looked up at run time, so the program also starts where they are absent. Handle
// then stays null and ShutDownAndSaveSettings skips the unregistering.
void RegisterForDeviceNotifications() {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    DeviceNotificationRegistration& reg = App.DeviceNotification;
    reg.Handle = nullptr;
    reg.Unregister = user32 ? LookUpEntry<UnregisterDeviceNotificationFn>(user32, "UnregisterDeviceNotification") : nullptr;
    reg.Register = user32 ? LookUpEntry<RegisterDeviceNotificationAFn>(user32, "RegisterDeviceNotificationA") : nullptr;
    if (!reg.Register) return;

    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The same interface class that NoteDeviceChange tests for.
    filter.dbcc_classguid = kCaptureInterfaceClass;
    reg.Handle = reg.Register(App.MainWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void ClearDeviceChoice() {
    ReleaseDeviceMonikers();
    App.Mpeg2Mode = 0;
    App.FileSizeLimitReached = 0;
    App.AudioFilterFailureShown = 0;
    App.CompressorFilter = nullptr;
    App.SmartTeeFilter = nullptr;
}

}  // namespace

BOOL InitApplication(HINSTANCE instance, HINSTANCE previousInstance, int showCommand) {
    // Comes before all COM use on this thread; RunMessageLoop makes the matching CoUninitialize
    // call.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    App.AppInstance = instance;
    App.Accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));

    // Win32 passes a null previous instance, so each process registers the class for itself.
    if (!previousInstance && !RegisterMainWindowClass(instance)) return FALSE;

    App.MainWindow = CreateWindowExA(0, MAIN_WINDOW_CLASS, kMainWindowTitle,
                                     WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, 0, 320, 300,
                                     nullptr, nullptr, instance, nullptr);

    StatusRegisterClasses(instance, previousInstance);
    // Created with no size: the WM_SIZE that comes with showing the main window lets
    // PlaceStatusBarAndVideo put it in place.
    App.StatusWindow = CreateWindowExA(0, kStatusBarClass, nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, 0, 0, 0, 0,
                                       App.MainWindow, nullptr, instance, nullptr);

    ShowWindow(App.MainWindow, showCommand);

    LoadImagePathSetting();
    ClearDeviceChoice();

    char videoName[kDeviceNameSize];
    char audioName[kDeviceNameSize];
    LoadDeviceNameSettings(videoName, audioName);

    // Marks the device list as stale so that the first menu is built from the devices present now.
    App.DevicesMenuFresh = 0;
    RebuildDevicesMenu();

    // Loaded before the devices are switched to, so that the stored audio, preview and frame-rate
    // choices are already in App by then.
    LoadOptionSettings();
    App.RecordingArmed = 1;

    // Cleared before the switch and tested after it: a nonzero value below means the chosen device
    // has a still pin.
    App.HasStillPin = 0;
    App.LastFrameCount = 0;

    SwitchDevicesByName(videoName, audioName);

    if (App.HasStillPin) {
        App.CapEnable = 1;
        App.AutosaveImages = 0;
        App.StillFrameReady = 0;
        // The starting still size is taken from the selected entry of the format table, which is
        // read only when a still pin was found.
        const BITMAPINFOHEADER& format = App.StillFormatTable[App.StillFormatIndex].bmiHeader;
        App.StillWidth = format.biWidth;
        App.StillHeight = format.biHeight;
    }
    App.AutosaveCounter = 0;
    App.ImageFileType = 0;

    RegisterForDeviceNotifications();

    char title[340];
    snprintf(title, sizeof title, "%s", kMainWindowTitle);
    SetWindowTextA(App.MainWindow, title);
    return TRUE;
}

int RunMessageLoop() {
    MSG msg;
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            // A translated key has already been delivered as a command, so it must not be
            // dispatched again as a keystroke.
            if (TranslateAcceleratorA(App.MainWindow, App.Accelerators, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            // Sleeps until a new message arrives; without it the loop would spin on an empty
            // queue.
            WaitMessage();
        }
    }
    CoUninitialize();
    // The exit code is the value given to PostQuitMessage, which is 0 from WM_DESTROY.
    return static_cast<int>(msg.wParam);
}
