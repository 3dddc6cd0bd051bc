// The program on the camera variants: which options, inputs and corrections each one gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/graph/crossbar_router.h"
#include "app/shell/app_state.h"
#include "app/shell/commands.h"
#include "app/shell/settings.h"
#include "resources/orvantacam_ids.h"
#include "app/graph/devices.h"
#include "tests/app/app_fixture.h"
#include "tests/app/graph/category_count_camera.h"

namespace {

using DeviceVariantsTest = AppTest;

// The run-time entries of the Options menu (from position 4 on), as "id label".
std::vector<std::string> OptionEntries() {
    std::vector<std::string> out;
    const auto entries = ReadMenu(TopMenu(MENU_POS_OPTIONS));
    // The first four entries are fixed and are skipped. A menu with four entries or fewer gives an
    // empty list.
    for (size_t i = 4; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        // Separators and popups are told apart first because only ordinary entries are identified
        // by their id. An entry with id 42 becomes "42 Video Capture Filter...".
        out.push_back(e.Separator ? "-" : e.Popup ? "popup " + e.Text : std::to_string(e.Id) + " " + e.Text);
    }
    return out;
}

TEST_F(DeviceVariantsTest, OptionsListThePagesEachCameraOffers) {
    struct Case {
        const char* name;
        unsigned long flags;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"plain camera", 0, {"42 Video Capture Filter...", "43 Video Capture Pin..."}},
        // The preview pin's stream configuration has no pages, so it gets no entry.
        {"with preview pin", simcam::kPreviewPin, {"42 Video Capture Filter...", "43 Video Capture Pin..."}},
        // Old-style dialogs replace every other entry of the camera.
        {"old-style dialogs", simcam::kVfwDialogs, {"42 Video Format...", "43 Video Source...", "44 Video Display..."}},
    };
    // The cases share one running program: the first starts it, and the later ones exchange the
    // simulated devices beneath it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!App.MainWindow) {
            ASSERT_TRUE(StartApp({SimCamera("Cam", c.flags)}));
        } else {
            ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam", c.flags)}));
            // Marking the menu stale makes its next opening list the new devices. Clearing the
            // current device keeps the choice below from being taken for the camera already in
            // use. The menu has to open before the command is sent, because the command refers to
            // an entry in the new list.
            App.DevicesMenuFresh = 0;
            App.CurrentVideoDevice = nullptr;
            SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(TopMenu(MENU_POS_DEVICES)), 1);
            SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST, 0);
        }
        EXPECT_EQ(OptionEntries(), c.entries);
        EXPECT_TRUE(App.Previewing);
    }
}

TEST_F(DeviceVariantsTest, OldStyleFormatDialogIsShownAndThePreviewComesBack) {
    ASSERT_TRUE(StartApp({SimCamera("Cam", simcam::kVfwDialogs)}));
    // Position 0 means the format dialog is the first run-time entry, which is why the commands
    // below use offsets 0 and 1 for format and source.
    ASSERT_EQ(App.OptionEntryPos[OptionVideoFormat], 0);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_OPTION_FIRST + 0, 0);
    EXPECT_EQ(VfwDialogShownCount(0, "Format"), 1u);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_OPTION_FIRST + 1, 0);
    EXPECT_EQ(VfwDialogShownCount(0, "Source"), 1u);
    EXPECT_TRUE(App.Previewing);
}

TEST_F(DeviceVariantsTest, CrossbarInputsAreListedAndTheTunerIsRouted) {
    ASSERT_TRUE(StartApp({SimCamera("TV Card", simcam::kAnalogInput | simcam::kCompositeFirst)}));
    ASSERT_TRUE(App.Crossbar);
    // With composite listed first, route 0 is composite and route 1 is the tuner. The checks below
    // can therefore tell choosing the tuner from simply taking the first input.
    ASSERT_EQ(App.VideoInputCount, 2);
    const auto entries = OptionEntries();
    ASSERT_GE(entries.size(), 2u);
    // The input popup is added after the camera's own entries, with a separator in front, so the
    // two are looked up from the end.
    EXPECT_EQ(entries[entries.size() - 2], "-");
    EXPECT_EQ(entries.back(), "popup Video Input");

    const auto inputs = ReadMenu(App.VideoInputMenu);
    ASSERT_EQ(inputs.size(), 2u);
    // The input ids continue after the popup's own position. With the first option at 42 and the
    // popup at position 3, for instance, the inputs would start at 46.
    const UINT first = IDM_OPTION_FIRST + App.VideoInputMenuPos + 1;
    EXPECT_EQ(inputs[0].Text, "Video Composite");
    EXPECT_EQ(inputs[0].Id, first);
    EXPECT_FALSE(inputs[0].Checked);
    EXPECT_EQ(inputs[1].Text, "Video Tuner");
    EXPECT_EQ(inputs[1].Id, first + 1);
    EXPECT_TRUE(inputs[1].Checked);
    EXPECT_EQ(CrossbarRoutedInput(0, 0, 0), 1);  // the tuner input feeds the camera

    // The choice must show in both places: the simulated crossbar's route and the check mark in
    // the menu.
    SendMessageA(App.MainWindow, WM_COMMAND, first, 0);  // choose composite
    EXPECT_EQ(CrossbarRoutedInput(0, 0, 0), 0);
    const auto after = ReadMenu(App.VideoInputMenu);
    EXPECT_TRUE(after[0].Checked);
    EXPECT_FALSE(after[1].Checked);
}

TEST_F(DeviceVariantsTest, RouteOutsideTheListChangesNothing) {
    ASSERT_TRUE(StartApp({SimCamera("TV Card", simcam::kAnalogInput | simcam::kCompositeFirst)}));
    ASSERT_TRUE(App.Crossbar);
    const std::string before = CrossbarCallLog(0, 0);
    // Valid routes run from 0 to VideoInputCount - 1, so the count itself is the first one out of
    // range. The unchanged call log shows that the request was refused before it reached the
    // crossbar.
    EXPECT_EQ(App.Crossbar->SelectRoute(App.VideoInputCount), E_FAIL);
    EXPECT_EQ(App.Crossbar->CurrentInput(), 1);
    EXPECT_EQ(CrossbarCallLog(0, 0), before);
    char name[8];
    EXPECT_EQ(App.Crossbar->RouteInputName(App.VideoInputCount, name, sizeof name), E_FAIL);
    // An 8-byte buffer holds seven characters and the terminator. Cutting the name short still
    // counts as success.
    EXPECT_EQ(App.Crossbar->RouteInputName(0, name, sizeof name), S_OK);
    EXPECT_STREQ(name, "Video C");  // cut to the buffer
}

TEST(PhysicalConnectorNames, NamesKnownTypesAndCallsTheRestUnknown) {
    struct Case { LONG type; const char* name; };
    // The cases sit on the edges of the two known ranges: 1 to 13 for video and 4096 to 4105 for
    // audio. The neighbours 0, 14, 4095 and 4106 must all come out as unknown.
    for (Case c : {Case{1, "Video Tuner"}, Case{2, "Video Composite"}, Case{3, "Video SVideo"},
                   Case{13, "Video Encoder"}, Case{4096, "Audio Tuner"}, Case{4105, "Audio Decoder"},
                   Case{0, "Unknown"}, Case{14, "Unknown"}, Case{4095, "Unknown"}, Case{4106, "Unknown"}}) {
        EXPECT_STREQ(PhysicalConnectorName(c.type), c.name) << c.type;
    }
}

TEST_F(DeviceVariantsTest, TwoCrossbarsRouteTheUpstreamOneToo) {
    ASSERT_TRUE(StartApp({SimCamera("TV Card", simcam::kAnalogInput | simcam::kTwoCrossbars)}));
    ASSERT_TRUE(App.Crossbar);
    // The upstream crossbar's tuner and S-Video reach the camera through the nearer one's
    // first input; the nearer one's composite input is a route of its own.
    ASSERT_EQ(App.VideoInputCount, 3);
    const auto inputs = ReadMenu(App.VideoInputMenu);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].Text, "Video Tuner");
    EXPECT_TRUE(inputs[0].Checked);
    // The tuner is two steps away, so both crossbars must be set. Checking only the nearer one
    // would not tell the tuner from S-Video, which enters through the same input.
    EXPECT_EQ(CrossbarRoutedInput(0, 1, 0), 0);  // upstream: tuner
    EXPECT_EQ(CrossbarRoutedInput(0, 0, 0), 0);  // nearer: the input fed by the upstream crossbar
}

TEST_F(DeviceVariantsTest, InterleavedCameraCarriesItsOwnAudio) {
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");
    ASSERT_TRUE(StartApp({SimCamera("DV Camera", simcam::kInterleaved), SimMicrophone("Mic")}));
    // Audio is requested twice, by the setting and by choosing the microphone, and the interleaved
    // stream must override both.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    EXPECT_EQ(App.PlainVideoFormat, 0);
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_FALSE(App.AudioCaptureFilter);  // no audio filter beside an interleaved stream
    // The menu is not really opened, so the message that comes before opening is sent by hand to
    // bring the grayed states up to date.
    SendMessageA(App.MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(App.MainWindow)), 0);
    EXPECT_TRUE(GetMenuState(GetMenu(App.MainWindow), IDM_FRAME_RATE, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(DeviceVariantsTest, ClosedCaptionPinKeepsTheOption) {
    struct Case { unsigned long flags; int available; };
    for (Case c : {Case{simcam::kVbiPin, 1}, Case{simcam::kCcPin, 1}, Case{0, 0}}) {
        WriteProfileStringA(kSettingsSection, "CaptureCC", "1");
        if (!App.MainWindow) {
            ASSERT_TRUE(StartApp({SimCamera("Cam", c.flags)}));
        } else {
            // The profile value is for the start of the program; once it is running, the option is
            // set directly. Each case then begins with the option on, whatever the case before
            // left.
            App.CaptureCC = 1;
            ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam", c.flags)}));
            App.DevicesMenuFresh = 0;
            App.CurrentVideoDevice = nullptr;
            SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(TopMenu(MENU_POS_DEVICES)), 1);
            SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST, 0);
        }
        EXPECT_EQ(App.CcAvailable, c.available) << c.flags;
        EXPECT_EQ(App.CaptureCC, c.available) << c.flags;
        EXPECT_TRUE(App.Previewing) << c.flags;
    }
}

TEST_F(DeviceVariantsTest, VideoInputPopupGoesWhenTheNextDeviceHasNoCrossbar) {
    ASSERT_TRUE(StartApp({SimCamera("TV Card", simcam::kAnalogInput), SimCamera("Plain Camera"),
                          SimCamera("Broken Camera", simcam::kBindFails)}));
    struct Case { const char* next; UINT id; };
    for (Case c : {Case{"no crossbar", IDM_VIDEO_DEVICE_FIRST + 1}, Case{"failed set-up", IDM_VIDEO_DEVICE_FIRST + 2}}) {
        SCOPED_TRACE(c.next);
        // Each round goes back to the TV card first, so there is a popup to lose.
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST, 0);  // the TV card
        // The handle is kept because App.VideoInputMenu is cleared by the switch. IsMenu on the
        // old handle then shows that the popup was destroyed, not merely forgotten.
        HMENU popup = App.VideoInputMenu;
        ASSERT_TRUE(IsMenu(popup));
        ASSERT_GT(App.VideoInputMenuPos, 0);
        SendMessageA(App.MainWindow, WM_COMMAND, c.id, 0);
        EXPECT_FALSE(IsMenu(popup));
        EXPECT_EQ(App.VideoInputMenu, nullptr);
        EXPECT_EQ(App.VideoInputMenuPos, 0);
        for (const std::string& entry : OptionEntries()) EXPECT_NE(entry, "popup Video Input");
    }
}

// Drivers differ in the byte count they report for the pin category; a read that succeeds
// counts, whatever it says it wrote.
TEST_F(DeviceVariantsTest, PinCategoryReadCountsWhenItSucceedsWhateverItsByteCount) {
    WriteProfileStringA(kSettingsSection, "WantPreview", "0");  // the graph is only set up, never run
    ASSERT_TRUE(StartApp({SimCamera("TV Card", simcam::kAnalogInput)}));
    ASSERT_TRUE(App.VideoDeviceMonikers[0]);
    ComPtr<IMoniker> device = App.VideoDeviceMonikers[0];
    struct Case { const char* name; CategoryAnswer answer; int inputs; };
    const Case cases[] = {
        {"16 bytes", {S_OK, 16}, 3},
        {"no byte count", {S_OK, 0}, 3},
        {"4 bytes", {S_OK, 4}, 3},
        {"32 bytes", {S_OK, 32}, 3},
        {"failed read", {E_FAIL, 16}, 0},
    };
    // A successful read gives three inputs for each byte count, while the failed read leaves the
    // camera without a crossbar. The camera itself must be set up in either case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMoniker> camera = CategoryCountMoniker(device.Get(), c.answer);
        SwitchDevices(camera.Get(), nullptr);
        ASSERT_TRUE(App.VideoCaptureFilter);
        EXPECT_EQ(static_cast<bool>(App.Crossbar), c.inputs > 0);
        EXPECT_EQ(App.VideoInputCount, c.inputs);
        // Without a popup the size counts as 0, so the case with no inputs is compared without
        // reading a menu that does not exist.
        EXPECT_EQ(App.VideoInputMenu ? ReadMenu(App.VideoInputMenu).size() : 0u, static_cast<size_t>(c.inputs));
        SwitchDevices(device.Get(), nullptr);
    }
    EXPECT_TRUE(MessagesShown().empty()) << ::testing::PrintToString(MessagesShown());
}

}  // namespace
