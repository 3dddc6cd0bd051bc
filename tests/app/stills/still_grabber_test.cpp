// The Still Resolutions menu built from the still pin, and the grabber hung on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/stills/still_grabber.h"
#include "media/media_types.h"
#include "media/pins.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/stills/fake_still_filter.h"
#include "tests/app/stills/still_test_support.h"

namespace {

using StillGrabberTest = StillAppTest;

// Found by position, not by id: the third item of the still capture menu. An item inserted above
// it would make every test here read the wrong submenu.
HMENU StillMenu() { return GetSubMenu(TopMenu(MENU_POS_STICAP), 2); }

// SendMessage returns only after the window procedure has handled WM_INITMENU, so a caller can
// read the check marks on its next line without the menu being shown on screen.
void OpenMenu() { SendMessageA(App.MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(App.MainWindow)), 0); }

// Menu order is kept, so comparing the result with a list checks the order of the entries as well
// as their wording.
std::vector<std::string> Texts(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.Text);
    return out;
}

// The still pin's current size as its stream configuration reports it.
std::pair<long, long> StillPinFormat() {
    ComPtr<IAMStreamConfig> config;
    if (App.CaptureBuilder->FindInterface(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, App.VideoCaptureFilter.Get(),
                                          config) != S_OK) {
        // No real size is negative, so a failed lookup shows up as a mismatch in the comparison
        // instead of passing for a format.
        return {-1, -1};
    }
    MediaType type;
    // The checks run left to right: the type is looked at only after GetFormat succeeded, and the
    // size test guarantees that the cast below does not read past the format block.
    if (FAILED(config->GetFormat(type.Put())) || type.Empty() || type.Get().cbFormat < sizeof(VIDEOINFOHEADER))
        return {-1, -1};
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Get().pbFormat);
    return {vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
}

// The name of the filter the still pin feeds, or "" when it is not connected.
std::string StillPinPartner() {
    ComPtr<IPin> still, partner;
    // FALSE asks for the pin whether or not it is connected; TRUE would pass over a still pin that
    // already feeds a filter. ConnectedTo runs only when FindPin returned S_OK, so the still
    // pointer is set by then.
    if (App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE, 0,
                                    still.Put()) != S_OK ||
        FAILED(still->ConnectedTo(partner.Put()))) {
        return "";
    }
    PIN_INFO info = {};
    partner->QueryPinInfo(&info);
    FILTER_INFO filter = {};
    if (info.pFilter) {
        // QueryPinInfo and QueryFilterInfo each hand back an added reference, on the filter and on
        // its graph. Both are released here, or the graph would outlive its teardown. The name was
        // copied into the structure and stays readable afterwards.
        info.pFilter->QueryFilterInfo(&filter);
        if (filter.pGraph) filter.pGraph->Release();
        info.pFilter->Release();
    }
    char name[128];
    // A length of -1 converts the terminating zero too, so the buffer ends as a proper string.
    WideCharToMultiByte(CP_ACP, 0, filter.achName, -1, name, sizeof name, nullptr, nullptr);
    return name;
}

TEST_F(StillGrabberTest, ListsTheStillFormatsAndChecksTheThirdWhenItIs640x480) {
    Watchdog dog("still menu", 60000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    const auto entries = ReadMenu(StillMenu());
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"1600 * 1200", "1280 * 1024", "640 * 480", "320 * 240"}));
    // Ids run on from IDM_STILL_FIRST without gaps, which is why the other tests can choose entry
    // n by sending IDM_STILL_FIRST + n.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].Id, IDM_STILL_FIRST + i);
    OpenMenu();
    const auto opened = ReadMenu(StillMenu());
    ASSERT_EQ(opened.size(), 4u);
    for (size_t i = 0; i < opened.size(); ++i) EXPECT_EQ(opened[i].Checked, i == 2) << i;
    EXPECT_EQ(App.StillFormatCount, 4);
    EXPECT_EQ(App.StillFormatIndex, 2);
    EXPECT_EQ(App.CheckedStillEntry, static_cast<UINT>(IDM_STILL_FIRST + 2));
    EXPECT_EQ(App.StillWidth, 640);
    EXPECT_EQ(App.StillHeight, 480);
    EXPECT_EQ(App.HasStillPin, 1);
    EXPECT_EQ(App.CapEnable, 1);
    // The branch: grabber and null renderer after the still pin, in the still format chosen.
    const auto names = GraphFilterNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "SampleGrab"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "NullRender"), names.end());
    EXPECT_EQ(StillPinPartner(), "SampleGrab");
    EXPECT_EQ(StillPinFormat(), (std::pair<long, long>{640, 480}));
    EXPECT_TRUE(App.StillGrabberInserted);
    EXPECT_TRUE(App.StillSampleGrabber);
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

TEST_F(StillGrabberTest, ChoosingAStillResolutionRebuildsThePreviewInThatFormat) {
    Watchdog dog("choose resolution", 60000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    struct Case { int entry; long width, height; };
    // The camera starts on entry 2, so 3, 0 and 2 are each a real change from the one before.
    // Ending on 2 also sets the state that the out-of-range check after the loop expects.
    for (Case c : {Case{3, 320, 240}, Case{0, 1600, 1200}, Case{2, 640, 480}}) {
        SCOPED_TRACE(c.entry);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);  // a still window to be closed
        ASSERT_TRUE(App.StillWindow);
        const HWND before = App.StillWindow;
        // Cleared by hand, so that the 1 expected below must have been set by handling the
        // command.
        App.CapEnable = 0;
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_STILL_FIRST + c.entry, 0);
        // The old handle is tested as well as the field, because a cleared field alone would not
        // show that the window was destroyed.
        EXPECT_FALSE(IsWindow(before));
        EXPECT_FALSE(App.StillWindow);
        EXPECT_EQ(App.CapEnable, 1);
        EXPECT_EQ(App.StillFormatIndex, c.entry);
        EXPECT_EQ(App.StillWidth, c.width);
        EXPECT_EQ(App.StillHeight, c.height);
        EXPECT_TRUE(App.Previewing);
        EXPECT_TRUE(App.StillGrabberInserted);
        // Read back from the pin itself, so the choice is shown to have reached the camera and not
        // just the App fields.
        EXPECT_EQ(StillPinFormat(), (std::pair<long, long>{c.width, c.height}));
        OpenMenu();
        const auto entries = ReadMenu(StillMenu());
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].Checked, static_cast<int>(i) == c.entry);
    }
    // A number past the listed entries names no format and changes nothing.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STILL_FIRST + 7, 0);
    EXPECT_EQ(App.StillFormatIndex, 2);
    EXPECT_EQ(App.StillWidth, 640);
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

TEST_F(StillGrabberTest, ACameraWithoutAStillPinAfterOneWithItLeavesStillsUnavailable) {
    Watchdog dog("no still pin", 60000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimCamera("Plain", simcam::kNoStillPin), SimMicrophone()}));
    // Four formats before the switch make the zero below proof that the old list was cleared.
    ASSERT_EQ(App.StillFormatCount, 4);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST + 1, 0);
    EXPECT_EQ(App.HasStillPin, 0);
    EXPECT_EQ(App.StillFormatCount, 0);
    EXPECT_EQ(GetMenuItemCount(StillMenu()), 0);
    EXPECT_TRUE(App.Previewing);
    EXPECT_FALSE(App.StillGrabberInserted);
    const auto names = GraphFilterNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), "SampleGrab"), names.end());
    // The preview is running at this point, so the refusal comes from the lack of a still pin and
    // not from a missing graph.
    EXPECT_FALSE(InsertStillGrabber());
    // And back: the formats return.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST, 0);
    EXPECT_EQ(GetMenuItemCount(StillMenu()), 4);
    EXPECT_TRUE(App.StillGrabberInserted);
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

TEST_F(StillGrabberTest, InsertRefusesInTheStatesThatForbidIt) {
    Watchdog dog("insert refusals", 60000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    ASSERT_TRUE(App.StillGrabberInserted);
    EXPECT_TRUE(InsertStillGrabber());  // already inserted: at once
    const size_t filters = GraphFilterNames().size();
    EXPECT_EQ(GraphFilterNames().size(), filters);
    HaltPreview();
    DismantleGraph();
    EXPECT_FALSE(InsertStillGrabber());  // no preview graph
    ASSERT_TRUE(AssemblePreviewGraph());
    // Only the flag is set; no capture runs. Each flag is put back before the next is tried, so
    // one reason for refusal holds at a time.
    App.Capturing = 1;
    EXPECT_FALSE(InsertStillGrabber());
    App.Capturing = 0;
    App.CaptureAudio = 1;  // no audio filter was chosen
    EXPECT_FALSE(InsertStillGrabber());
    App.CaptureAudio = 0;
    // The same graph accepts the grabber once both flags are clear, which ties the two refusals
    // above to the flags.
    EXPECT_TRUE(InsertStillGrabber());
    EXPECT_TRUE(RunPreview());
    EXPECT_EQ(StillPinPartner(), "SampleGrab");
}

// What the fake pin offers, the menu texts expected from it, and the index, valid in both lists,
// of the entry that should be checked.
struct FakePinCase {
    const char* name;
    std::vector<std::pair<long, long>> sizes;
    std::vector<std::string> listed;
    int chosen;
};

TEST_F(StillGrabberTest, ListsAtMostTenFormatsAndFallsBackToTheFirstWithout640x480) {
    Watchdog dog("fake still pins", 60000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    HaltPreview();
    DismantleGraph();
    std::vector<std::pair<long, long>> twelve;
    std::vector<std::string> tenListed;
    for (int i = 0; i < 12; ++i) {
        // Sizes grow by 80 by 60: i = 6 gives 640 by 480, and i = 11 gives 1040 by 780. The last
        // one listed is i = 9, "880 * 660".
        twelve.push_back({160 + 80 * i, 120 + 60 * i});
        if (i < 10) tenListed.push_back(std::to_string(160 + 80 * i) + " * " + std::to_string(120 + 60 * i));
    }
    // The 640 by 400 entry shows that a matching width is not enough, and the doubled 640 by 480
    // that duplicates stay listed while the first is chosen.
    const FakePinCase cases[] = {
        {"twelve types, 640x480 the seventh", twelve, tenListed, 6},
        {"no 640x480", {{1280, 1024}, {320, 240}, {640, 400}}, {"1280 * 1024", "320 * 240", "640 * 400"}, 0},
        {"640x480 first of two", {{640, 480}, {640, 480}}, {"640 * 480", "640 * 480"}, 0},
    };
    // This second reference keeps the real camera filter alive while fakes take its place in App.
    ComPtr<IBaseFilter> camera = App.VideoCaptureFilter;
    for (const FakePinCase& c : cases) {
        SCOPED_TRACE(c.name);
        App.VideoCaptureFilter = MakeFakeStillFilter(c.sizes);
        BuildStillResolutionMenu();
        const auto entries = ReadMenu(StillMenu());
        EXPECT_EQ(Texts(entries), c.listed);
        ASSERT_EQ(App.StillFormatCount, static_cast<int>(c.listed.size()));
        EXPECT_EQ(entries.back().Id, IDM_STILL_FIRST + c.listed.size() - 1);
        EXPECT_EQ(App.StillFormatIndex, c.chosen);
        EXPECT_EQ(App.StillWidth, c.sizes[c.chosen].first);
        EXPECT_EQ(App.StillHeight, c.sizes[c.chosen].second);
        // The loop runs over the menu entries, so with twelve sizes only the first ten are
        // compared with the table.
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].Checked, static_cast<int>(i) == c.chosen) << i;
            EXPECT_EQ(App.StillFormatTable[i].bmiHeader.biWidth, c.sizes[i].first);
            EXPECT_EQ(App.StillFormatTable[i].bmiHeader.biBitCount, 24);
        }
    }
    App.VideoCaptureFilter = camera;
    BuildStillResolutionMenu();
    EXPECT_EQ(GetMenuItemCount(StillMenu()), 4);
}

}  // namespace
