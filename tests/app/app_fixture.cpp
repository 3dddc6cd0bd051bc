/*
 * Starts the application inside the test's own process and reads back what it shows: menus, status
 * text, graph filters and profile values. A test calls StartApp, then drives the window and uses
 * the readers, most of which go through the global App record. SetUp and TearDown both renew that
 * record and empty the profile section, so no test sees another's state.
 */
#include "tests/app/app_fixture.h"

#include "app/shell/app_state.h"
#include "app/shell/main_window.h"
#include "app/shell/settings.h"
#include "app/shell/startup.h"
#include "app/shell/status_bar.h"
#include "media/filters.h"
#include "media/text_conversion.h"
#include "tests/app/fresh_app.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

std::vector<MenuEntry> ReadMenu(HMENU menu) {
    std::vector<MenuEntry> entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOA info = {};
        // Text and length are set afresh for each item, because the call overwrites cch and a
        // separator brings no text.
        char text[256] = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        MenuEntry e;
        e.Id = info.wID;
        e.Text = text;
        e.Separator = (info.fType & MFT_SEPARATOR) != 0;
        e.Checked = (info.fState & MFS_CHECKED) != 0;
        // MFS_GRAYED spans two bits, so the whole mask is compared instead of testing for any bit.
        e.Grayed = (info.fState & MFS_GRAYED) == MFS_GRAYED;
        e.Disabled = (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_DISABLED) != 0;
        e.Popup = info.hSubMenu != nullptr;
        entries.push_back(e);
    }
    return entries;
}

std::string ProfileValue(const char* key) {
    char value[1100];
    GetProfileStringA(kSettingsSection, key, "<absent>", value, sizeof value);
    return value;
}

HMENU TopMenu(int position) { return GetSubMenu(GetMenu(App.MainWindow), position); }

std::vector<std::string> GraphFilterNames() {
    std::vector<std::string> names;
    std::vector<ComPtr<IBaseFilter>> filters;
    if (!App.FilterGraph || FAILED(ListFilters(App.FilterGraph.Get(), filters))) return names;
    for (const auto& filter : filters) {
        FILTER_INFO info = {};
        filter->QueryFilterInfo(&info);
        // QueryFilterInfo returns a counted reference to the graph, which would outlive its owner
        // if it were kept.
        if (info.pGraph) info.pGraph->Release();
        char name[256];
        WideToAnsi(info.achName, name, sizeof name);
        names.push_back(name);
    }
    return names;
}

std::string StatusText() {
    char text[256] = {};
    GetDlgItemTextA(App.StatusWindow, kStatusTextId, text, sizeof text);
    return text;
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right when the tick count wraps; the condition is tested
        // first, so a timeout of 0 still checks once.
        if (GetTickCount() - start > timeoutMs) return false;
        PumpMessages(20);
    }
    return true;
}

bool AppTest::StartApp(const std::vector<SimDevice>& devices) {
    if (!UseSimulatedDevices(devices)) return false;
    // The watcher has to exist before start-up, which can already show message boxes.
    Watcher.reset(new DialogWatcher());
    return InitApplication(GetModuleHandleA(nullptr), nullptr, SW_SHOWNORMAL) != FALSE;
}

void AppTest::SetUp() {
    ResetApp();
    WriteProfileStringA(kSettingsSection, nullptr, nullptr);
}

void AppTest::TearDown() {
    if (IsWindow(App.MainWindow)) {
        SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
        if (IsWindow(App.MainWindow)) DestroyWindow(App.MainWindow);
    }
    Watcher.reset();
    ResetApp();
    // Cleared after the window has closed, because closing writes the settings.
    WriteProfileStringA(kSettingsSection, nullptr, nullptr);
}

std::vector<std::string> AppTest::MessagesShown() const {
    std::vector<std::string> texts;
    if (Watcher) {
        for (const SeenDialog& d : Watcher->Seen()) texts.push_back(d.Text);
    }
    return texts;
}
