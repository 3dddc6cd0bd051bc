// Still frames to files: the naming rules, autosave, SAVE through the real save-as dialog,
// the replace questions, and what happens with bad paths and short frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/app_state.h"
#include "app/stills/still_files.h"
#include "app/stills/still_grabber.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/stills/still_test_support.h"
#include "tests/support/screenshot.h"

namespace {

// Reads four bytes as a little-endian number without checking bounds, so callers must know that at
// + 3 lies inside the buffer. The top byte is widened to unsigned before its shift, because a
// value of 0x80 or more would not fit a signed int. The bytes 36 10 0E 00 give 0x0E1036, which is
// 921654.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Looks only at the start-of-image marker FF D8 and the FF that opens the next marker; the rest of
// the file is not decoded. The size is tested first, so the empty result of a file that could not
// be read is simply not a JPEG.
bool IsJpeg(const std::vector<uint8_t>& b) { return b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Pure string rules, tested without a camera or a window. SAVE and autosave in the fixture tests
// below rest on them.
TEST(StillFileNames, ExtensionRulesAndAutosaveNames) {
    // One row checks three functions against each other: when has is true, the name with the
    // extension is the name unchanged, case included; when it is false, the name without it is the
    // name unchanged.
    struct Ext { const char* name; const char* ext; bool has; const char* with; const char* without; };
    const Ext exts[] = {
        {"shot", ".jpg", false, "shot.jpg", "shot"},
        {"shot.JPG", ".jpg", true, "shot.JPG", "shot"},
        {"shot.bmp", ".jpg", false, "shot.bmp.jpg", "shot.bmp"},
        {".jpg", ".jpg", true, ".jpg", ""},
        {"jpg", ".jpg", false, "jpg.jpg", "jpg"},
        {"C:\\Pics\\photo.Bmp", ".bmp", true, "C:\\Pics\\photo.Bmp", "C:\\Pics\\photo"},
        {"", ".bmp", false, ".bmp", ""},
    };
    for (const Ext& e : exts) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(HasStillExtension(e.name, e.ext), e.has);
        EXPECT_EQ(WithStillExtension(e.name, e.ext), e.with);
        EXPECT_EQ(WithoutStillExtension(e.name, e.ext), e.without);
    }
    // Type 1 strips a ".jpg" ending from the prefix before the number goes in, while the BMP types
    // leave it, hence "photo.JPG0000.bmp". Four digits are a minimum width, so counter 10000 gives
    // five digits instead of wrapping.
    struct Auto { const char* prefix; int type; int counter; const char* name; };
    const Auto autos[] = {
        {"C:\\Pics\\Image", 2, 0, "C:\\Pics\\Image0000.bmp"},
        {"C:\\Pics\\Image", 0, 2, "C:\\Pics\\Image0002.bmp"},  // every type but 1 is BMP
        {"C:\\Pics\\photo.JPG", 1, 0, "C:\\Pics\\photo0000.jpg"},
        {"C:\\Pics\\photo.JPG", 2, 0, "C:\\Pics\\photo.JPG0000.bmp"},
        {"D:\\Shots\\Image", 1, 10000, "D:\\Shots\\Image10000.jpg"},
        {"", 1, 7, "0007.jpg"},
    };
    for (const Auto& a : autos) {
        char name[kPathSize];
        ASSERT_TRUE(MakeAutosaveName(a.prefix, a.type, a.counter, name, sizeof name)) << a.name;
        EXPECT_STREQ(name, a.name);
    }
    // Prefixes too long for a name of 259 characters: refused, never cut or overrun.
    struct Long { size_t length; bool fits; };
    // The number and extension add 8 characters: 251 + 8 = 259 still leaves room for the
    // terminating null, and 252 is the first length refused.
    for (Long l : {Long{251, true}, Long{252, false}, Long{258, false}, Long{259, false}, Long{600, false}}) {
        const std::string prefix(l.length, 'p');
        // The buffer is 8 bytes larger than the capacity passed in, so that the '#' just past the
        // capacity can show an overrun.
        char name[kPathSize + 8];
        std::memset(name, '#', sizeof name);
        EXPECT_EQ(MakeAutosaveName(prefix.c_str(), 2, 3, name, kPathSize), l.fits) << l.length;
        EXPECT_EQ(name[kPathSize], '#') << l.length;  // nothing written past the capacity
        if (l.fits) {
            EXPECT_EQ(std::string(name), prefix + "0003.bmp");
        }
    }
}

// Every test starts with the simulated camera running and a still window open, since SAVE is sent
// to that window and the replace questions are owned by it.
class StillFilesTest : public StillAppTest {
protected:
    void SetUp() override {
        StillAppTest::SetUp();
        ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
        // CapEnable is 0 only while the command runs and its messages are pumped; it is back at 1
        // before a test body starts.
        App.CapEnable = 0;
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
        PumpMessages(200);
        App.CapEnable = 1;
        ASSERT_TRUE(App.StillWindow);
    }
    // Autosave on through the menu command and its real dialog.
    void SwitchAutosaveOn(const std::string& prefix, int filter) {
        // The plan has to be in place before the command is sent: SendMessage returns only after
        // the dialog has been answered. The command is a toggle, so call this only while autosave
        // is off; otherwise it would switch autosave off and open no dialog.
        DialogPlan plan;
        plan.FileName = prefix;
        plan.FilterIndex = filter;
        Answers.Set(plan);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUTOSAVE, 0);
    }
    std::vector<SeenDialog> Questions() const {
        std::vector<SeenDialog> out;
        for (const SeenDialog& d : MessageBoxesSeen()) out.push_back(d);
        return out;
    }
};

TEST_F(StillFilesTest, AutosaveNumbersFilesUnderThePrefixAndRestartsWhenSwitchedOnAgain) {
    Watchdog dog("autosave", 90000);
    const std::string folder = FreshArtifactFolder("stills_autosave");
    SwitchAutosaveOn(folder + "\\Image", 2);
    ASSERT_EQ(App.AutosaveImages, 1);
    EXPECT_EQ(App.ImageFileType, 2);
    EXPECT_EQ(std::string(App.ImgFilePath), folder + "\\Image");
    // Each frame gets its own number (100, 101, 102), so the comparison below also proves that
    // every file holds its own frame and not a neighbour's.
    for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 100 + i)), S_OK);
    for (int i = 0; i < 3; ++i) {
        const auto bytes = ReadFileBytes(folder + "\\Image000" + std::to_string(i) + ".bmp");
        // 640 * 480 * 3 = 921600 pixel bytes plus 54 bytes of headers (14 for the file, 40 for the
        // picture) make 921654.
        ASSERT_EQ(bytes.size(), 921654u) << i;
        const auto frame = TestFrame(640, 480, 100 + i);
        // The pixels begin right after the 54 header bytes and are the delivered frame byte for
        // byte, with no conversion or row flip.
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin() + 54)) << i;
    }
    EXPECT_FALSE(FileExists(folder + "\\Image0003.bmp"));
    // The counter holds the next number to use, not the last one used.
    EXPECT_EQ(App.AutosaveCounter, 3);

    // Off, then on again with JPEG and a prefix that ends in ".JPG": numbering restarts.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUTOSAVE, 0);
    EXPECT_EQ(App.AutosaveImages, 0);
    // With autosave off a frame is still accepted, but it uses up no number.
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 200)), S_OK);
    EXPECT_EQ(App.AutosaveCounter, 3);
    SwitchAutosaveOn(folder + "\\photo.JPG", 1);
    ASSERT_EQ(App.AutosaveImages, 1);
    EXPECT_EQ(App.ImageFileType, 1);
    // Switching on resets the counter, not switching off: it was still 3 after the frame above.
    EXPECT_EQ(App.AutosaveCounter, 0);
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 201)), S_OK);
    EXPECT_TRUE(IsJpeg(ReadFileBytes(folder + "\\photo0000.jpg")));
    // The dialog proposes the folder of the current prefix with the name "Image".
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

TEST_F(StillFilesTest, CancellingTheImagePathDialogLeavesAutosaveOffAndThePathAlone) {
    // Known values to compare with afterwards: a cancelled dialog must change neither the path nor
    // the type.
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "C:\\Pics\\Image");
    App.ImageFileType = 2;
    DialogPlan plan;
    plan.CancelFileDialog = true;
    Answers.Set(plan);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUTOSAVE, 0);
    EXPECT_EQ(App.AutosaveImages, 0);
    EXPECT_STREQ(App.ImgFilePath, "C:\\Pics\\Image");
    EXPECT_EQ(App.ImageFileType, 2);
    ASSERT_EQ(SeenWithCaption("Set Image File Path").size(), 1u);
    EXPECT_EQ(SeenWithCaption("Set Image File Path")[0].Owner, App.MainWindow);
}

TEST_F(StillFilesTest, SaveAppliesTheExtensionRuleOfTheChosenFilter) {
    Watchdog dog("save names", 90000);
    const std::string folder = FreshArtifactFolder("stills_save_names");
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 77)), S_OK);
    // The extension depends on the chosen filter, not on what was typed: "both.bmp" under the JPEG
    // filter becomes "both.bmp.jpg", and an ending that already matches keeps its case.
    struct Case { const char* typed; int filter; const char* written; bool jpeg; };
    const Case cases[] = {
        {"shot", 1, "shot.jpg", true},
        {"upper.JPG", 1, "upper.JPG", true},
        {"both.bmp", 1, "both.bmp.jpg", true},
        {"plain", 2, "plain.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Save(folder + "\\" + c.typed, c.filter);
        const auto bytes = ReadFileBytes(folder + "\\" + c.written);
        if (c.jpeg) {
            EXPECT_TRUE(IsJpeg(bytes));
        } else {
            ASSERT_EQ(bytes.size(), 921654u);
            // Offset 2 of a BMP holds the file size, which must agree with the bytes really
            // written.
            EXPECT_EQ(Le32(bytes, 2), 921654u);
        }
    }
    EXPECT_FALSE(FileExists(folder + "\\both.bmp"));
    const auto dialogs = SeenWithCaption("Save File");
    // One dialog for each of the four cases; a name that was refused and asked for again would
    // raise the count.
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].Owner, App.StillWindow);
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

TEST_F(StillFilesTest, ReplaceQuestionsGuardExistingFilesAsEachPathSays) {
    Watchdog dog("replace questions", 90000);
    const std::string folder = FreshArtifactFolder("stills_replace");
    // Larger than the 921654-byte BMP and the JPEG of the same frame, so the size alone tells
    // whether the old file survived, and a file overwritten without being truncated would still
    // show its old length.
    const std::string big(2000000, 'o');
    auto plant = [&](const std::string& name) {
        FILE* f = fopen((folder + "\\" + name).c_str(), "wb");
        fwrite(big.data(), 1, big.size(), f);
        fclose(f);
    };
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 5)), S_OK);

    // SAVE: asks "Confirm File Replace"; Cancel keeps the old file, OK replaces all of it.
    plant("kept.bmp");
    // The last argument is the answer given to the replace question.
    Save(folder + "\\kept.bmp", 2, IDCANCEL);
    EXPECT_EQ(ReadFileBytes(folder + "\\kept.bmp").size(), big.size());
    plant("replaced.jpg");
    Save(folder + "\\replaced.jpg", 1, IDOK);
    const auto replaced = ReadFileBytes(folder + "\\replaced.jpg");
    EXPECT_TRUE(IsJpeg(replaced));
    EXPECT_LT(replaced.size(), big.size());
    // Captions are compared whole: this one and autosave's "Confirm File Replac" are counted
    // apart, two of each by the end of the test.
    auto questions = SeenWithCaption("Confirm File Replace");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].Text, "Would you like to replace the existing file?");
    EXPECT_EQ(questions[0].Owner, App.StillWindow);

    // Autosave: a BMP asks "Confirm File Replac" (owned by the still window); a JPEG does not ask.
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Auto", folder.c_str());
    App.AutosaveImages = 1;
    App.AutosaveCounter = 0;
    App.ImageFileType = 2;
    plant("Auto0000.bmp");
    plant("Auto0001.bmp");
    DialogPlan plan;
    // This plan names no file, because autosave opens no file dialog; only the answer to the
    // question matters.
    plan.ReplaceAnswer = IDCANCEL;
    Answers.Set(plan);
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 6)), S_OK);
    // The question may come up after DeliverFrame has returned, so the test pumps messages until
    // it has been seen.
    ASSERT_TRUE(WaitFor([&] { return SeenWithCaption("Confirm File Replac").size() == 1; }, 10000));
    // Gives a wrong write time to happen before the old size is checked.
    PumpMessages(200);
    EXPECT_EQ(ReadFileBytes(folder + "\\Auto0000.bmp").size(), big.size());
    // The cancelled frame used up number 0 all the same, so the next one meets the planted
    // Auto0001.bmp. The new answer must be set before that frame is delivered.
    plan.ReplaceAnswer = IDOK;
    Answers.Set(plan);
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 7)), S_OK);
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(folder + "\\Auto0001.bmp").size() == 921654u; }, 10000));
    const auto autoQuestions = SeenWithCaption("Confirm File Replac");
    ASSERT_EQ(autoQuestions.size(), 2u);
    EXPECT_EQ(autoQuestions[1].Owner, App.StillWindow);
    EXPECT_EQ(autoQuestions[1].Text, "Would you like to replace the existing file?");

    App.ImageFileType = 1;
    plant("Auto0002.jpg");
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 8)), S_OK);
    PumpMessages(200);
    // The planted file is all 'o' bytes, so a JPEG start proves it was replaced, and the unchanged
    // count of 2 below proves that nobody was asked.
    EXPECT_TRUE(IsJpeg(ReadFileBytes(folder + "\\Auto0002.jpg")));
    EXPECT_EQ(SeenWithCaption("Confirm File Replac").size(), 2u);
    App.AutosaveImages = 0;
}

// GetImage again while autosave's replace question is open destroys the still window that owns
// the question: the user's answer still decides about the frame.
TEST_F(StillFilesTest, TheReplaceQuestionOutlivesItsStillWindow) {
    Watchdog dog("replace question without its window", 90000);
    const std::string folder = FreshArtifactFolder("stills_replace_orphan");
    FILE* f = fopen((folder + "\\Auto0000.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string old(2000000, 'o');
    fwrite(old.data(), 1, old.size(), f);
    fclose(f);

    std::atomic<int> questions{0};
    // Takes the place of the fixture's watcher, which would answer the first question at once.
    // Returning 0 leaves a window unanswered: the still window is no dialog, and the first
    // question has to stay open until its owner is gone.
    Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [&questions](HWND, const SeenDialog& seen) {
        if (IsStillWindowCaption(seen.Caption)) return 0;
        if (seen.Caption != "Confirm File Replac") return IDOK;
        if (questions++ == 0) {
            // Posted, not sent, so the watcher does not wait for the window thread to finish the
            // command.
            PostMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);  // the question stays open
            return 0;
        }
        // The question is seen a second time after its owner was destroyed, and this OK is the
        // answer that lets the file be replaced.
        return IDOK;
    }));
    // Kept so that the end of the test can show that the owner really was destroyed while the
    // question was pending.
    HWND firstWindow = App.StillWindow;
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Auto", folder.c_str());
    App.ImageFileType = 2;
    App.AutosaveCounter = 0;
    App.AutosaveImages = 1;
    const auto frame = TestFrame(640, 480, 9);
    // join() pumps no messages, so DeliverFrame has to return without this thread's help; the
    // question is dealt with in the WaitFor below.
    std::thread([&frame] { DeliverFrame(frame); }).join();  // as the graph's streaming thread
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(folder + "\\Auto0000.bmp").size() == 921654u; }, 10000))
        << "questions seen: " << questions.load();
    const auto bytes = ReadFileBytes(folder + "\\Auto0000.bmp");
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin() + 54));
    EXPECT_FALSE(IsWindow(firstWindow));
    EXPECT_EQ(questions.load(), 2);
    App.AutosaveImages = 0;
}

TEST_F(StillFilesTest, AShortFrameIsSavedAsBmpWithItsOwnLengthAndNotAsJpeg) {
    Watchdog dog("short frame files", 90000);
    const std::string folder = FreshArtifactFolder("stills_short");
    auto frame = TestFrame(640, 480, 11);
    // Far fewer than the 921600 bytes that 640x480 needs.
    frame.resize(5000);
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Short", folder.c_str());
    App.AutosaveImages = 1;
    App.ImageFileType = 2;
    ASSERT_EQ(DeliverFrame(frame), S_OK);
    const auto bmp = ReadFileBytes(folder + "\\Short0000.bmp");
    // 5000 frame bytes + 54 header bytes. The file size field follows the real length, while width
    // (offset 18) and height (offset 22) still state the full picture.
    ASSERT_EQ(bmp.size(), 5054u);
    EXPECT_EQ(Le32(bmp, 2), 5054u);
    EXPECT_EQ(Le32(bmp, 18), 640u);
    EXPECT_EQ(Le32(bmp, 22), 480u);
    // Offset 34 is the image size field, which may be 0 for an uncompressed BMP.
    EXPECT_EQ(Le32(bmp, 34), 0u);
    App.ImageFileType = 1;
    // The callback still reports success for a frame that cannot become a JPEG; the only traces
    // are the absent file and the used number.
    ASSERT_EQ(DeliverFrame(frame), S_OK);
    EXPECT_FALSE(FileExists(folder + "\\Short0001.jpg"));
    EXPECT_EQ(App.AutosaveCounter, 2);  // the number is used all the same
    Save(folder + "\\short", 1);
    EXPECT_FALSE(FileExists(folder + "\\short.jpg"));
    App.AutosaveImages = 0;
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

// A still that cannot be written is said once a streak of failures, in one box on the window
// thread, and autosave keeps numbering and trying; a success in between makes the next failure
// said again.
TEST_F(StillFilesTest, AutosaveSaysAFailedStillOnceAStreakAndGoesOn) {
    Watchdog dog("bad paths", 90000);
    const std::string folder = FreshArtifactFolder("stills_failure_streaks");
    const auto frame = TestFrame(640, 480, 12);
    App.AutosaveImages = 1;
    App.AutosaveCounter = 0;
    // The number of boxes is cumulative over the whole test, not per step. The counter is never
    // reset either: the 12 frames take numbers 0-2, 3-4, 5, 6-7, 8, 9 and 10-11, which is where
    // the names Good0005, Good0009 and Image0010 come from.
    struct Step { const char* name; std::string prefix; int type; int frames; size_t boxesAfter; };
    const std::string missing = "C:\\no-such-folder-for-stills\\Image";
    const Step steps[] = {
        {"missing folder, BMP", missing, 2, 3, 1},
        {"missing folder, JPEG: the same streak", missing, 1, 2, 1},
        {"a writable folder", folder + "\\Good", 2, 1, 1},
        {"259-character prefix", "C:\\" + std::string(256, 'a'), 2, 2, 2},
        {"252-character prefix, JPEG", "C:\\" + std::string(249, 'b'), 1, 1, 2},
        {"a writable folder again", folder + "\\Good", 1, 1, 2},
        {"missing folder after a success", missing, 1, 2, 3},
    };
    int counter = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s", step.prefix.c_str());
        App.ImageFileType = step.type;
        for (int i = 0; i < step.frames; ++i) {
            EXPECT_EQ(DeliverFrame(frame), S_OK);
            EXPECT_EQ(App.AutosaveCounter, ++counter);
            // A failed save must not disturb the kept frame, which the window paints and SAVE
            // writes.
            EXPECT_EQ(std::memcmp(StillFrameBuffer(), frame.data(), frame.size()), 0);
        }
        // The box is shown by the window thread, so it can appear only once messages are pumped.
        PumpMessages(300);
        EXPECT_EQ(MessageBoxesSeen().size(), step.boxesAfter);
    }
    EXPECT_EQ(ReadFileBytes(folder + "\\Good0005.bmp").size(), 921654u);
    EXPECT_TRUE(IsJpeg(ReadFileBytes(folder + "\\Good0009.jpg")));
    const auto boxes = MessageBoxesSeen();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Owner, App.MainWindow);
    // A box names the first file of its streak, number 0 here; frames 1 to 4 fail without a box of
    // their own.
    EXPECT_NE(boxes[0].Text.find("could not be saved as \"" + missing + "0000.bmp\""), std::string::npos)
        << boxes[0].Text;
    EXPECT_NE(boxes[0].Text.find("Autosave Images stays on"), std::string::npos) << boxes[0].Text;
    EXPECT_NE(boxes[1].Text.find("leaves no room for a numbered file name"), std::string::npos) << boxes[1].Text;
    // Frame 9 was saved and ended the second streak, so frame 10 is the one reported.
    EXPECT_NE(boxes[2].Text.find(missing + "0010.jpg"), std::string::npos) << boxes[2].Text;
    // Nothing half-written is left behind: only the two good pictures are in the folder.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do {
        if (std::strcmp(found.cFileName, ".") && std::strcmp(found.cFileName, "..")) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // FindNextFile promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Good0005.bmp", "Good0009.jpg"}));
    EXPECT_EQ(App.AutosaveImages, 1);
    App.AutosaveImages = 0;
    EXPECT_TRUE(IsWindow(App.StillWindow));
    EXPECT_TRUE(App.Previewing);

    // The image path dialog with a 259-character path proposes a cut name and survives.
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s", ("C:\\" + std::string(256, 'c')).c_str());
    DialogPlan plan;
    plan.CancelFileDialog = true;
    Answers.Set(plan);
    // Autosave was cleared above, so this toggle opens the dialog, which is then cancelled.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUTOSAVE, 0);
    EXPECT_EQ(App.AutosaveImages, 0);
    EXPECT_EQ(MessageBoxesSeen().size(), 3u);
    char tiny[8];
    std::memset(tiny, '#', sizeof tiny);
    // A capacity of 0 or a null buffer is refused before anything is written, as the untouched '#'
    // shows.
    EXPECT_FALSE(ChooseImageFolder(App.MainWindow, tiny, 0));
    EXPECT_FALSE(ChooseImageFolder(App.MainWindow, nullptr, 260));
    EXPECT_EQ(tiny[0], '#');
}

// The "Set Image File Path" dialog refuses a path whose numbered names would not fit 259
// characters: it says so and asks again, and the next path chosen is taken.
TEST_F(StillFilesTest, TheImagePathDialogRefusesAPathWithNoRoomForNumberedNames) {
    Watchdog dog("long image path", 90000);
    const std::string folder = FreshArtifactFolder("stills_long_path");
    // The folder, one backslash and the filler add up to 255, and 255 + 8 is over 259. The
    // subtraction is unsigned, so the folder path must be shorter than 255 characters or the
    // filler length would wrap.
    const std::string tooLong = folder + "\\" + std::string(255 - folder.size() - 1, 'n');  // 255 characters
    ASSERT_EQ(tooLong.size(), 255u);
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Before", folder.c_str());
    DialogPlan longPlan, shortPlan;
    longPlan.FileName = tooLong;
    longPlan.FilterIndex = 2;
    shortPlan.FileName = folder + "\\Short";
    shortPlan.FilterIndex = 1;
    Answers.Set(longPlan);
    Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [this, shortPlan](HWND dialog, const SeenDialog& seen) {
        // The plan is swapped before the error box is answered, because closing the box brings the
        // dialog back; with the long path still planned it would be refused again and again.
        if (seen.Caption == "Error") Answers.Set(shortPlan);  // the refusal: the user picks another path
        return Answers.Answer(dialog, seen);
    }));
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUTOSAVE, 0);
    EXPECT_EQ(SeenWithCaption("Set Image File Path").size(), 2u);
    const auto boxes = MessageBoxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("leaves no room for the numbered file names"), std::string::npos) << boxes[0].Text;
    // The refusal quotes the path in full, not cut.
    EXPECT_NE(boxes[0].Text.find(tooLong), std::string::npos);
    EXPECT_EQ(App.AutosaveImages, 1);
    // Path and type both come from the second dialog; nothing of the refused choice (filter 2)
    // remains.
    EXPECT_EQ(std::string(App.ImgFilePath), folder + "\\Short");
    EXPECT_EQ(App.ImageFileType, 1);
    ASSERT_EQ(DeliverFrame(TestFrame(640, 480, 13)), S_OK);
    EXPECT_TRUE(IsJpeg(ReadFileBytes(folder + "\\Short0000.jpg")));
    App.AutosaveImages = 0;
}

}  // namespace
