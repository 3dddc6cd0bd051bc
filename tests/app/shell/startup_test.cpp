#include "app/shell/startup.h"

#include <gtest/gtest.h>

#include <dbt.h>

#include <string>

#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "app/shell/window_fit.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

namespace {

// Each test runs in a process of its own, so start-up happens once per test.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null key deletes the whole section, so settings left by an earlier run cannot reach
        // this one and start-up falls back on its defaults.
        WriteProfileStringA(kSettingsSection, nullptr, nullptr);
        // A camera that cannot be opened: start-up runs whole but leaves the window at its first size.
        ASSERT_TRUE(UseSimulatedDevices({SimCamera("Unusable Camera", simcam::kBindFails)}));
        // The watcher has to exist before start-up, since the camera that fails to open raises a
        // message box inside InitApplication. Exactly one box is expected.
        DialogWatcher startupMessages;
        ASSERT_TRUE(InitApplication(GetModuleHandleA(nullptr), nullptr, SW_SHOWNORMAL));
        PumpMessages(100);
        ASSERT_EQ(startupMessages.Seen().size(), 1u);
    }
    void TearDown() override {
        // The tests that close the program have already destroyed the window by now, hence the
        // check.
        if (IsWindow(App.MainWindow)) DestroyWindow(App.MainWindow);
        WriteProfileStringA(kSettingsSection, nullptr, nullptr);
    }
};

// The buffer starts zeroed, so a position that does not exist yields an empty string instead of
// stray bytes. Text beyond 63 characters would be cut.
std::string MenuText(HMENU menu, UINT position) {
    char text[64] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

TEST_F(StartupTest, OpensTheMainWindowAsRegistered) {
    ASSERT_NE(App.MainWindow, nullptr);
    EXPECT_EQ(FindWindowA(MAIN_WINDOW_CLASS, "OrvantaCam"), App.MainWindow);
    EXPECT_EQ(WindowText(App.MainWindow), "OrvantaCam");
    // Windows gives classes registered by a string name atoms from 0xC000 upwards. A value of 1000
    // therefore shows that the class was registered under an integer atom.
    EXPECT_EQ(GetClassLongPtrA(App.MainWindow, GCW_ATOM), 1000u);
    EXPECT_EQ(GetClassLongPtrA(App.MainWindow, GCL_STYLE),
              static_cast<ULONG_PTR>(CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW));
    // A class may name a system colour instead of a brush handle, as the colour index plus one,
    // which keeps index 0 distinct from a null brush.
    EXPECT_EQ(GetClassLongPtrA(App.MainWindow, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    EXPECT_NE(GetClassLongPtrA(App.MainWindow, GCLP_HICON), 0u);

    const LONG style = GetWindowLongA(App.MainWindow, GWL_STYLE);
    // Masking first demands every listed bit but ignores others, such as WS_VISIBLE, that the
    // running window also carries.
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    EXPECT_TRUE(IsWindowVisible(App.MainWindow));
    RECT r;
    GetWindowRect(App.MainWindow, &r);
    // These are outer sizes, frame and menu included, unlike the client sizes that ResizeToVideo
    // is tested with.
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 300);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(App.Accelerators, nullptr);  // the program has no accelerator table
}

TEST_F(StartupTest, MenuBarHasTheSixPopupsInOrder) {
    HMENU bar = GetMenu(App.MainWindow);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 6);
    const char* names[] = {"&File", "&Devices", "&Options", "&Capture", "&StiCap", "&Help"};
    for (UINT i = 0; i < 6; ++i) {
        EXPECT_EQ(MenuText(bar, i), names[i]);
        // GetSubMenu returns null for a plain command, so this also proves that each entry opens a
        // popup.
        EXPECT_NE(GetSubMenu(bar, static_cast<int>(i)), nullptr) << names[i];
    }
    // Positions count from zero: 3 is the Capture popup, and 4 is the fifth entry in it.
    HMENU masterStream = GetSubMenu(GetSubMenu(bar, 3), 4);
    ASSERT_NE(masterStream, nullptr);
    EXPECT_EQ(GetMenuItemID(masterStream, 0), 38u);
    EXPECT_EQ(GetMenuItemID(masterStream, 1), 39u);
    EXPECT_EQ(GetMenuItemID(masterStream, 2), 40u);
}

TEST_F(StartupTest, MenuResourceHoldsTheStillResolutionPlaceholders) {
    // Start-up replaces the placeholders with the camera's formats, so the resource itself is read.
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1000));
    ASSERT_NE(menu, nullptr);
    // Position 4 is the StiCap popup, whose third entry holds the resolutions.
    HMENU stillResolutions = GetSubMenu(GetSubMenu(menu, 4), 2);
    ASSERT_NE(stillResolutions, nullptr);
    ASSERT_EQ(GetMenuItemCount(stillResolutions), 10);
    for (UINT i = 0; i < 10; ++i) {
        // The ids must be consecutive, running from 40009 for item0 to 40018 for item9.
        EXPECT_EQ(GetMenuItemID(stillResolutions, static_cast<int>(i)), 40009u + i);
        EXPECT_EQ(MenuText(stillResolutions, i), "item" + std::to_string(i));
    }
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 1)), 1);  // the Devices placeholder separator
    // A loaded menu that is not attached to a window is not freed with one, so it is destroyed
    // here.
    DestroyMenu(menu);
}

TEST_F(StartupTest, StatusBarSitsAlongTheBottomEdge) {
    ASSERT_NE(App.StatusWindow, nullptr);
    char cls[32] = {};
    GetClassNameA(App.StatusWindow, cls, sizeof cls);
    EXPECT_STREQ(cls, "StatusClass");
    EXPECT_EQ(GetParent(App.StatusWindow), App.MainWindow);
    HWND pane = GetDlgItem(App.StatusWindow, kStatusTextId);
    ASSERT_NE(pane, nullptr);
    GetClassNameA(pane, cls, sizeof cls);
    EXPECT_STREQ(cls, "SText");

    RECT client, bar;
    GetClientRect(App.MainWindow, &client);
    GetWindowRect(App.StatusWindow, &bar);
    // A RECT is laid out as two points, so mapping two points from the screen (the null window)
    // converts the whole rectangle to client coordinates.
    MapWindowPoints(nullptr, App.MainWindow, reinterpret_cast<POINT*>(&bar), 2);
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    const int h = StatusBarHeight();
    // The bar's side and bottom borders lie just outside the client area, so only its top border
    // shows. With borders of 1, a bar height of 18 and a client 240 high, the bar starts at 221,
    // is 20 high and ends at 241.
    EXPECT_EQ(bar.left, -bx);
    EXPECT_EQ(bar.top, client.bottom - (h + by));
    EXPECT_EQ(bar.right - bar.left, client.right + 2 * bx);
    EXPECT_EQ(bar.bottom - bar.top, h + 2 * by);
}

// The profile section was empty at start-up, so the settings among these values are the defaults.
TEST_F(StartupTest, StartsWithSettingsLoadedAndRecordingArmed) {
    EXPECT_EQ(App.RecordingArmed, 1);
    EXPECT_EQ(App.WantPreview, 1);
    EXPECT_DOUBLE_EQ(App.FrameRate, 30.0);
    EXPECT_EQ(App.AutosaveCounter, 0);
    EXPECT_EQ(App.ImageFileType, 0);
    EXPECT_EQ(App.Mpeg2Mode, 0);
    EXPECT_NE(App.DeviceNotification.Register, nullptr);
    EXPECT_NE(App.DeviceNotification.Unregister, nullptr);
}

TEST_F(StartupTest, CloseSavesTheSettingsAndTheLoopEndsWithExitCodeZero) {
    // Changed in memory just before closing, so that the profile can show that the save takes the
    // current state.
    App.MasterStream = -1;
    // Posted, not sent, so that the close is handled inside RunMessageLoop, which has to end by
    // itself once the window is gone.
    PostMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_FALSE(IsWindow(App.MainWindow));
    EXPECT_EQ(App.DeviceNotification.Handle, nullptr);
    char value[16];
    GetProfileStringA(kSettingsSection, "MasterStream", "", value, sizeof value);
    EXPECT_STREQ(value, "-1");
    GetProfileStringA(kSettingsSection, "FrameRate", "", value, sizeof value);
    // The rate is stored as the length of a frame in 100-nanosecond units: 10,000,000 / 30 is
    // 333,333.3, and the fraction is dropped.
    EXPECT_STREQ(value, "333333");
}

TEST_F(StartupTest, ExitCommandClosesThroughTheSameShutdown) {
    // Command 4 must end the loop and save just as WM_CLOSE does. The section was emptied in
    // SetUp, so finding a value proves the save.
    PostMessageA(App.MainWindow, WM_COMMAND, 4, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    char value[16];
    GetProfileStringA(kSettingsSection, "WantPreview", "", value, sizeof value);
    EXPECT_STREQ(value, "1");
}

TEST_F(StartupTest, EndOfSessionSavesOnlyWhenWindowsEnds) {
    struct Case { WPARAM ending; LPARAM flags; bool saves; };
    // Zero in both parameters means that the session goes on after all, and nothing may be
    // written. Either a true wParam or the logoff flag alone is enough to save.
    const Case cases[] = {{0, 0, false}, {TRUE, 0, true}, {0, static_cast<LPARAM>(ENDSESSION_LOGOFF), true}};
    for (const Case& c : cases) {
        // Emptied before each case, or a value saved by one case would still be there for the
        // next. The handler must also leave the window alive, as all the cases use the same one.
        WriteProfileStringA(kSettingsSection, nullptr, nullptr);
        SendMessageA(App.MainWindow, WM_ENDSESSION, c.ending, c.flags);
        char value[16];
        GetProfileStringA(kSettingsSection, "CaptureAudio", "<none>", value, sizeof value);
        EXPECT_STREQ(value, c.saves ? "1" : "<none>") << "wParam " << c.ending << " lParam " << c.flags;
    }
}

TEST_F(StartupTest, SystemColourChangeReachesTheStatusBar) {
    // Windows tells only top-level windows; the bar's edges must follow all the same.
    const int elements[] = {COLOR_BTNSHADOW};
    const COLORREF original[] = {GetSysColor(COLOR_BTNSHADOW)};
    const COLORREF changed[] = {RGB(200, 30, 40)};
    ASSERT_TRUE(SetSysColors(1, elements, changed));
    // Sent directly, so the window has dealt with the new colour before the text is set and the
    // pane captured.
    SendMessageA(App.MainWindow, WM_SYSCOLORCHANGE, 0, 0);
    StatusSetText(App.StatusWindow, "colours");
    PumpMessages(100);
    HWND pane = GetDlgItem(App.StatusWindow, kStatusTextId);
    RECT r;
    GetWindowRect(pane, &r);
    const auto pixels = CaptureScreenRect(r);
    // System colours belong to the whole desktop, so they are put back before any check on the
    // pixels can end the test early.
    SetSysColors(1, elements, original);
    SendMessageA(App.MainWindow, WM_SYSCOLORCHANGE, 0, 0);
    const int width = r.right - r.left, height = r.bottom - r.top;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
    // Pixels are stored row by row as 0xRRGGBB, so RGB(200, 30, 40) reads C8 1E 28. The index
    // picks the first pixel of the middle row: with a pane 300 wide and 18 high, 9 * 300 = 2700.
    EXPECT_EQ(pixels[static_cast<size_t>(height / 2) * width], 0xC81E28u);  // the left edge
    EXPECT_EQ(pixels[static_cast<size_t>(width / 2)], 0xC81E28u);           // the top edge
}

TEST_F(StartupTest, ErrorMessageShowsTheFormattedTextInATaskModalBox) {
    DialogWatcher watcher;
    ShowErrorMessage("ERROR during capture, error code=%08x", 0x80004005u);
    // The message is longer than the box may show. It must be cut to 2047 characters, which with
    // the terminator makes 2048, and not overflow or be dropped.
    ShowErrorMessage("%s", std::string(3000, 'x').c_str());
    ASSERT_TRUE(watcher.WaitForCount(2, 5000));
    const auto seen = watcher.Seen();
    EXPECT_EQ(seen[0].Text, "ERROR during capture, error code=80004005");
    EXPECT_EQ(seen[0].Caption, "Error");  // the platform's default caption
    EXPECT_EQ(seen[0].Owner, App.MainWindow);
    EXPECT_TRUE(seen[0].HasIcon);
    EXPECT_EQ(seen[1].Text, std::string(2047, 'x'));
}

TEST_F(StartupTest, ResizeToVideoFitsTheClientAreaAboveTheStatusBar) {
    struct Size { int width, height; };
    // The sizes go down as well as up, so the window has to shrink and grow from whatever the
    // previous size left.
    for (Size s : {Size{640, 480}, Size{320, 240}, Size{352, 288}, Size{160, 120}, Size{800, 600}}) {
        ResizeToVideo(s.width, s.height);
        PumpMessages(30);
        RECT client;
        GetClientRect(App.MainWindow, &client);
        EXPECT_EQ(client.right, s.width) << s.width << "x" << s.height;
        // The extra height is the bar plus its top border. With a bar of 18 and a border of 1, 240
        // rows of video need a client of 259, and the bar then starts at 259 - 19 = 240, right
        // below the picture.
        EXPECT_EQ(client.bottom, s.height + StatusBarHeight() + GetSystemMetrics(SM_CYBORDER))
            << s.width << "x" << s.height;
    }
    ResizeToVideo(640, 480);
    PumpMessages(100);
    SaveScreenshot(App.MainWindow, "startup_main_window_640x480");
}

// A video larger than the desktop: the window shrinks the picture in its proportions and moves
// so that all of it, the status line included, stays within the work area.
TEST_F(StartupTest, ResizeToVideoKeepsAVideoLargerThanTheDesktopWithinTheWorkArea) {
    RECT work = {};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    struct Size { int width, height; };
    for (Size s : {Size{1280, 1024}, Size{1600, 1200}, Size{1920, 480}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        SetWindowPos(App.MainWindow, nullptr, 300, 200, 320, 300, SWP_NOZORDER);
        ResizeToVideo(s.width, s.height);
        PumpMessages(30);
        RECT window, client;
        GetWindowRect(App.MainWindow, &window);
        GetClientRect(App.MainWindow, &client);
        EXPECT_GE(window.left, work.left);
        EXPECT_GE(window.top, work.top);
        EXPECT_LE(window.right, work.right);
        EXPECT_LE(window.bottom, work.bottom);
        const int videoHeight = client.bottom - StatusBarHeight() - GetSystemMetrics(SM_CYBORDER);
        ASSERT_GT(client.right, 0);
        ASSERT_GT(videoHeight, 0);
        EXPECT_LT(client.right, s.width);
        // The picture's proportions, to a pixel.
        const long long cross = static_cast<long long>(client.right) * s.height -
                                static_cast<long long>(videoHeight) * s.width;
        EXPECT_LT(cross < 0 ? -cross : cross, s.width) << client.right << "x" << videoHeight;
        // The status line is on the screen.
        HWND bar = FindWindowExA(App.MainWindow, nullptr, kStatusBarClass, nullptr);
        ASSERT_NE(bar, nullptr);
        RECT barRect;
        GetWindowRect(bar, &barRect);
        EXPECT_GT(barRect.bottom - barRect.top, 4);
        EXPECT_LE(barRect.bottom, work.bottom);
    }
    ResizeToVideo(1280, 1024);
    PumpMessages(100);
    SaveScreenshot(nullptr, "startup_main_window_1280x1024_on_1024x768");
}

TEST_F(StartupTest, AboutBoxShowsNameVersionAndIcon) {
    DialogWatcher watcher;
    SendMessageA(App.MainWindow, WM_COMMAND, 36, 0);  // returns once the box is answered
    ASSERT_EQ(watcher.Seen().size(), 1u);
    const SeenDialog about = watcher.Seen()[0];
    // The caption contains Chinese characters, so it is compared as wide text, which does not
    // depend on the system code page.
    EXPECT_EQ(about.CaptionW, L"\u5173\u4e8e OrvantaCam...");
    EXPECT_EQ(about.Owner, App.MainWindow);
    EXPECT_TRUE(about.HasIcon);
    ASSERT_EQ(about.Texts.size(), 2u);
    EXPECT_EQ(about.Texts[0], L"OrvantaCam - Video && Audio tool");  // shown with one ampersand
    EXPECT_EQ(about.Texts[1], L"Version 1.00");
}

TEST_F(StartupTest, CaptureDeviceArrivalMarksTheDevicesMenuStale) {
    // The menu goes stale only when event, class and type all match: event 0x8000 or 0x8004, the
    // capture interface class, and type 5. Each of the last three cases breaks just one of these
    // conditions.
    struct Case { WPARAM event; GUID cls; DWORD type; bool stale; };
    const GUID other = {0x53f5630d, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
    const Case cases[] = {
        {0x8000, kCaptureInterfaceClass, 5, true},  {0x8004, kCaptureInterfaceClass, 5, true},
        {0x8004, other, 5, false},                  {0x8003, kCaptureInterfaceClass, 5, false},
        {0x8000, kCaptureInterfaceClass, 2, false},
    };
    for (const Case& c : cases) {
        // Set again for each case, because a stale result leaves the flag at 0 and would hide a
        // later wrong one.
        App.DevicesMenuFresh = 1;
        DEV_BROADCAST_DEVICEINTERFACE_A broadcast = {};
        broadcast.dbcc_size = sizeof broadcast;
        broadcast.dbcc_devicetype = c.type;
        broadcast.dbcc_classguid = c.cls;
        // The broadcast lives on the stack. That is sound because SendMessage returns only after
        // the window has handled it.
        SendMessageA(App.MainWindow, WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(&broadcast));
        EXPECT_EQ(App.DevicesMenuFresh, c.stale ? 0 : 1) << "event " << c.event << " type " << c.type;
    }
}

// Windows ends the session while start-up still waits for the "no camera" boxes, before the
// settings are read: the user's profile must come through unchanged.
TEST(StartupWithoutCamera, EndOfSessionBeforeTheSettingsAreReadKeepsTheProfile) {
    // No fixture runs here, so the test empties the section itself, both now and at its end.
    WriteProfileStringA(kSettingsSection, nullptr, nullptr);
    const struct { const char* key; const char* value; } stored[] = {
        {"ImgFilePath", "C:\\Pics\\Image"}, {"VideoDevice2", "@device:sw:{gone}\\camera"},
        {"CaptureAudio", "0"}, {"WantPreview", "1"}, {"MasterStream", "-1"}, {"UseFrameRate", "1"},
        {"FrameRate", "400000"}, {"UseTimeLimit", "1"}, {"TimeLimit", "12"},
    };
    for (const auto& s : stored) WriteProfileStringA(kSettingsSection, s.key, s.value);
    // The fallback text tells a missing key from one that is stored empty, a difference the check
    // on VideoDevice2 below depends on.
    auto read = [](const char* key) {
        char value[256] = {};
        GetProfileStringA(kSettingsSection, key, "<absent>", value, sizeof value);
        return std::string(value);
    };

    ASSERT_TRUE(UseSimulatedDevices({SimMicrophone()}));
    // The callback runs while the box is still open, which places the end of the session in the
    // middle of start-up. Returning IDOK then answers the box and lets start-up go on. The
    // ten-second limit keeps a window that does not respond from hanging the test.
    DialogWatcher boxes(GetCurrentProcessId(), [](HWND, const SeenDialog& seen) {
        if (seen.Text == "Please check you camera plug in!") {
            DWORD_PTR result = 0;
            SendMessageTimeoutA(App.MainWindow, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF),
                                SMTO_NORMAL, 10000, &result);
        }
        return IDOK;
    });
    ASSERT_TRUE(InitApplication(GetModuleHandleA(nullptr), nullptr, SW_SHOWNORMAL));
    ASSERT_EQ(boxes.Seen().size(), 2u);
    // Had the early end of session saved anything, defaults would have replaced these values.
    for (const auto& s : stored) EXPECT_EQ(read(s.key), s.value) << s.key;
    // 10,000,000 / 400,000 is 25, so start-up did go on to read the stored settings after the
    // boxes were answered.
    EXPECT_DOUBLE_EQ(App.FrameRate, 25.0);

    // Once read, the settings are written at the end of a session as usual.
    App.TimeLimit = 30;
    SendMessageA(App.MainWindow, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF));
    EXPECT_EQ(read("TimeLimit"), "30");
    EXPECT_EQ(read("FrameRate"), "400000");
    EXPECT_EQ(read("VideoDevice2"), "");  // no camera was chosen

    if (IsWindow(App.MainWindow)) DestroyWindow(App.MainWindow);
    WriteProfileStringA(kSettingsSection, nullptr, nullptr);
}

}  // namespace
