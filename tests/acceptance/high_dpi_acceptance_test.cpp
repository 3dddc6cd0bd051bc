// OrvantaCam.exe at 96 and at 144 dots per inch. The program declares itself DPI-aware, so
// Windows does not enlarge it: what it places in pixels must grow with the DPI itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

namespace {

const char kSection[] = "vcapset";
const char kDesktopKey[] = "Control Panel\\Desktop";

// The DPI a program started from now on is given, put back as it was when the test ends.
class DpiSetting {
public:
    DpiSetting() {
        DWORD size = sizeof old_;
        had_ = RegGetValueA(HKEY_CURRENT_USER, kDesktopKey, "LogPixels", RRF_RT_REG_DWORD, nullptr, &old_, &size) ==
               ERROR_SUCCESS;
    }
    ~DpiSetting() {
        if (had_) {
            Set(old_);
        } else {
            RegDeleteKeyValueA(HKEY_CURRENT_USER, kDesktopKey, "LogPixels");
        }
    }
    static bool Set(DWORD dpi) {
        return RegSetKeyValueA(HKEY_CURRENT_USER, kDesktopKey, "LogPixels", REG_DWORD, &dpi, sizeof dpi) ==
               ERROR_SUCCESS;
    }

private:
    DWORD old_ = 96;
    bool had_ = false;
};

struct StatusLine {
    int barHeight = 0;       // the bar window's height
    int textRows = 0;        // rows of the pane that hold text pixels
    std::string text;
    DWORD exitCode = 99;
};

// The rows of the pane in which some pixel differs from the pane's background.
int TextRows(HWND pane) {
    RECT r;
    GetWindowRect(pane, &r);
    const auto pixels = CaptureScreenRect(r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 4 || height <= 2 || pixels.size() != static_cast<size_t>(width) * height) return 0;
    const uint32_t background = pixels[static_cast<size_t>(height / 2) * width + width - 3];
    int rows = 0;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 2; x < width / 2; ++x) {
            if (pixels[static_cast<size_t>(y) * width + x] != background) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

StatusLine RunAt(DWORD dpi) {
    StatusLine line;
    if (!DpiSetting::Set(dpi)) return line;
    ProgramRunner program;
    if (!program.Start("OrvantaCam.exe")) return line;
    HWND main = program.WaitForWindow("OrvantaCam", 20000);
    if (!main) return line;
    HWND bar = FindWindowExA(main, nullptr, "StatusClass", nullptr);
    HWND pane = FindWindowExA(bar, nullptr, "SText", nullptr);
    char text[256] = {};
    const DWORD start = GetTickCount();
    do {
        GetWindowTextA(pane, text, sizeof text);
        if (text[0]) break;
        Sleep(20);
    } while (GetTickCount() - start < 15000);
    Sleep(300);
    line.text = text;
    RECT r;
    GetWindowRect(bar, &r);
    line.barHeight = r.bottom - r.top;
    line.textRows = TextRows(pane);
    SaveScreenshot(main, "acceptance_status_line_" + std::to_string(dpi) + "dpi");
    PostMessageA(main, WM_CLOSE, 0, 0);
    program.WaitForExit(15000, &line.exitCode);
    return line;
}

TEST(HighDpiAcceptance, TheStatusLineGrowsWithTheScreensDpi) {
    // Coordinates and screen pixels as they are, not as a 96-dpi program would be shown them.
    SetProcessDPIAware();
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    WriteProfileStringA(kSection, nullptr, nullptr);
    DpiSetting restore;
    const StatusLine normal = RunAt(96);
    const StatusLine high = RunAt(144);
    WriteProfileStringA(kSection, nullptr, nullptr);
    std::printf("status bar %d -> %d pixels high, text %d -> %d rows\n", normal.barHeight, high.barHeight,
                normal.textRows, high.textRows);
    ASSERT_FALSE(normal.text.empty());
    ASSERT_FALSE(high.text.empty());
    EXPECT_EQ(normal.exitCode, 0u);
    EXPECT_EQ(high.exitCode, 0u);
    ASSERT_GT(normal.barHeight, 4);
    ASSERT_GT(normal.textRows, 3);
    // One and a half times the size, give or take a pixel of rounding each way.
    EXPECT_GE(high.barHeight * 2, normal.barHeight * 3 - 4) << normal.barHeight << " -> " << high.barHeight;
    EXPECT_GE(high.textRows * 2, normal.textRows * 3 - 4) << normal.textRows << " -> " << high.textRows;
}

}  // namespace
