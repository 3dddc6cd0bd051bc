#include "app/shell/status_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

// A COLORREF keeps red in its lowest byte, while captured pixels are 0xRRGGBB, so the bytes are
// reordered: RGB(200, 30, 40) becomes 0xC81E28.
uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A plain top-level window at a known place, holding one status bar.
class StatusBarTest : public ::testing::Test {
protected:
    // With no previous instance the window classes are registered, which may happen only once in a
    // process, so it is done for the whole suite.
    static void SetUpTestSuite() { ASSERT_TRUE(StatusRegisterClasses(GetModuleHandleA(nullptr), nullptr)); }

    void SetUp() override {
        // A bar frees the shared drawing resources when destroyed; the previous-instance
        // form creates them again without registering the classes twice.
        ASSERT_TRUE(StatusRegisterClasses(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr)));
        // A popup without a border has no frame, so the bar's position within the host is also its
        // offset on the screen.
        host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 40, 40, 820, 60, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        // The two extra pixels make room for the top and bottom lines of WS_BORDER, leaving a
        // client area exactly StatusBarHeight() high.
        bar_ = CreateWindowExA(0, kStatusBarClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, 0, 0,
                               800, StatusBarHeight() + 2, host_, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(bar_, nullptr);
        pane_ = GetDlgItem(bar_, kStatusTextId);
        ASSERT_NE(pane_, nullptr);
        PumpMessages(150);
    }
    // Destroying the host destroys the bar and its pane with it.
    void TearDown() override { DestroyWindow(host_); }

    // Returns the pane as it appears on screen, row by row from the top left. The pumping lets the
    // new text be painted before the capture.
    std::vector<uint32_t> PanePixels(const std::string& text) {
        StatusSetText(bar_, text.c_str());
        PumpMessages(100);
        RECT r;
        GetWindowRect(pane_, &r);
        return CaptureScreenRect(r);
    }

    HWND host_ = nullptr, bar_ = nullptr, pane_ = nullptr;
};

TEST_F(StatusBarTest, BarHeightIsOneAndAHalfFontHeights) {
    // The status font as the bar asks for it; the platform may substitute the face.
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN | VARIABLE_PITCH, "Helv");
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(screen, &tm);
    // GDI does not delete a font that is still selected into a device context, so the old one goes
    // back first.
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    ASSERT_GT(tm.tmHeight, 0);
    // Integer arithmetic rounds down: a font 13 high gives 39 / 2 = 19.
    EXPECT_EQ(StatusBarHeight(), tm.tmHeight * 3 / 2);
}

TEST_F(StatusBarTest, PaneFillsTheBarInsideATwoByOneMargin) {
    RECT bar, pane;
    GetClientRect(bar_, &bar);
    GetWindowRect(pane_, &pane);
    MapWindowPoints(nullptr, bar_, reinterpret_cast<POINT*>(&pane), 2);
    EXPECT_EQ(pane.left, 2);
    EXPECT_EQ(pane.top, 1);
    // The margin counts on both sides: a client 798 wide holds a pane 794 wide, from 2 to 796.
    EXPECT_EQ(pane.right - pane.left, bar.right - 4);
    EXPECT_EQ(pane.bottom - pane.top, bar.bottom - 2);
}

TEST_F(StatusBarTest, SetTextStoresTheTextAndEmptyOrMissingClearsIt) {
    char text[256];
    StatusSetText(bar_, "Captured 300 frames");
    GetWindowTextA(pane_, text, sizeof text);
    EXPECT_STREQ(text, "Captured 300 frames");
    StatusSetText(bar_, nullptr);
    GetWindowTextA(pane_, text, sizeof text);
    EXPECT_STREQ(text, "");
    // Text is put back first, so that the empty string has something to clear.
    StatusSetText(bar_, "again");
    StatusSetText(bar_, "");
    GetWindowTextA(pane_, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(StatusBarTest, DrawsASunkenFieldInButtonColours) {
    const auto pixels = PanePixels("framerate 30 f/sec");
    RECT r;
    GetClientRect(pane_, &r);
    const int w = r.right, h = r.bottom;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; };
    const uint32_t shadow = Rgb(GetSysColor(COLOR_BTNSHADOW));
    const uint32_t highlight = Rgb(GetSysColor(COLOR_BTNHIGHLIGHT));
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    // The edges are sampled at their middles, away from the corners where shadow and highlight
    // meet.
    EXPECT_EQ(at(0, h / 2), shadow);          // left edge
    EXPECT_EQ(at(w / 2, 0), shadow);          // top edge
    EXPECT_EQ(at(w - 1, h / 2), highlight);   // right edge
    EXPECT_EQ(at(w / 2, h - 1), highlight);   // bottom edge
    EXPECT_EQ(at(w - 5, h / 2), face);        // background past the text
    bool textDrawn = false;
    for (int x = 4; x < 60; ++x) {
        // One pixel of the exact text colour is enough, so the test does not depend on the shape
        // of the letters.
        for (int y = 1; y < h - 1; ++y) textDrawn |= at(x, y) == Rgb(GetSysColor(COLOR_BTNTEXT));
    }
    EXPECT_TRUE(textDrawn);
}

TEST_F(StatusBarTest, DrawsAtMost127Characters) {
    // A narrow letter keeps 127 characters short, so that wide letters drawn after them would show
    // up in the pane.
    const std::string first127(127, 'i');
    const auto cut = PanePixels(first127);
    const auto longer = PanePixels(first127 + "WWWWWWWW");
    const auto shorter = PanePixels(first127.substr(0, 120));
    EXPECT_EQ(longer, cut);
    EXPECT_NE(shorter, cut);  // the comparison can see a difference of a few characters
}

TEST_F(StatusBarTest, SystemColourChangeRecreatesTheBrushes) {
    const int elements[] = {COLOR_BTNSHADOW};
    const COLORREF original[] = {GetSysColor(COLOR_BTNSHADOW)};
    const COLORREF changed[] = {RGB(200, 30, 40)};
    ASSERT_TRUE(SetSysColors(1, elements, changed));
    // The bar is a child window, and Windows announces colour changes only to top-level windows,
    // so the message is sent by hand.
    SendMessageA(bar_, WM_SYSCOLORCHANGE, 0, 0);
    const auto pixels = PanePixels("colours");
    SetSysColors(1, elements, original);
    // With the colours restored, the bar is told again, so that its brushes match them.
    SendMessageA(bar_, WM_SYSCOLORCHANGE, 0, 0);
    RECT r;
    GetClientRect(pane_, &r);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[static_cast<size_t>(r.bottom / 2) * r.right], 0xC81E28u);
}

}  // namespace
