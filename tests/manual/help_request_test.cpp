// F1 and command 40028 ask the shell to open the manual, CameraEN.chm, in the Windows folder.
// The real OrvantaCam.exe is driven from outside; the prefix's .chm association is pointed at
// help_recorder.exe for the test, which writes down what the shell handed it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "orvantacam_ids.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/program_runner.h"
#include "tests/support/simcam_devices.h"
#include "tests/support/test_paths.h"

namespace {

const char kClasses[] = "Software\\Classes";
const char kChmKey[] = "Software\\Classes\\.chm";
const char kRecorderClass[] = "OrvantaCam.HelpRequestTest";

// The path comes back without a trailing backslash unless it is a drive root, so callers add their
// own "\\" before a file name.
std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    return folder;
}

// Paths are compared through this because Windows file names ignore case. The lambda takes an
// unsigned char, since tolower has undefined behaviour for negative char values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A missing key, an unreadable value and an empty value all give "", which TearDown takes to mean
// that there is nothing to put back.
std::string ReadDefaultValue(const char* key) {
    char value[256] = {};
    LONG size = sizeof value;
    if (RegQueryValueA(HKEY_LOCAL_MACHINE, key, value, &size) != ERROR_SUCCESS) return "";
    return value;
}

// RegSetValueA creates the missing keys along the path, so SetUp can write the deep
// shell\open\command entry in one call. The machine-wide hive needs administrator rights.
bool WriteDefaultValue(const std::string& key, const std::string& value) {
    return RegSetValueA(HKEY_LOCAL_MACHINE, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size())) ==
           ERROR_SUCCESS;
}

struct HelpRecord {
    std::string Document;
    std::string Folder;
    int Show = -1;
};

// Waits for the recorder's file; false when the shell started nothing in time.
bool WaitForRecord(const std::string& path, DWORD timeoutMs, HelpRecord* record) {
    const DWORD start = GetTickCount();
    while (!FileExists(path)) {
        // The unsigned subtraction stays right when the tick counter wraps to zero between the two
        // readings.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(50);
    }
    // The lines are read in the order help_recorder.exe writes them: document, folder, show
    // command. A missing third line becomes -1, the same value the recorder writes when no show
    // command was passed.
    std::ifstream in(path);
    std::string show;
    std::getline(in, record->Document);
    std::getline(in, record->Folder);
    std::getline(in, show);
    record->Show = show.empty() ? -1 : std::atoi(show.c_str());
    return true;
}

void PressF1(HWND main) {
    // SendInput feeds whichever window has the keyboard focus, not a given handle, so the main
    // window is brought forward first and given a moment to settle.
    SetForegroundWindow(main);
    SetActiveWindow(main);
    Sleep(100);
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

void SendHelpCommand(HWND main) { PostMessageA(main, WM_COMMAND, IDM_HELP_DOCUMENT, 0); }

struct HelpTrigger {
    const char* Name;
    void (*Send)(HWND main);
    int Show;  // the show command the program hands the shell
};

// The two routes hand over different show commands, so a record tells them apart: F1 should leave
// 9 (SW_RESTORE) in the file and the command 5 (SW_SHOW).
const HelpTrigger kTriggers[] = {
    {"the F1 key", PressF1, SW_RESTORE},
    {"command 40028", SendHelpCommand, SW_SHOW},
};

class HelpRequest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UseDefaultSimulatedDevices());
        manual_ = WindowsFolder() + "\\CameraEN.chm";
        // Read before the copy below, after which the manual would exist in any case. TearDown
        // uses it to decide whether to delete the manual.
        placedManual_ = !FileExists(manual_);
        const std::string built = ProgramFolder() + "\\..\\dist\\CameraEN.chm";
        ASSERT_TRUE(FileExists(built)) << "the manual is not built: " << built;
        ASSERT_TRUE(CopyFileA(built.c_str(), manual_.c_str(), FALSE)) << "cannot put the manual into " << manual_;

        record_ = ArtifactPath("help_request.txt");
        // A record left by an earlier run would satisfy WaitForRecord at once.
        DeleteFileA(record_.c_str());
        // The old association has to be saved before WriteDefaultValue replaces it further down.
        oldClass_ = ReadDefaultValue(kChmKey);
        // The paths are quoted because they may hold spaces. The shell puts the document in place
        // of %1, so the recorder sees the record file as its first argument and the document as
        // its second.
        const std::string command =
            "\"" + ProgramFolder() + "\\help_recorder.exe\" \"" + record_ + "\" \"%1\"";
        ASSERT_TRUE(WriteDefaultValue(std::string(kClasses) + "\\" + kRecorderClass + "\\shell\\open\\command", command));
        ASSERT_TRUE(WriteDefaultValue(kChmKey, kRecorderClass));
    }

    void TearDown() override {
        if (!oldClass_.empty()) WriteDefaultValue(kChmKey, oldClass_);
        HKEY classes = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClasses, 0, KEY_ALL_ACCESS, &classes) == ERROR_SUCCESS) {
            RegDeleteTreeA(classes, kRecorderClass);
            RegCloseKey(classes);
        }
        if (placedManual_) DeleteFileA(manual_.c_str());
        DeleteFileA(record_.c_str());
    }

    HWND StartProgram() {
        if (!program_.Start("OrvantaCam.exe")) return nullptr;
        return program_.WaitForWindow("OrvantaCam", 20000);
    }

    void CloseProgram(HWND main) {
        PostMessageA(main, WM_CLOSE, 0, 0);
        DWORD exitCode = 1234;
        ASSERT_TRUE(program_.WaitForExit(15000, &exitCode)) << "the program did not end after WM_CLOSE";
        EXPECT_EQ(exitCode, 0u);
    }

    std::string manual_;
    bool placedManual_ = false;
    std::string record_;
    std::string oldClass_;
    ProgramRunner program_;
};

TEST_F(HelpRequest, F1AndTheHelpCommandOpenTheManualInTheWindowsFolder) {
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr) << "no main window titled OrvantaCam";
    for (const HelpTrigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.Name);
        // Without this the second trigger would be judged by the first one's record.
        DeleteFileA(record_.c_str());
        trigger.Send(main);
        HelpRecord record;
        ASSERT_TRUE(WaitForRecord(record_, 15000, &record)) << "the shell was not asked to open a .chm document";
        EXPECT_EQ(Lower(record.Document), Lower(manual_));
        EXPECT_EQ(Lower(record.Folder), Lower(WindowsFolder()));
        EXPECT_EQ(record.Show, trigger.Show);
    }
    CloseProgram(main);
}

// Without the manual in the Windows folder the request fails, and the program carries on.
TEST_F(HelpRequest, AMissingManualLeavesTheProgramRunning) {
    ASSERT_TRUE(DeleteFileA(manual_.c_str()));
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr) << "no main window titled OrvantaCam";
    DialogWatcher watcher(program_.ProcessId());
    for (const HelpTrigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.Name);
        trigger.Send(main);
        HelpRecord record;
        EXPECT_FALSE(WaitForRecord(record_, 3000, &record)) << "the shell opened " << record.Document;
        DWORD_PTR answer = 0;
        // WM_NULL does nothing, but the window's thread must be handling messages to answer it. A
        // zero result means a timeout or a failed send.
        EXPECT_NE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0)
            << "the program stopped answering";
    }
    for (const SeenDialog& seen : watcher.Seen()) ADD_FAILURE() << "a box was shown: " << seen.Caption << ": " << seen.Text;
    CloseProgram(main);
}

}  // namespace
