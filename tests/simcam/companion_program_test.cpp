// The companion stand-in: its device table as a source reads it, what it records of a
// source's marks and messages, how a snapshot press reaches the source dialog, and its end.
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The source's view of the table, read with the layout's own numbers.
struct RawTable {
    // ReadRawTable appends to both lists, so each read needs a fresh RawTable.
    std::vector<std::wstring> Names;  // all 15 slots
    std::vector<uint32_t> Flags;
    // Holds the stored number unchecked. It can exceed the 15 slots, so it must not be used to
    // index Names or Flags.
    uint32_t Count = 0;
};

// Each slot takes 260 bytes: 256 for the name, then a 4-byte flag. Slot 1 therefore starts at 260
// with its flag at 516, and the 15 slots end at 3900, where the count lies. False means the
// mapping could not be opened or viewed, and t is then untouched.
bool ReadRawTable(RawTable* t) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"MyFileMappingObject");
    if (!mapping) return false;
    auto* view = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4000));
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    for (int i = 0; i < 15; ++i) {
        // The 256 bytes copied fill 128 characters. The zeroed 129th ends the string even if the
        // slot itself holds no terminator.
        wchar_t name[129] = {};
        memcpy(name, view + 260 * i, 256);
        t->Names.push_back(name);
        uint32_t flag = 0;
        memcpy(&flag, view + 260 * i + 256, 4);
        t->Flags.push_back(flag);
    }
    memcpy(&t->Count, view + 3900, 4);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return true;
}

// Writes into the table as a source (or a faulty one) would.
bool WriteTable(size_t offset, uint32_t value) {
    // The offset is in bytes and is not checked; four bytes from there must stay inside the
    // 4000-byte view. The flag of slot i is at 260 * i + 256.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"MyFileMappingObject");
    if (!mapping) return false;
    auto* view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4000));
    if (view) {
        memcpy(view + offset, &value, 4);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    // The view is already unmapped here, so only the pointer's value is compared, never what it
    // pointed to.
    return view != nullptr;
}

// A named mapping lives as long as some handle or view of it is open. The handle is closed at once
// so that this check does not itself keep a companion's table alive.
bool TableExists() {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"MyFileMappingObject");
    if (mapping) CloseHandle(mapping);
    return mapping != nullptr;
}

// Gives an empty string when the moniker has no display name to offer. The name is allocated by
// COM and is freed here after copying; CoTaskMemFree accepts the null left by a failed call.
std::wstring DisplayName(IMoniker* moniker, bool withContext) {
    ComPtr<IBindCtx> context;
    if (withContext) CreateBindCtx(0, context.Put());
    LPOLESTR name = nullptr;
    std::wstring out;
    if (SUCCEEDED(moniker->GetDisplayName(context.Get(), nullptr, &name)) && name) out = name;
    CoTaskMemFree(name);
    return out;
}

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    // With a length of -1 the result counts the terminator, so the string is made one shorter. For
    // one character that needs two UTF-8 bytes, n is 3 and the string has 2 bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

// The log lines of the given kinds, in order.
std::vector<std::string> LinesOf(const std::vector<std::string>& log, const std::vector<std::string>& kinds) {
    // The space added to the kind makes it match as a whole word: "flag" picks "flag 0 0000ffff"
    // but would not pick "flags 1". A line that consists of the kind alone is not matched either.
    std::vector<std::string> out;
    for (const std::string& line : log)
        for (const std::string& kind : kinds)
            if (line.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(line);
    return out;
}

// The companion's table has one fixed name, so tests that use it cannot overlap. Each one starts
// from the same three devices and with no table present.
class SimCamCompanion : public ::testing::Test {
protected:
    void SetUp() override {
        // The microphone sits between the cameras on purpose: the cameras must still land in slots
        // 0 and 1, which shows that it takes no slot.
        ASSERT_TRUE(UseSimulatedDevices({SimCamera("Camera One"), SimMicrophone(), SimCamera("Camera Two")}));
        ASSERT_FALSE(TableExists()) << "a companion of an earlier test still runs";
    }
    void TearDown() override { UseDefaultSimulatedDevices(); }

    std::wstring CameraDisplayName(const char* friendlyName) {
        ComPtr<IMoniker> m = FindDevice(CLSID_VideoInputDeviceCategory, friendlyName);
        return m ? DisplayName(m.Get(), true) : std::wstring();
    }

    // As a member it is set up before SetUp and torn down after TearDown, so COM is available to
    // both and to the test body.
    ComApartment com_;
};

TEST_F(SimCamCompanion, TableListsEveryCameraByItsDisplayNameInTheSharedLayout) {
    Watchdog dog("companion table", 30000);
    const std::wstring one = CameraDisplayName("Camera One"), two = CameraDisplayName("Camera Two");
    ASSERT_FALSE(one.empty());
    // If both cameras had the same display name, the slot checks below could not tell a swapped
    // order from the right one.
    ASSERT_NE(one, two);
    // The source may ask with or without a bind context; the name is the same.
    EXPECT_EQ(DisplayName(FindDevice(CLSID_VideoInputDeviceCategory, "Camera One").Get(), false), one);
    RecordProperty("CameraDisplayName", Utf8(one));

    SimCompanion companion;
    ASSERT_TRUE(companion.Start());
    RawTable t;
    ASSERT_TRUE(ReadRawTable(&t));
    EXPECT_EQ(t.Count, 2u);
    EXPECT_EQ(t.Names[0], one);
    EXPECT_EQ(t.Names[1], two);
    for (int i = 2; i < 15; ++i) EXPECT_TRUE(t.Names[i].empty()) << "slot " << i;
    for (int i = 0; i < 15; ++i) EXPECT_EQ(t.Flags[i], 0u) << "slot " << i;
    // The whole log is compared, so an extra entry or a "ready" written before the entries fails
    // too.
    const std::vector<std::string> expected{"entry 0 " + Utf8(one), "entry 1 " + Utf8(two), "ready"};
    EXPECT_EQ(companion.Log(), expected);
    EXPECT_TRUE(FindWindowW(L"SNOWPEA", nullptr));
}

// One set of start options with the table it must produce. Names lists only the leading slots; the
// test expects all later slots to be blank.
struct TableCase {
    const char* Name;
    CompanionOptions Options;
    std::vector<std::string> Names;  // "1" and "2" stand for the two cameras' display names
    uint32_t Count;
};

// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.Name; }

class SimCamCompanionTable : public SimCamCompanion, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SimCamCompanionTable, FillsTheTableAsAsked) {
    Watchdog dog("companion table options", 30000);
    const TableCase& c = GetParam();
    const std::wstring one = CameraDisplayName("Camera One"), two = CameraDisplayName("Camera Two");
    std::vector<std::wstring> expected;
    for (const std::string& n : c.Names)
        expected.push_back(n == "1" ? one : n == "2" ? two : std::wstring(n.begin(), n.end()));
    // Padding to 15 makes the comparison cover the unused slots as well, which must be empty.
    expected.resize(15);

    SimCompanion companion;
    ASSERT_TRUE(companion.Start(c.Options));
    RawTable t;
    ASSERT_TRUE(ReadRawTable(&t));
    EXPECT_EQ(t.Count, c.Count);
    EXPECT_EQ(t.Names, expected);
}

CompanionOptions NoCameras() {
    CompanionOptions o;
    o.ListCameras = false;
    return o;
}
// Each camera is listed twice in a row, so the slots read 1, 1, 2, 2 and not 1, 2, 1, 2.
CompanionOptions Duplicated() {
    CompanionOptions o;
    o.Duplicate = true;
    return o;
}
// With the default of -1 the table's count follows the entries, as in the ExtraName case: two
// cameras and one name give 3. A value such as 20 is stored instead of the real number.
CompanionOptions Extra(std::vector<std::string> names, long count = -1) {
    CompanionOptions o;
    o.ExtraEntries = std::move(names);
    o.Count = count;
    return o;
}
std::vector<std::string> Numbered(size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back("Device " + std::to_string(i));
    return out;
}
// The cameras precede the extra names in the table. With Numbered(13) this gives 15 names, the
// last being "Device 12"; "Device 13" and "Device 14" are the two that did not fit.
std::vector<std::string> CamerasThen(std::vector<std::string> rest) {
    rest.insert(rest.begin(), {"1", "2"});
    return rest;
}

// The lambda turns Name into part of the test's name, so each Name must be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Options, SimCamCompanionTable,
    ::testing::Values(
        TableCase{"NoEntries", NoCameras(), {}, 0},
        TableCase{"DuplicateNames", Duplicated(), {"1", "1", "2", "2"}, 4},
        TableCase{"ExtraName", Extra({"Some Other Camera"}), {"1", "2", "Some Other Camera"}, 3},
        // A count above 15 is written as asked: a source must cap it itself.
        TableCase{"CountAbove15", Extra({}, 20), {"1", "2"}, 20},
        // Seventeen names: only 15 fit, and the count says so.
        TableCase{"SeventeenNamesKeepFifteen", Extra(Numbered(15)), CamerasThen(Numbered(13)), 15},
        // A name longer than a slot is cut to 127 characters and stays terminated.
        TableCase{"LongNameCut", Extra({std::string(200, 'x')}), {"1", "2", std::string(127, 'x')}, 3}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.Name); });

TEST_F(SimCamCompanion, RecordsTheMarksAndMessagesOfASourceInOrder) {
    Watchdog dog("companion records", 30000);
    SimCompanion companion;
    ASSERT_TRUE(companion.Start(Duplicated()));  // entries 0 and 1: Camera One
    HWND window = FindWindowW(L"SNOWPEA", nullptr);
    ASSERT_EQ(window, companion.Window());

    // What a source does when its dialog starts: mark both entries, then tell the window.
    ASSERT_TRUE(WriteTable(256, 0xFFFF));
    // Byte 516, the flag of slot 1. The flags are written before the message is posted, because
    // the log must show them ahead of the notify line.
    ASSERT_TRUE(WriteTable(260 + 256, 0xFFFF));
    ASSERT_TRUE(PostMessageW(window, 0x8002, 1, 0));
    // Waiting here lets the companion record the marks before they are cleared. Without it, the
    // zeros could overwrite 0xFFFF before it was ever read.
    ASSERT_TRUE(companion.WaitForLogLine("notify 1 0", 5000));
    // ... and when it ends.
    ASSERT_TRUE(WriteTable(256, 0));
    ASSERT_TRUE(WriteTable(260 + 256, 0));
    ASSERT_TRUE(PostMessageW(window, 0x8002, 2, 0));
    ASSERT_TRUE(companion.WaitForLogLine("notify 2 0", 5000));
    const std::vector<std::string> expected{"flag 0 0000ffff", "flag 1 0000ffff", "notify 1 0",
                                            "flag 0 00000000", "flag 1 00000000", "notify 2 0"};
    EXPECT_EQ(LinesOf(companion.Log(), {"flag", "notify", "stray", "message"}), expected);
}

TEST_F(SimCamCompanion, NoticesWritesOutsideTheFlagsAndOtherMessages) {
    Watchdog dog("companion strays", 30000);
    SimCompanion companion;
    ASSERT_TRUE(companion.Start());  // two entries
    HWND window = companion.Window();
    // The offset is 776. Only two of the four bytes differ from the zeros there before, hence the
    // expected "stray 776 2": offset, then number of changed bytes.
    ASSERT_TRUE(WriteTable(260 * 2 + 256, 0xFFFF));  // the flag of a slot beyond the count
    ASSERT_TRUE(PostMessageW(window, 0x8001, 7, 9));
    ASSERT_TRUE(companion.WaitForLogLine("message 8001 7 9", 5000));
    // All four bytes change, which gives "stray 4 4". The next write turns the count from 2 into 5
    // and alters just its lowest byte, so it is logged as "stray 3900 1".
    ASSERT_TRUE(WriteTable(4, 0xFFFFFFFF));  // inside the first name
    ASSERT_TRUE(WriteTable(3900, 5));          // the count
    ASSERT_TRUE(PostMessageW(window, 0x8002, 3, 0));
    ASSERT_TRUE(companion.WaitForLogLine("notify 3 0", 5000));
    const std::vector<std::string> expected{"stray 776 2", "message 8001 7 9", "stray 4 4", "stray 3900 1",
                                            "notify 3 0"};
    EXPECT_EQ(LinesOf(companion.Log(), {"flag", "notify", "stray", "message"}), expected);
}

// ---- the snapshot button ----

// A stand-in for the source dialog: a visible "#32770" dialog of this process with a
// Capture button (1060) or, when asked, without one.
class FakeSourceDialog {
public:
    // Builds a dialog template in memory as a run of 16-bit words, in the field order that Windows
    // prescribes, so the test needs no resource script. Window() is null if the creation fails,
    // which the tests check.
    explicit FakeSourceDialog(bool withCapture, bool visible = true) {
        std::vector<WORD> t;
        auto dword = [&t](DWORD v) { t.push_back(LOWORD(v)); t.push_back(HIWORD(v)); };
        auto text = [&t](const wchar_t* s) { while (*s) t.push_back(*s++); t.push_back(0); };
        // The style leaves out DS_SETFONT, so no font fields may follow the title.
        dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | (visible ? WS_VISIBLE : 0));
        dword(0);
        t.push_back(1);
        t.push_back(20); t.push_back(20); t.push_back(160); t.push_back(80);
        // No menu, and the default dialog class, which is what gives the window its "#32770" class
        // name.
        t.push_back(0); t.push_back(0);
        text(L"Source Stand-in");
        // A control entry must start on a 4-byte boundary. The header and title take 11 + 16 = 27
        // words, so one word of padding brings the entry to word 28.
        if (t.size() % 2) t.push_back(0);
        dword(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON);
        dword(0);
        t.push_back(100); t.push_back(50); t.push_back(50); t.push_back(14);
        // Without Capture the button keeps its text and place and differs only in its id, so the
        // id alone decides whether the dialog counts as the source.
        t.push_back(withCapture ? 1060 : 1061);
        t.push_back(0xFFFF); t.push_back(0x0080);  // button
        text(L"Ca&pture");
        // Zero bytes of creation data for the button.
        t.push_back(0);
        if (t.size() % 2) t.push_back(0);
        window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                             nullptr, Proc, reinterpret_cast<LPARAM>(this));
    }
    ~FakeSourceDialog() {
        if (window_) DestroyWindow(window_);
    }
    HWND Window() const { return window_; }
    const std::vector<UINT>& Received() const { return received_; }

private:
    // Records just the two messages a press may deliver. The object's pointer arrives with
    // WM_INITDIALOG and is kept in the dialog's user slot.
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            return TRUE;
        }
        // Messages sent before WM_INITDIALOG find this slot still zero, so self has to be checked
        // for null.
        auto* self = reinterpret_cast<FakeSourceDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (self && (message == 2024 || message == 0x8001)) {
            self->received_.push_back(message);
            return TRUE;
        }
        return FALSE;
    }

    HWND window_ = nullptr;
    std::vector<UINT> received_;
};

// Builds the line logged for a forwarded press: the window handle in hex, the message in decimal.
// A handle of 0x1a2 and message 0x8001 give "button 1a2 32769".
std::string ButtonLine(HWND dialog, UINT message) {
    char line[64];
    snprintf(line, sizeof line, "button %llx %u", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(dialog)),
             message);
    return line;
}

// Dispatches this thread's messages until a button line is logged, then a little more
// so that a second, wrong delivery would show.
bool PumpUntilButtonLogged(const SimCompanion& companion, size_t before) {
    // The dialog belongs to this thread, so a posted message reaches its procedure only while
    // messages are dispatched here; a plain sleep would leave Received() empty. The unsigned
    // subtraction stays right when the tick count wraps.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) {
        PumpMessages(50);
        // The caller passes the number of button lines already logged, so an earlier press cannot
        // satisfy the wait.
        if (LinesOf(companion.Log(), {"button"}).size() > before) {
            PumpMessages(300);
            return true;
        }
    }
    return false;
}

// Received and Logged go together: a forwarded press has one message and a null Logged, an ignored
// press has no message and the exact line.
struct ButtonCase {
    const char* Name;
    bool Held;
    bool SendsCapture;
    bool DialogHasCapture;
    std::vector<UINT> Received;
    const char* Logged;  // nullptr: the press was posted to the dialog
};

void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.Name; }

class SimCamSnapshotButton : public SimCamCompanion, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(SimCamSnapshotButton, ReachesTheSourceDialogOnlyWhileACameraIsHeld) {
    Watchdog dog("snapshot button", 30000);
    const ButtonCase& c = GetParam();
    CompanionOptions options;
    options.PressSendsCapture = c.SendsCapture;
    SimCompanion companion;
    ASSERT_TRUE(companion.Start(options));
    FakeSourceDialog dialog(c.DialogHasCapture);
    ASSERT_TRUE(dialog.Window());
    SetForegroundWindow(dialog.Window());
    if (c.Held) {
        // Only slot 1 is marked while slot 0 stays clear, so a mark in a slot other than the first
        // must count as held.
        ASSERT_TRUE(WriteTable(260 + 256, 0xFFFF));
    }

    ASSERT_TRUE(PressSnapshotButton());
    ASSERT_TRUE(PumpUntilButtonLogged(companion, 0));
    EXPECT_EQ(dialog.Received(), c.Received);
    // at(0) is evaluated only when Logged is null, so such a case must name a message in Received.
    const std::string expected = c.Logged ? c.Logged : ButtonLine(dialog.Window(), c.Received.at(0));
    EXPECT_EQ(LinesOf(companion.Log(), {"button"}), std::vector<std::string>{expected});
}

// The first two cases differ only in the start option, which selects whether 2024 or 0x8001 is
// posted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimCamSnapshotButton,
    ::testing::Values(ButtonCase{"HeldSendsSnapshot", true, false, true, {2024}, nullptr},
                      ButtonCase{"HeldSendsCompanionCapture", true, true, true, {0x8001}, nullptr},
                      ButtonCase{"NotHeldIsIgnored", false, false, true, {}, "button ignored not held"},
                      ButtonCase{"DialogWithoutCaptureIsNotTheSource", true, false, false, {},
                                 "button ignored no dialog"}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.Name); });

TEST_F(SimCamCompanion, EveryPressGoesToTheVisibleSourceDialogEvenWithoutTheCompanionWindow) {
    Watchdog dog("snapshot presses", 30000);
    CompanionOptions options;
    options.Window = false;
    SimCompanion companion;
    ASSERT_TRUE(companion.Start(options));
    // Both dialogs have the Capture button; only visibility tells them apart.
    FakeSourceDialog hidden(true, false), shown(true);
    ASSERT_TRUE(hidden.Window() && shown.Window());
    ASSERT_TRUE(WriteTable(256, 0xFFFF));
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(PressSnapshotButton());
        // Before press n the log holds n - 1 button lines, so the wait ends with the line of this
        // very press.
        ASSERT_TRUE(PumpUntilButtonLogged(companion, n - 1)) << "press " << n;
        EXPECT_EQ(shown.Received(), std::vector<UINT>(n, 2024u));
    }
    EXPECT_TRUE(hidden.Received().empty());
    // The mark goes: a press is no longer forwarded.
    ASSERT_TRUE(WriteTable(256, 0));
    ASSERT_TRUE(PressSnapshotButton());
    // The three forwarded presses left three lines; the fourth is the refusal.
    ASSERT_TRUE(PumpUntilButtonLogged(companion, 3));
    EXPECT_EQ(shown.Received().size(), 3u);
    EXPECT_EQ(LinesOf(companion.Log(), {"button"}).back(), "button ignored not held");
}

// ---- start and end ----

TEST_F(SimCamCompanion, ClosesCleanlyAndTakesItsTableAndWindowAlong) {
    Watchdog dog("companion close", 30000);
    SimCompanion companion;
    ASSERT_TRUE(companion.Start());
    ASSERT_TRUE(WriteTable(256, 0xFFFF));
    // Starts at a value other than the expected 0, so an exit code that was never filled in fails
    // the check.
    DWORD code = 99;
    ASSERT_TRUE(companion.Stop(&code));
    EXPECT_EQ(code, 0u);
    const std::vector<std::string> log = companion.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "close");
    EXPECT_EQ(LinesOf(log, {"flag"}), std::vector<std::string>{"flag 0 0000ffff"});  // read before it ended
    EXPECT_FALSE(TableExists());
    EXPECT_FALSE(FindWindowW(L"SNOWPEA", nullptr));
    EXPECT_FALSE(PressSnapshotButton());
}

TEST_F(SimCamCompanion, WithoutItsWindowKeepsTheTableAndStillCloses) {
    Watchdog dog("companion without window", 30000);
    CompanionOptions options;
    options.Window = false;
    SimCompanion companion;
    ASSERT_TRUE(companion.Start(options));
    EXPECT_FALSE(FindWindowW(L"SNOWPEA", nullptr));
    // Read through the helper other tests use, against the raw layout.
    RawTable t;
    ASSERT_TRUE(ReadRawTable(&t));
    std::vector<CompanionTableEntry> entries;
    uint32_t count = 0;
    ASSERT_TRUE(ReadCompanionTable(&entries, &count));
    EXPECT_EQ(count, 2u);
    // Must be fatal, because the loop below indexes all 15 entries.
    ASSERT_EQ(entries.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(entries[i].Name, t.Names[i]) << "slot " << i;
        EXPECT_EQ(entries[i].Flag, t.Flags[i]) << "slot " << i;
    }
    // Two blank tables would also agree with each other, so this shows that real names were
    // compared.
    EXPECT_FALSE(entries[1].Name.empty());
    DWORD code = 99;
    ASSERT_TRUE(companion.Stop(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(TableExists());
}

TEST_F(SimCamCompanion, ASecondCompanionLeavesTheFirstOnesTableAlone) {
    Watchdog dog("second companion", 30000);
    SimCompanion first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(WriteTable(256, 0xFFFF));
    SimCompanion second;
    // The second companion asks for an empty table. Had it written to the first one's, the count
    // below would be 0 instead of 2.
    EXPECT_FALSE(second.Start(NoCameras()));
    RawTable t;
    ASSERT_TRUE(ReadRawTable(&t));
    EXPECT_EQ(t.Count, 2u);
    EXPECT_EQ(t.Flags[0], 0xFFFFu);
    EXPECT_EQ(LinesOf(second.Log(), {"failed"}), std::vector<std::string>{"failed table exists"});
}

// Uses no fixture, since the program must refuse these arguments before it needs any device. They
// cover an unknown option, missing values, a negative count and an unknown word, each ending with
// code 2.
TEST(SimCamCompanionCommandLine, RefusesWhatItDoesNotKnow) {
    Watchdog dog("companion command line", 30000);
    for (const char* args : {"--frobnicate", "--count", "--count -3", "--message loud", "--entry"}) {
        ProgramRunner program;
        ASSERT_TRUE(program.Start("simcam-companion.exe", args));
        DWORD code = 99;
        ASSERT_TRUE(program.WaitForExit(10000, &code)) << args;
        EXPECT_EQ(code, 2u) << args;
    }
    // Refused starts must leave no table behind.
    EXPECT_FALSE(TableExists());
}

}  // namespace
