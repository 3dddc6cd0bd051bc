// The Options entries of a TV capture card: each opens the property sheet of its own object
// (the crossbar next to the camera, the one upstream of it, the tuner) in the platform's frame.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/shell/app_state.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/window_search.h"

namespace {

// What a person sees in a property sheet: its tabs and the choices and numbers of its page.
struct SheetSeen {
    std::vector<std::string> Tabs;
    std::vector<std::string> Choices;  // the items of the page's drop-down list
    std::string Value;                 // the text of the page's edit box
};

std::string Narrow(const std::wstring& w) {
    char out[256] = {};
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

void ReadSheetChild(HWND child, SheetSeen* seen) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (lstrcmpiW(cls, L"SysTabControl32") == 0) {
        const LRESULT count = SendMessageW(child, TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            if (SendMessageW(child, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)))
                seen->Tabs.push_back(Narrow(text));
        }
    } else if (lstrcmpiW(cls, L"ComboBox") == 0) {
        const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            if (SendMessageW(child, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 64 &&
                SendMessageW(child, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text)) >= 0)
                seen->Choices.push_back(Narrow(text));
        }
    } else if (lstrcmpiW(cls, L"Edit") == 0) {
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        seen->Value = Narrow(text);
    }
}

class OptionsPagesTest : public AppTest {
protected:
    void StartCard() {
        ASSERT_TRUE(StartApp({SimCamera("TV Card", simcam::kAnalogInput | simcam::kTwoCrossbars | simcam::kTvTuner)}));
        Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [this](HWND dialog, const SeenDialog&) {
            SheetSeen seen;
            for (HWND child : ChildWindows(dialog)) ReadSheetChild(child, &seen);
            std::lock_guard<std::mutex> g(lock_);
            sheets_.push_back(seen);
            return IDCANCEL;
        }));
    }

    // The command of an Options entry by its label; 0 when the menu has none.
    UINT EntryId(const std::string& label) {
        for (const MenuEntry& e : ReadMenu(TopMenu(MENU_POS_OPTIONS)))
            if (e.Text == label) return e.Id;
        return 0;
    }

    std::vector<SheetSeen> Sheets() {
        std::lock_guard<std::mutex> g(lock_);
        return sheets_;
    }

    std::mutex lock_;
    std::vector<SheetSeen> sheets_;
};

TEST_F(OptionsPagesTest, EachEntryShowsTheSheetOfItsOwnObject) {
    StartCard();
    struct Case {
        const char* entry;
        std::vector<std::string> tabs;
        std::vector<std::string> choices;
        bool channel;
    };
    const Case cases[] = {
        // The crossbar next to the camera: the upstream crossbar's output and the composite input.
        {"Video Crossbar...", {"Crossbar"}, {"0: Video", "1: Composite"}, false},
        // The one upstream of it: the tuner and the S-Video input.
        {"Second Crossbar...", {"Crossbar"}, {"0: Tuner", "1: S-Video"}, false},
        {"TV Tuner...", {"TV Tuner"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const UINT id = EntryId(c.entry);
        ASSERT_NE(id, 0u);
        const size_t before = Sheets().size();
        SendMessageA(App.MainWindow, WM_COMMAND, id, 0);
        const std::vector<SheetSeen> sheets = Sheets();
        ASSERT_EQ(sheets.size(), before + 1);
        const SheetSeen& seen = sheets.back();
        EXPECT_EQ(seen.Tabs, c.tabs);
        EXPECT_EQ(seen.Choices, c.choices);
        EXPECT_EQ(seen.Value.empty(), !c.channel) << seen.Value;
        // The graph is not touched: the preview runs on.
        EXPECT_TRUE(App.Previewing);
    }
    EXPECT_EQ(EntryId("TV Audio..."), 0u);  // no audio filter with a TV audio object
}

}  // namespace
