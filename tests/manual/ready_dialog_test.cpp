// "Ready to Capture" must show its whole sentence, as the manual quotes it: each static is
// measured with its own DC and font the way a static lays out its text, against its client area.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/capture/capture_options.h"
#include "app/shell/app_state.h"
#include "orvantacam_ids.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/window_search.h"

namespace {

struct Control {
    int Id = 0;
    std::wstring Text;
    RECT Client = {};   // its client area
    RECT Needed = {};   // what its text takes, laid out in that width
    RECT InDialog = {};  // its window, in the dialog's client coordinates
};

struct Layout {
    RECT DialogClient = {};
    std::vector<Control> Controls;
};

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// What the text of a static takes when it wraps at its client width.
RECT NeededForText(HWND control, const std::wstring& text, const RECT& client) {
    RECT needed = {0, 0, client.right, 0};
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return needed;
}

void MeasureChild(HWND child, Layout* layout) {
    Control control;
    control.Id = GetDlgCtrlID(child);
    control.Text = TextOf(child);
    GetClientRect(child, &control.Client);
    GetWindowRect(child, &control.InDialog);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&control.InDialog), 2);
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") == 0) control.Needed = NeededForText(child, control.Text, control.Client);
    layout->Controls.push_back(control);
}

// Opens the program's dialog for this file and measures it before it is cancelled.
Layout MeasureReadyDialog(const char* file) {
    App.AppInstance = GetModuleHandleA(nullptr);
    lstrcpynA(App.CaptureFileName, file, kPathSize);
    Layout layout;
    {
        DialogWatcher watcher(GetCurrentProcessId(), [&layout](HWND dialog, const SeenDialog& seen) {
            if (seen.Caption != "Ready to Capture") return IDOK;
            GetClientRect(dialog, &layout.DialogClient);
            for (HWND child : ChildWindows(dialog)) MeasureChild(child, &layout);
            return IDCANCEL;
        });
        EXPECT_FALSE(ConfirmRecording(nullptr));
    }
    return layout;
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT both = {};
    return IntersectRect(&both, &a, &b) != FALSE;
}

TEST(ReadyToCaptureDialog, ShowsItsWholeSentenceAndTheFileBelowIt) {
    const Layout layout = MeasureReadyDialog("C:\\users\\Public\\capture.avi");
    ASSERT_EQ(layout.Controls.size(), 4u);

    const Control& sentence = layout.Controls[0];
    EXPECT_EQ(sentence.Text, L"Select OK to start capture of video sequence to:");
    EXPECT_LE(sentence.Needed.right, sentence.Client.right);
    EXPECT_LE(sentence.Needed.bottom, sentence.Client.bottom)
        << "the sentence needs " << sentence.Needed.bottom << " pixels of height, the static has "
        << sentence.Client.bottom;

    const Control& file = layout.Controls[1];
    EXPECT_EQ(file.Id, IDC_CAPTURE_FILE_NAME);
    EXPECT_EQ(file.Text, L"C:\\users\\Public\\capture.avi");
    EXPECT_LE(file.Needed.bottom, file.Client.bottom);
    EXPECT_GE(file.InDialog.top, sentence.InDialog.bottom);

    // Every control inside the dialog, none over another.
    for (size_t i = 0; i < layout.Controls.size(); ++i) {
        const RECT& r = layout.Controls[i].InDialog;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= layout.DialogClient.right &&
                    r.bottom <= layout.DialogClient.bottom)
            << "control " << layout.Controls[i].Id;
        for (size_t j = i + 1; j < layout.Controls.size(); ++j) {
            EXPECT_FALSE(Overlap(r, layout.Controls[j].InDialog))
                << "controls " << layout.Controls[i].Id << " and " << layout.Controls[j].Id;
        }
    }
}

}  // namespace
