// Runs OrvantaCam's start-up in the test's own process, on a chosen set of simulated devices,
// with every message box answered and recorded.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dialog_watcher.h"
#include "tests/support/simcam_devices.h"

struct MenuEntry {
    UINT Id = 0;
    std::string Text;
    bool Separator = false;
    bool Checked = false;
    bool Grayed = false;
    bool Disabled = false;
    bool Popup = false;
};

std::vector<MenuEntry> ReadMenu(HMENU menu);
HMENU TopMenu(int position);
// The names of the filters in the application's graph, in enumeration order.
std::vector<std::string> GraphFilterNames();
std::string StatusText();
// The value of a key of the program's profile section, "<absent>" when it has none.
std::string ProfileValue(const char* key);
// Pumps messages until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs);

class AppTest : public ::testing::Test {
protected:
    // Sets up the devices and the profile, then runs start-up; false when start-up failed.
    bool StartApp(const std::vector<SimDevice>& devices);
    void SetUp() override;
    void TearDown() override;

    std::vector<std::string> MessagesShown() const;

    std::unique_ptr<DialogWatcher> Watcher;
};
