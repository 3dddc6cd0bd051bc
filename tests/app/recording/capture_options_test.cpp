// The capture option dialogs, shown for real and answered from the watcher thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "app/capture/capture_file_choice.h"
#include "app/capture/capture_options.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/settings.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/dialog_script.h"

namespace {

// Drives the program's dialogs for capture file, file size, frame rate and time limit against a
// simulated camera. A test starts the program, installs a script for the expected dialogs, and
// then opens one by a direct call or a WM_COMMAND message. That call returns only once the dialog
// is closed, so the script has to be in place before it. Scripts note what they see in the test's
// local variables, which are compared after the call together with App, the capture pin's format
// and the files on disk. The frame rate rule at the end is tested without starting the program.
const char kFolder[] = "capture_options";

// The duration is in units of 100 ns, so 30 frames a second reads as 333333. Without a stream
// configuration, or when no format can be read, the result is -1, which equals none of the
// durations the tests expect.
LONGLONG PinFrameDuration() {
    MediaType type;
    if (!App.VideoStreamConfig || FAILED(App.VideoStreamConfig->GetFormat(type.Put())) || type.Empty()) return -1;
    return reinterpret_cast<VIDEOINFOHEADER*>(type.Get().pbFormat)->AvgTimePerFrame;
}

// Changes only the duration in the pin's current format, so picture size and subtype go back as
// they were read. A failed ASSERT here leaves this helper but not the test that called it.
void SetPinFrameDuration(LONGLONG duration) {
    MediaType type;
    ASSERT_TRUE(App.VideoStreamConfig && SUCCEEDED(App.VideoStreamConfig->GetFormat(type.Put())) && !type.Empty());
    reinterpret_cast<VIDEOINFOHEADER*>(type.Get().pbFormat)->AvgTimePerFrame = duration;
    ASSERT_EQ(App.VideoStreamConfig->SetFormat(&type.Get()), S_OK);
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Moves the file pointer to the wanted size and ends the file there, so even 2048 MB needs no data
// written. A file already at the path is emptied first, and the handle is closed so that the
// program can open or delete the file afterwards.
void CreateFileOfSize(const std::string& path, LONGLONG size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = size;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

// The script runs on the watcher thread while the dialog handles clicks on its own, so the
// control's state is polled for up to 3 seconds instead of being read once. Scripts that get false
// back cancel the dialog, which ends the test with a failed expectation rather than a hang.
bool WaitForEnabled(HWND control, bool enabled) {
    const DWORD start = GetTickCount();
    // IsWindowEnabled returns a BOOL that may be any nonzero value, so it is turned into a bool
    // before the comparison.
    while ((IsWindowEnabled(control) != FALSE) != enabled) {
        // The unsigned subtraction stays right when the tick count wraps around to zero.
        if (GetTickCount() - start > 3000) return false;
        Sleep(10);
    }
    return true;
}

class CaptureOptionsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        folder_ = FreshArtifactFolder(kFolder);
    }

    // The script answers the dialog with this caption; every other dialog gets OK.
    void Answer(const std::string& caption, std::function<int(HWND)> script) {
        // The watcher outlives this call, so it holds its own copies of the caption and the
        // script. Answering other dialogs with OK keeps an unexpected box from blocking the test;
        // such a box can still be found through Seen().
        Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [caption, script](HWND dialog, const SeenDialog& seen) {
            return seen.Caption == caption ? script(dialog) : IDOK;
        }));
    }

    void UseCaptureFile(const std::string& name) {
        // Sets the name directly, without the save-as dialog and its question about replacing. A
        // name too long for the buffer is cut and still ends in a null.
        lstrcpynA(App.CaptureFileName, (folder_ + name).c_str(), kPathSize);
    }

    // File names are appended to it as they are, so it has to end in a path separator.
    std::string folder_;
};

TEST_F(CaptureOptionsTest, SizeBoxKeepsAWholeNumberBetweenOneAndTheFreeSpace) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    UseCaptureFile("size.avi");
    // Typed one after another into the same open dialog; the expected list below pairs with these
    // by position.
    const char* typed[] = {"abc", "12x", "99999", "250", "", "-5", "0042"};
    std::string freeText, initial;
    std::vector<std::string> shown;
    Answer("Set File Size", [&](HWND dialog) {
        freeText = ItemText(dialog, IDC_FREE_SPACE);
        initial = ItemText(dialog, IDC_FILE_SIZE);
        for (const char* text : typed) {
            TypeText(dialog, IDC_FILE_SIZE, text);
            shown.push_back(ItemText(dialog, IDC_FILE_SIZE));
        }
        return IDCANCEL;
    });
    // A value the dialog would not come up with itself: the box is expected to open with 500, or
    // the free space if that is less, and 7 must still be stored after the cancel.
    App.CaptureFileSizeMB = 7;
    EXPECT_FALSE(ReserveCaptureFile(App.MainWindow));
    const long freeMB = atol(freeText.c_str());
    // The 250 typed above has to fit on the disk to be left alone, so a fuller disk stops the test
    // here.
    ASSERT_GT(freeMB, 250) << "free space shown: '" << freeText << "'";
    EXPECT_EQ(initial, freeMB < 500 ? std::to_string(freeMB) : "500");
    // Text without a number, an empty box and a negative number become 1, and digits followed by a
    // letter become 500. A number in range stays as typed, leading zeros included, while 99999 is
    // lowered to the free space when that is smaller.
    const std::vector<std::string> expected = {
        "1", "500", freeMB < 99999 ? std::to_string(freeMB) : "99999", "250", "1", "1", "0042"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(App.CaptureFileSizeMB, 7u);  // cancelled: nothing changes
    EXPECT_FALSE(FileExists(App.CaptureFileName));
}

TEST_F(CaptureOptionsTest, FreeSpaceShownCountsTheFileBeingReplaced) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    UseCaptureFile("big.avi");
    const LONGLONG existing = 2048LL * 1024 * 1024;  // sparse on the host: it takes no space
    CreateFileOfSize(App.CaptureFileName, existing);
    std::string freeText;
    Answer("Set File Size", [&](HWND dialog) {
        freeText = ItemText(dialog, IDC_FREE_SPACE);
        return IDCANCEL;
    });
    // Read while the big file already exists, as the dialog does. With 10485760 KB free, which is
    // 10240 MB, the dialog should show about 12288 MB, because the 2048 MB of the file to be
    // replaced count as free.
    const LONGLONG freeKB = DiskFreeKB(App.CaptureFileName);
    ASSERT_GT(freeKB, 0);
    EXPECT_FALSE(ReserveCaptureFile(App.MainWindow));
    const LONGLONG shown = atoll(freeText.c_str());
    // Other programs write to the same disk meanwhile: a margin well below the file's 2048 MB.
    EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(2048 + freeKB / 1024), 300.0);
    DeleteFileA(App.CaptureFileName);
}

TEST_F(CaptureOptionsTest, ConfirmingRaisesASmallSizeKeepsItAndSetsTheFileAside) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    UseCaptureFile("reserved.avi");
    std::string freeText;
    Answer("Set File Size", [&](HWND dialog) {
        freeText = ItemText(dialog, IDC_FREE_SPACE);
        TypeText(dialog, IDC_FILE_SIZE, "50");
        return IDOK;
    });
    const BOOL reserved = ReserveCaptureFile(App.MainWindow);
    const long freeMB = atol(freeText.c_str());
    // The raise to 100 MB needs that much room, so the results below mean something only when the
    // dialog showed at least 100.
    ASSERT_GE(freeMB, 100);
    EXPECT_EQ(App.CaptureFileSizeMB, 100u);  // 50 was raised to 100
    EXPECT_TRUE(reserved);
    // 100 * 1024 * 1024 bytes: the file has its full size on disk as soon as the call returns,
    // before anything is recorded.
    EXPECT_EQ(ExistingFileSize(App.CaptureFileName), 104857600u);  // a fixed 100 MB
    std::vector<std::string> captions;
    for (const SeenDialog& seen : Watcher->Seen()) captions.push_back(seen.Caption);
    EXPECT_EQ(captions, std::vector<std::string>{"Set File Size"});  // and no failure box
    DeleteFileA(App.CaptureFileName);
}

// Space that cannot be set aside is said in one box, the right way round: the caption "Error",
// the text what happened, why (the system's words) and for which file.
TEST_F(CaptureOptionsTest, SpaceThatCannotBeSetAsideIsSaidWithTheReasonAndTheFile) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    // A name taken by a folder cannot be written, as on a read-only drive (which a test run as
    // root under Wine cannot make).
    const std::string taken = folder_ + "taken.avi";
    ASSERT_TRUE(CreateDirectoryA(taken.c_str(), nullptr));
    struct Case { std::string file; DWORD error; };
    // The first path fails because its parent folder is missing, the second because a folder
    // already has that name, so the message must carry a different system error for each.
    const Case cases[] = {{folder_ + "no_such_folder\\clip.avi", ERROR_PATH_NOT_FOUND}, {taken, ERROR_ACCESS_DENIED}};
    for (const Case& c : cases) {
        lstrcpynA(App.CaptureFileName, c.file.c_str(), kPathSize);
        Answer("Set File Size", [](HWND) { return IDOK; });
        EXPECT_FALSE(ReserveCaptureFile(App.MainWindow)) << c.file;
        std::vector<SeenDialog> boxes;
        // Each round installs a new watcher, so Seen() holds only this round's dialogs and the
        // boxes of the first case are not counted again in the second.
        for (const SeenDialog& seen : Watcher->Seen()) {
            if (seen.Caption != "Set File Size") boxes.push_back(seen);
        }
        ASSERT_EQ(boxes.size(), 1u) << c.file;
        EXPECT_EQ(boxes[0].Caption, "Error");
        EXPECT_EQ(boxes[0].Text, "Failed to pre-allocate capture file space for \"" + c.file + "\".\n" +
                                     SystemText(c.error) + "\nChoose another capture file.");
    }
    RemoveDirectoryA(taken.c_str());
}

// A drive that does not exist has no free space to show: the dialog says it is unknown, and OK
// says why no size can be set aside instead of only beeping.
TEST_F(CaptureOptionsTest, ADriveThatDoesNotExistIsSaidInTheSizeDialog) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    char root[] = "Q:\\";
    while (root[0] < 'Y' && GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR) ++root[0];
    // The search stops at Y at the latest, even if that drive exists too, so the letter it ended
    // on is checked once more.
    ASSERT_EQ(GetDriveTypeA(root), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    const std::string file = std::string(root) + "clip.avi";
    lstrcpynA(App.CaptureFileName, file.c_str(), kPathSize);
    std::string freeText;
    SeenDialog box;
    bool boxSeen = false, stayedOpen = false;
    // The script presses OK and closes the error box itself instead of returning IDOK, because it
    // still has to see whether the size dialog survives the error. Only then does it cancel that
    // dialog.
    Answer("Set File Size", [&](HWND dialog) {
        freeText = ItemText(dialog, IDC_FREE_SPACE);
        Press(dialog, IDOK);
        if (HWND shown = WaitForDialog(GetCurrentProcessId(), "Error", 5000)) {
            boxSeen = true;
            box.Text = WindowText(GetDlgItem(shown, 0xFFFF));
            Press(shown, IDOK);
            WaitUntilClosed(shown, 5000);
        }
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        return IDCANCEL;
    });
    EXPECT_FALSE(ReserveCaptureFile(App.MainWindow));
    EXPECT_EQ(freeText, "unknown");
    ASSERT_TRUE(boxSeen) << "OK only beeped";
    // Finding the text at position 0 means that the message begins with it. The system's reason in
    // the middle is left unchecked, and the closing advice is looked for separately.
    EXPECT_EQ(box.Text.rfind("The free space of the disk of \"" + file + "\" cannot be read.\n", 0), 0u) << box.Text;
    EXPECT_NE(box.Text.find("\nChoose another capture file."), std::string::npos) << box.Text;
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(FileExists(file));
}

TEST_F(CaptureOptionsTest, TheChosenNameAlwaysEndsInAvi) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    struct Case { const char* typed; const char* kept; };
    // An avi extension in capitals is kept as typed, another extension gets .avi added behind it
    // rather than being replaced, and a bare name gets it as well.
    const Case cases[] = {{"clip.AVI", "clip.AVI"}, {"clip.mpg", "clip.mpg.avi"}, {"clip", "clip.avi"}};
    for (const Case& c : cases) {
        const std::string typed = folder_ + c.typed;
        // When the name cannot be typed the dialog is cancelled, so the call returns FALSE and the
        // expectation below fails instead of the dialog staying open.
        Answer("Set Capture File", [&](HWND dialog) { return TypeFileName(dialog, typed) ? IDOK : IDCANCEL; });
        char name[kPathSize] = "earlier.avi";
        EXPECT_TRUE(BrowseCaptureFile(App.MainWindow, name, kPathSize)) << c.typed;
        EXPECT_STREQ(name, (folder_ + c.kept).c_str());
    }
    // Cancelling the save-as dialog keeps the earlier name.
    Answer("Set Capture File", [](HWND) { return IDCANCEL; });
    char name[kPathSize] = "earlier.avi";
    EXPECT_FALSE(BrowseCaptureFile(App.MainWindow, name, kPathSize));
    EXPECT_STREQ(name, "earlier.avi");
}

TEST_F(CaptureOptionsTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    const std::string existing = folder_ + "existing.avi";
    CreateFileOfSize(existing, 1000);
    struct Case { int answer; BOOL chosen; bool fileLeft; const char* nameAfter; };
    // The order matters: the refusal leaves the file in place for the second case, where agreeing
    // removes it. The file is already gone when the call returns, not only once a recording
    // starts.
    const Case cases[] = {{IDCANCEL, FALSE, true, "earlier.avi"}, {IDOK, TRUE, false, existing.c_str()}};
    for (const Case& c : cases) {
        std::string question, caption;
        // Two dialogs need different answers here, so the test installs its own watcher: the
        // save-as dialog gets the name, and the question after it gets the answer of the case.
        Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [&](HWND dialog, const SeenDialog& seen) {
            if (seen.Caption == "Set Capture File") return TypeFileName(dialog, existing) ? IDOK : IDCANCEL;
            caption = seen.Caption;
            question = seen.Text;
            return c.answer;
        }));
        char name[kPathSize] = "earlier.avi";
        EXPECT_EQ(BrowseCaptureFile(App.MainWindow, name, kPathSize), c.chosen);
        EXPECT_EQ(caption, "Confirm File Replace");
        EXPECT_EQ(question, "Would you like to replace the existing file?");
        EXPECT_EQ(FileExists(existing), c.fileLeft);
        EXPECT_STREQ(name, c.nameAfter);
    }
}

TEST_F(CaptureOptionsTest, AFileThatCannotBeDeletedIsNotTaken) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    const std::string busy = folder_ + "busy.avi";
    CreateFileOfSize(busy, 1000);
    // Open elsewhere without delete sharing: writable, but it cannot go.
    HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SeenDialog warning;
    // The question about replacing is answered with OK, so the program tries the deletion, which
    // the open handle makes fail. The warning follows, and the earlier name stays.
    Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [&](HWND dialog, const SeenDialog& seen) {
        if (seen.Caption == "Set Capture File") return TypeFileName(dialog, busy) ? IDOK : IDCANCEL;
        if (seen.Caption == "Warning") warning = seen;
        return IDOK;
    }));
    char name[kPathSize] = "earlier.avi";
    EXPECT_FALSE(BrowseCaptureFile(App.MainWindow, name, kPathSize));
    // Held until the call has returned so that the deletion fails, and closed before the cleanup
    // below, which would otherwise fail for the same reason.
    CloseHandle(held);
    EXPECT_STREQ(name, "earlier.avi");
    EXPECT_TRUE(FileExists(busy));
    EXPECT_EQ(warning.CaptionW, L"Warning");
    std::vector<std::wstring> texts = warning.Texts;
    // Compared as wide text because the full-width exclamation mark U+FF01 has no place in many
    // ANSI code pages.
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::wstring(L"File cannot be replaced\xFF01")), texts.end());
    DeleteFileA(busy.c_str());
}

TEST_F(CaptureOptionsTest, PickingANewFileAsksForItsSizeAndRenamesTheWindow) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    const std::string chosen = folder_ + "picked.avi";
    std::vector<std::string> captions;
    Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [&](HWND dialog, const SeenDialog& seen) {
        captions.push_back(seen.Caption);
        if (seen.Caption == "Set Capture File") return TypeFileName(dialog, chosen) ? IDOK : IDCANCEL;
        return IDOK;
    }));
    // A different title beforehand, so that finding the program's name afterwards shows that the
    // command set it.
    SetWindowTextA(App.MainWindow, "before");
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_SET_CAPTURE_FILE, 0);
    EXPECT_STREQ(App.CaptureFileName, chosen.c_str());
    // The exact list also shows that a new name brings no question about replacing and that no
    // error box followed.
    EXPECT_EQ(captions, (std::vector<std::string>{"Set Capture File", "Set File Size"}));
    char caption[64] = {};
    GetWindowTextA(App.MainWindow, caption, sizeof caption);
    EXPECT_STREQ(caption, "OrvantaCam");
    // Confirming the size dialog already creates the file, although nothing has been recorded.
    EXPECT_TRUE(FileExists(chosen));
    DeleteFileA(chosen.c_str());
}

TEST_F(CaptureOptionsTest, AFrameRateIsAppliedToTheCapturePinAndRemembered) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    ASSERT_EQ(App.UseFrameRate, 0);
    std::string shown;
    bool boxWasDisabled = false;
    Answer("Choose Frame Rate", [&](HWND dialog) {
        shown = ItemText(dialog, IDC_FRAME_RATE);
        HWND box = GetDlgItem(dialog, IDC_FRAME_RATE);
        boxWasDisabled = !IsWindowEnabled(box);
        Press(dialog, IDC_USE_FRAME_RATE);
        // The rate is typed only after the tick has enabled the box. If that never happens the
        // dialog is cancelled, and the checks on App below fail.
        if (!WaitForEnabled(box, true)) return IDCANCEL;
        TypeText(dialog, IDC_FRAME_RATE, "29.97");
        return IDOK;
    });
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_FRAME_RATE, 0);
    EXPECT_EQ(shown, "30");
    EXPECT_TRUE(boxWasDisabled);
    EXPECT_DOUBLE_EQ(App.FrameRate, 29.97);
    EXPECT_EQ(App.UseFrameRate, 1);
    // 10000000 / 29.97 is 333667.0003, which the pin holds as a whole number of 100 ns units.
    EXPECT_EQ(PinFrameDuration(), 333667);
    EXPECT_TRUE(App.Previewing);
    for (const SeenDialog& seen : Watcher->Seen()) EXPECT_EQ(seen.Caption, "Choose Frame Rate");
}

TEST_F(CaptureOptionsTest, AnInvalidFrameRateIsRefusedAndTheDialogStaysOpen) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    // Set in App directly, so the dialog opens with the rate in use, and 15 differs from the
    // default of 30: a refused entry that reset the rate would show.
    App.UseFrameRate = 1;
    App.FrameRate = 15;
    // Zero, negative, no number, not a number, and values outside 1 to 1000. With 1e-30 the frame
    // duration would be 1e37 units, far more than a 64-bit integer holds.
    const char* typed[] = {"0", "-2", "abc", "nan", "1e-30", "0.5", "5000"};
    std::vector<std::string> messages;
    std::vector<bool> stillOpen;
    Answer("Choose Frame Rate", [&](HWND dialog) {
        for (const char* text : typed) {
            TypeText(dialog, IDC_FRAME_RATE, text);
            Press(dialog, IDOK);
            HWND box = WaitForDialog(GetCurrentProcessId(), "Error", 5000);
            // A missing box ends the loop, which leaves the list of messages shorter than the list
            // of entries, so the comparison below fails.
            if (!box) break;
            messages.push_back(ItemText(box, 0xFFFF));
            Press(box, IDOK);
            WaitUntilClosed(box, 5000);
            stillOpen.push_back(IsWindowVisible(dialog) != FALSE);
        }
        return IDCANCEL;
    });
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_FRAME_RATE, 0);
    EXPECT_EQ(messages, std::vector<std::string>(std::size(typed), "Invalid frame rate."));
    EXPECT_EQ(stillOpen, std::vector<bool>(std::size(typed), true));
    EXPECT_DOUBLE_EQ(App.FrameRate, 15.0);
    EXPECT_EQ(App.UseFrameRate, 1);
}

TEST_F(CaptureOptionsTest, TurningTheFrameRateOffGoesBackToThirtyAndAppliesIt) {
    // Written before the program starts, because the settings take effect during the start. The
    // stored rate is a frame duration in 100 ns units, not frames a second: 10000000 / 666666 is
    // about 15, which is what the dialog shows.
    WriteProfileStringA(kSettingsSection, "UseFrameRate", "1");
    WriteProfileStringA(kSettingsSection, "FrameRate", "666666");
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    ASSERT_EQ(PinFrameDuration(), 666666);
    std::string shown, afterClick;
    Answer("Choose Frame Rate", [&](HWND dialog) {
        shown = ItemText(dialog, IDC_FRAME_RATE);
        Press(dialog, IDC_USE_FRAME_RATE);
        if (!WaitForEnabled(GetDlgItem(dialog, IDC_FRAME_RATE), false)) return IDCANCEL;
        afterClick = ItemText(dialog, IDC_FRAME_RATE);
        return IDOK;
    });
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_FRAME_RATE, 0);
    EXPECT_EQ(shown, "15");
    EXPECT_EQ(afterClick, "30");
    EXPECT_EQ(App.UseFrameRate, 0);
    EXPECT_DOUBLE_EQ(App.FrameRate, 30.0);
    // Turning the rate off does not leave the pin at its last duration: 30 frames a second,
    // 10000000 / 30, is set on it.
    EXPECT_EQ(PinFrameDuration(), 333333);
    EXPECT_TRUE(App.Previewing);
}

TEST_F(CaptureOptionsTest, NothingIsAppliedWhenTheRateStaysAsItWas) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    // A marker on the pin that any application of the rate would overwrite.
    HaltPreview();
    // 500000 is 20 frames a second, which neither the default of 30 nor the dialog would produce.
    // The preview is halted around the change because capture pins commonly refuse a new format
    // while the graph runs.
    SetPinFrameDuration(500000);
    RunPreview();
    struct Case { bool check; int button; int useAfter; };
    // The first case ticks the box but leaves the rate at 30, so the flag is stored and the pin is
    // left alone. The second cancels, and its expected 1 is the flag left by the first, so the
    // order matters.
    for (const Case& c : {Case{true, IDOK, 1}, Case{false, IDCANCEL, 1}}) {
        Answer("Choose Frame Rate", [&](HWND dialog) {
            if (c.check) {
                Press(dialog, IDC_USE_FRAME_RATE);
                WaitForEnabled(GetDlgItem(dialog, IDC_FRAME_RATE), true);
            }
            return c.button;
        });
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_FRAME_RATE, 0);
        EXPECT_EQ(App.UseFrameRate, c.useAfter);
        EXPECT_DOUBLE_EQ(App.FrameRate, 30.0);
        EXPECT_EQ(PinFrameDuration(), 500000);
    }
}

TEST_F(CaptureOptionsTest, TimeLimitDialogStoresWhatWasTypedOnlyOnOk) {
    ASSERT_TRUE(StartApp({SimCamera("Cam")}));
    App.TimeLimit = 9;
    App.UseTimeLimit = 0;
    struct Case { const char* typed; bool toggle; int button; unsigned limit; int use; };
    // Each case starts from what the one before left, beginning with 9 and off. Empty text and
    // letters store 0, the cancelled 12 changes neither value, and 4000000000 is above 2147483647,
    // so it shows that the limit is handled as unsigned.
    const Case cases[] = {
        {"", true, IDOK, 0, 1},      {"7", false, IDOK, 7, 1},      {"abc", true, IDOK, 0, 0},
        {"12", true, IDCANCEL, 0, 0}, {"4000000000", true, IDOK, 4000000000u, 1},
    };
    for (const Case& c : cases) {
        std::string shown;
        bool enabledAtStart = false;
        // Taken before the command, since the dialog must open with the values stored so far and
        // OK overwrites them.
        const unsigned limitBefore = App.TimeLimit;
        const int useBefore = App.UseTimeLimit;
        Answer("Capture Time Limi", [&](HWND dialog) {
            shown = ItemText(dialog, IDC_TIME_LIMIT);
            HWND box = GetDlgItem(dialog, IDC_TIME_LIMIT);
            enabledAtStart = IsWindowEnabled(box) != FALSE;
            if (c.toggle) {
                Press(dialog, IDC_USE_TIME_LIMIT);
                if (!WaitForEnabled(box, !enabledAtStart)) return IDCANCEL;
            }
            // Also typed when the click has just disabled the box: in the abc case the limit goes
            // from 7 to 0, so the text counts on OK even with the limit switched off.
            TypeText(dialog, IDC_TIME_LIMIT, c.typed);
            return c.button;
        });
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_TIME_LIMIT, 0);
        EXPECT_EQ(shown, std::to_string(limitBefore)) << c.typed;
        EXPECT_EQ(enabledAtStart, useBefore != 0) << c.typed;
        EXPECT_EQ(App.TimeLimit, c.limit) << c.typed;
        EXPECT_EQ(App.UseTimeLimit, c.use) << c.typed;
    }
}

TEST(FrameRateRule, AcceptsOneToAThousandFramesASecond) {
    struct Case { double rate; bool usable; };
    // Both ends, 1 and 1000, are allowed, while 0.99 and 1000.5 lie just outside them.
    const Case cases[] = {{30, true},    {29.97, true},  {1, true},      {0.99, false}, {0.005, false},
                          {1000, true}, {1000.5, false}, {1e7, false},  {0, false},    {-1, false}};
    for (const Case& c : cases) EXPECT_EQ(IsUsableFrameRate(c.rate), c.usable) << c.rate;
    // Every ordered comparison with NaN is false, so a rule that only rejected rates below 1 or
    // above 1000 would let it through.
    EXPECT_FALSE(IsUsableFrameRate(std::strtod("nan", nullptr)));
    EXPECT_FALSE(IsUsableFrameRate(std::strtod("inf", nullptr)));
}

}  // namespace
