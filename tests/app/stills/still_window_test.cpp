// The callback object and the still window: frames handed to BufferCB as the grabber would,
// and frames triggered on the simulated camera's still pin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/app_state.h"
#include "app/stills/still_grabber.h"
#include "resources/orvantacam_ids.h"
#include "simcam/frame_stamp.h"
#include "tests/app/stills/still_test_support.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

class StillWindowTest : public StillAppTest {
protected:
    void SetUp() override {
        StillAppTest::SetUp();
        ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    }
    // Opens the still window as GetImage does, without triggering the camera.
    HWND OpenWindow(LONG width, LONG height) {
        App.StillWidth = width;
        App.StillHeight = height;
        App.CapEnable = 0;  // the trigger's frame, if any, is ignored
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
        PumpMessages(300);
        App.CapEnable = 1;
        return App.StillWindow;
    }
    static SIZE ClientSize(HWND window) {
        RECT r;
        GetClientRect(window, &r);
        return {r.right, r.bottom};
    }
    // The screen colours at the middle of the client area's top and bottom quarters.
    static std::pair<COLORREF, COLORREF> TopAndBottom(HWND window) {
        RECT r;
        GetClientRect(window, &r);
        POINT top = {r.right / 2, r.bottom / 4}, bottom = {r.right / 2, r.bottom * 3 / 4};
        ClientToScreen(window, &top);
        ClientToScreen(window, &bottom);
        return {ScreenPixel(top.x, top.y), ScreenPixel(bottom.x, bottom.y)};
    }
    // The whole window, its caption and close box included, lies within the desktop's work area,
    // at the quarter-screen place wherever it fits there.
    static void ExpectWithinWorkArea(HWND window) {
        RECT work = {};
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_GE(r.left, work.left);
        EXPECT_GE(r.top, work.top);
        EXPECT_LE(r.right, work.right) << "work area " << work.right << "x" << work.bottom;
        EXPECT_LE(r.bottom, work.bottom) << "work area " << work.right << "x" << work.bottom;
        const int quarterX = GetSystemMetrics(SM_CXSCREEN) / 4, quarterY = GetSystemMetrics(SM_CYSCREEN) / 4;
        if (quarterX + (r.right - r.left) <= work.right) {
            EXPECT_EQ(r.left, quarterX);
        }
        if (quarterY + (r.bottom - r.top) <= work.bottom) {
            EXPECT_EQ(r.top, quarterY);
        }
    }
    // The client area keeps the picture's proportions, to the pixel.
    static void ExpectProportions(HWND window, LONG width, LONG height) {
        const SIZE client = ClientSize(window);
        const long long cross = static_cast<long long>(client.cx) * height - static_cast<long long>(client.cy) * width;
        EXPECT_LT(cross < 0 ? -cross : cross, std::max(width, height)) << client.cx << "x" << client.cy;
    }
};

TEST_F(StillWindowTest, TheCallbackObjectIsOneUncountedObject) {
    ISampleGrabberCB* callback = App.StillGrabberCallback;
    ASSERT_EQ(callback, StillCallbackObject());
    EXPECT_EQ(callback->AddRef(), 2u);
    EXPECT_EQ(callback->Release(), 1u);
    EXPECT_EQ(callback->Release(), 1u);  // nothing changes, however often
    void* out = nullptr;
    EXPECT_EQ(callback->QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
    EXPECT_EQ(out, callback);
    EXPECT_EQ(callback->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, callback);
    EXPECT_EQ(callback->QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(callback->SampleCB(0.0, nullptr), S_OK);
}

TEST_F(StillWindowTest, AFrameShowsTheHiddenWindowSizedCaptionedAndPaintedUpright) {
    Watchdog dog("still window sizes", 60000);
    struct Case { LONG width, height; SIZE client; const char* caption; };
    const Case cases[] = {
        {640, 480, {640, 480}, "640*480"},
        {1280, 1024, {640, 512}, "1280*1024"},  // wider than 800: half size
        {800, 600, {800, 600}, "800*600"},      // 800 itself: full size, moved up onto the desktop
        {1600, 1200, {800, 600}, "1600*1200"},  // half size, moved up onto the desktop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        HWND window = OpenWindow(c.width, c.height);
        ASSERT_TRUE(window);
        EXPECT_FALSE(IsWindowVisible(window));  // hidden until a frame arrives
        EXPECT_EQ(WindowText(window), c.caption);
        const SIZE client = ClientSize(window);
        EXPECT_EQ(client.cx, c.client.cx);
        EXPECT_EQ(client.cy, c.client.cy);
        EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_POPUP);
        EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        ExpectWithinWorkArea(window);
        RECT r;

        const LONG before = App.StillFrameReady;
        const auto frame = TestFrame(c.width, c.height, 4242);
        EXPECT_EQ(DeliverFrame(frame), S_OK);
        EXPECT_EQ(App.StillFrameReady, before + 1);
        EXPECT_EQ(StillFrameLength(), frame.size());
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(window) != FALSE; }, 5000));
        // Pixels can be read back from the screen only where the window lies on the desktop.
        GetWindowRect(window, &r);
        if (r.right <= GetSystemMetrics(SM_CXSCREEN) && r.bottom <= GetSystemMetrics(SM_CYSCREEN)) {
            // The screen shows the painting once the window system has flushed it; a loaded
            // machine can take a while.
            std::pair<COLORREF, COLORREF> colours;
            WaitFor([&] {
                colours = TopAndBottom(window);
                return colours.first == RGB(0, 0, 255) && colours.second == RGB(255, 0, 0);
            }, 5000);
            EXPECT_EQ(colours.first, RGB(0, 0, 255));  // the frame's last rows, blue, at the top
            EXPECT_EQ(colours.second, RGB(255, 0, 0));
            // What covered the window, if anything, is seen on the whole desktop.
            if (HasFailure()) {
                SaveScreenshot(nullptr, "still_window_desktop_" + std::to_string(c.width) + "x" +
                                            std::to_string(c.height));
            }
        }
        if (c.width == 640) SaveScreenshot(window, "still_window_640x480");
    }
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

TEST_F(StillWindowTest, FramesThatDoNotFillTheStillSizeAreKeptButNotPainted) {
    Watchdog dog("short frames", 60000);
    struct Case { const char* name; size_t length; size_t kept; };
    const Case cases[] = {
        {"one byte short", 640 * 480 * 3 - 1, 640 * 480 * 3 - 1},
        {"a 2048x1536 frame is cut to the buffer", 2048 * 1536 * 3, kStillFrameBufferSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is 640x480 for the short frame, 2048x1536 (shown at half size) for the long one.
        const bool big = c.length > kStillFrameBufferSize;
        HWND window = OpenWindow(big ? 2048 : 640, big ? 1536 : 480);
        ASSERT_TRUE(window);
        ExpectWithinWorkArea(window);
        ExpectProportions(window, big ? 2048 : 640, big ? 1536 : 480);
        std::vector<uint8_t> frame = TestFrame(big ? 2048 : 640, big ? 1536 : 480, 7);
        frame.resize(c.length, 0x80);
        EXPECT_EQ(DeliverFrame(frame), S_OK);
        EXPECT_EQ(StillFrameLength(), c.kept);
        EXPECT_EQ(std::memcmp(StillFrameBuffer(), frame.data(), c.kept), 0);
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(window) != FALSE; }, 5000));
        PumpMessages(200);
        const auto colours = TopAndBottom(window);
        EXPECT_NE(colours.first, RGB(0, 0, 255));
        EXPECT_NE(colours.second, RGB(255, 0, 0));
    }
}

TEST_F(StillWindowTest, WithCapEnableOffAFrameChangesNothing) {
    HWND window = OpenWindow(640, 480);
    const auto first = TestFrame(640, 480, 1);
    ASSERT_EQ(DeliverFrame(first), S_OK);
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    window = OpenWindow(640, 480);
    ASSERT_TRUE(window);
    App.AutosaveImages = 1;
    const std::string folder = FreshArtifactFolder("stills_capenable_off");
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Image", folder.c_str());
    App.ImageFileType = 2;
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAP_ENABLE, 0);
    ASSERT_EQ(App.CapEnable, 0);
    const LONG before = App.StillFrameReady;
    EXPECT_EQ(DeliverFrame(TestFrame(640, 480, 2)), S_OK);
    PumpMessages(300);
    EXPECT_EQ(App.StillFrameReady, before);
    EXPECT_EQ(std::memcmp(StillFrameBuffer(), first.data(), first.size()), 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(FileExists(folder + "\\Image0000.bmp"));
    EXPECT_EQ(App.AutosaveCounter, 0);
    App.AutosaveImages = 0;
}

TEST_F(StillWindowTest, CapEnableTogglesAndGraysGetImageAtOnce) {
    HMENU menu = GetMenu(App.MainWindow);
    ASSERT_EQ(App.CapEnable, 1);
    EnableMenuItem(menu, IDM_GET_IMAGE, MF_BYCOMMAND | MF_ENABLED);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAP_ENABLE, 0);
    EXPECT_EQ(App.CapEnable, 0);
    EXPECT_TRUE(GetMenuState(menu, IDM_GET_IMAGE, MF_BYCOMMAND) & MF_GRAYED);  // before the menu opens
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAP_ENABLE, 0);
    EXPECT_EQ(App.CapEnable, 1);
    App.CapEnable = 5;  // anything but 1 counts as off
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAP_ENABLE, 0);
    EXPECT_EQ(App.CapEnable, 1);
}

TEST_F(StillWindowTest, ExitOkCancelAndTheMainWindowsEndCloseTheWindow) {
    for (WPARAM command : {WPARAM{IDOK}, WPARAM{IDCANCEL}, WPARAM{IDM_STILL_EXIT}}) {
        SCOPED_TRACE(command);
        HWND window = OpenWindow(640, 480);
        ASSERT_TRUE(window);
        SendMessageA(window, WM_COMMAND, command, 0);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(App.StillWindow);
        // A frame after the window went: kept, nothing shown.
        EXPECT_EQ(DeliverFrame(TestFrame(640, 480, 9)), S_OK);
        PumpMessages(100);
    }
    HWND window = OpenWindow(640, 480);
    ASSERT_TRUE(window);
    // GetImage again replaces the window.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
    EXPECT_FALSE(IsWindow(window));
    ASSERT_TRUE(App.StillWindow);
    window = App.StillWindow;
    SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(App.StillWindow);
}

// The real path: GetImage triggers the camera's still pin; the frame reaches the callback on
// the streaming thread and the window shows it.
TEST_F(StillWindowTest, GetImageShowsTheTriggeredFrameOfTheChosenSize) {
    Watchdog dog("triggered stills", 90000);
    struct Case { int entry; LONG width, height; const char* caption; };
    const Case cases[] = {{2, 640, 480, "640*480"}, {1, 1280, 1024, "1280*1024"}, {3, 320, 240, "320*240"},
                          {0, 1600, 1200, "1600*1200"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        if (App.StillFormatIndex != c.entry) SendMessageA(App.MainWindow, WM_COMMAND, IDM_STILL_FIRST + c.entry, 0);
        ASSERT_TRUE(App.Previewing);
        PumpMessages(500);  // stream time starts some 200 ms after Run
        const LONG before = App.StillFrameReady;
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
        HWND window = App.StillWindow;
        ASSERT_TRUE(window);
        EXPECT_EQ(WindowText(window), c.caption);
        ASSERT_TRUE(WaitFor([&] { return App.StillFrameReady != before && IsWindowVisible(window); }, 10000));
        EXPECT_EQ(StillFrameLength(), static_cast<size_t>(c.width * c.height * 3));
        uint32_t number = 0;
        EXPECT_TRUE(simcam::ReadFrameStamp(StillFrameBuffer(), StillFrameLength(), &number));
        ExpectWithinWorkArea(window);
        PumpMessages(200);
        EXPECT_FALSE(SaveScreenshot(window, "still_window_triggered_" + std::to_string(c.width) + "x" +
                                                std::to_string(c.height)).empty());
    }
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

}  // namespace
