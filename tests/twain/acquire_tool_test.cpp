// twain-acquire run as a person runs it: the source's dialog appears, pictures are
// taken, Transfer is pressed, and the chosen picture lands as a BMP file.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/bmp_reader.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/program_runner.h"
#include "tests/support/simcam_devices.h"
#include "tests/support/test_paths.h"
#include "tests/twain/twain_fixture.h"

namespace {

class VectorAllocator : public imaging::DibAllocator {
public:
    uint8_t* Allocate(size_t bytes) override {
        block.assign(bytes, 0);
        return block.data();
    }
    std::vector<uint8_t> block;
};

// The header and rows of a BMP file, as read by an independent reader.
std::vector<uint8_t> PackedDibOf(const std::string& path) {
    imaging::FileInput input(path);
    VectorAllocator allocator;
    if (!input.IsOpen() || imaging::ReadPackedDib(input, allocator, nullptr) != imaging::DibReadResult::Ok) return {};
    return allocator.block;
}

struct ToolCase {
    const char* Mech;
    const char* Manager;  // twain-acquire's manager options: none for twain_32.dll
    const char* Name;
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.Name; }

class TwainAcquireTool : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(UseDefaultSimulatedDevices());
        ClearPictureFolder();
    }
    void TearDown() override { ClearPictureFolder(); }
};

std::vector<uint8_t> RawStill() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    return ReadFileBytes(std::string(windows) + "\\Temp\\qvimg.raw");
}

// Waits until the dialog of the other process lists that many thumbnails.
bool WaitForThumbs(HWND dialog, int count, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (SendMessageA(GetDlgItem(dialog, 1049), LVM_GETITEMCOUNT, 0, 0) != count) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(50);
    }
    return true;
}

TEST_P(TwainAcquireTool, TransfersTheChosenPictureIntoABmpFile) {
    const std::string out = ArtifactPath(std::string("twain-acquire-") + GetParam().Name);
    CreateDirectoryA(out.c_str(), nullptr);
    const std::string written = out + "\\picture-001.bmp";
    for (const char* name : {"\\picture-001.bmp", "\\picture-002.bmp"}) DeleteFileA((out + name).c_str());

    ProgramRunner tool;
    ASSERT_TRUE(tool.Start("twain-acquire.exe", std::string("--mech ") + GetParam().Mech + GetParam().Manager +
                                                    " --timeout 60 --out \"" + out + "\""));
    HWND dialog = tool.WaitForWindow(RegistryValue("DSName"), 20000);
    ASSERT_NE(dialog, nullptr) << "the source's dialog did not appear";
    // Two pictures; the one taken last is the one chosen.
    PostMessageA(GetDlgItem(dialog, 1060), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitForThumbs(dialog, 1, 10000));
    PostMessageA(GetDlgItem(dialog, 1060), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitForThumbs(dialog, 2, 10000));
    const std::vector<uint8_t> raw = RawStill();
    ASSERT_GT(raw.size(), 24u);
    PostMessageA(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
    DWORD exitCode = 99;
    ASSERT_TRUE(tool.WaitForExit(30000, &exitCode));
    EXPECT_EQ(exitCode, 0u);

    EXPECT_EQ(GetFileAttributesA((out + "\\picture-002.bmp").c_str()), INVALID_FILE_ATTRIBUTES) << "one picture only";
    if (strcmp(GetParam().Mech, "file") == 0) {
        const auto bytes = ReadFileBytes(written);
        ASSERT_EQ(bytes.size(), 54 + raw.size() - 24);
        EXPECT_EQ(0, memcmp(bytes.data() + 54, raw.data() + 24, raw.size() - 24)) << "copied unchanged";
    } else {
        const auto got = PackedDibOf(written);
        ASSERT_EQ(got.size(), 40 + raw.size() - 24) << written << " is no BMP of the still";
        EXPECT_EQ(0, memcmp(got.data() + 40, raw.data() + 24, raw.size() - 24));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mechanisms, TwainAcquireTool,
    ::testing::Values(ToolCase{"native", "", "native"}, ToolCase{"memory", "", "memory"}, ToolCase{"file", "", "file"},
                      ToolCase{"native", " --manager twaindsm", "native_twaindsm"},
                      ToolCase{"memory", " --manager twaindsm", "memory_twaindsm"},
                      ToolCase{"file", " --manager twaindsm", "file_twaindsm"},
                      ToolCase{"native", " --manager twaindsm --callback", "native_twaindsm_callback"},
                      ToolCase{"memory", " --manager twaindsm --callback", "memory_twaindsm_callback"},
                      ToolCase{"file", " --manager twaindsm --callback", "file_twaindsm_callback"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file transfer the source refuses (the picture in the list was cut short after it was
// taken) leaves no file behind: the source made the named file empty when the tool named
// it, and the tool removes what it had made. A file that was there before stays.
TEST(TwainAcquireRefusal, RefusedFileTransferLeavesNoFileItMade) {
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore ? "file there before" : "no file before");
        ClearPictureFolder();
        const std::string out = ArtifactPath("twain-acquire-refused");
        CreateDirectoryA(out.c_str(), nullptr);
        const std::string named = out + "\\picture-001.bmp";
        DeleteFileA(named.c_str());
        if (existedBefore) {
            std::FILE* f = std::fopen(named.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("kept", f);
            std::fclose(f);
        }
        ProgramRunner tool;
        ASSERT_TRUE(tool.Start("twain-acquire.exe", "--mech file --timeout 60 --out \"" + out + "\""));
        const std::string caption = RegistryValue("DSName");
        HWND dialog = tool.WaitForWindow(caption, 20000);
        ASSERT_NE(dialog, nullptr);
        DialogWatcher boxes(tool.ProcessId(),
                            [caption](HWND, const SeenDialog& seen) { return seen.Caption == caption ? 0 : IDOK; });
        PostMessageA(GetDlgItem(dialog, 1060), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitForThumbs(dialog, 1, 10000));
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((SourcePictureFolder() + "iTwn*.bmp").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        FindClose(search);
        const std::string picture = SourcePictureFolder() + found.cFileName;
        std::vector<uint8_t> bytes = ReadFileBytes(picture);
        ASSERT_GT(bytes.size(), 1000u);
        bytes.resize(bytes.size() / 2);
        std::FILE* cut = std::fopen(picture.c_str(), "wb");
        ASSERT_NE(cut, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), cut);
        std::fclose(cut);
        PostMessageA(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
        DWORD exitCode = 99;
        ASSERT_TRUE(tool.WaitForExit(30000, &exitCode));
        EXPECT_EQ(exitCode, 1u);
        bool refused = false;
        for (const SeenDialog& seen : boxes.Seen()) refused = refused || seen.Caption == "qvcamera Error";
        EXPECT_TRUE(refused) << "the source did not refuse the transfer";
        if (existedBefore) {
            EXPECT_EQ(ReadFileBytes(named), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
        } else {
            EXPECT_EQ(GetFileAttributesA(named.c_str()), INVALID_FILE_ATTRIBUTES) << named << " left behind";
        }
        DeleteFileA(named.c_str());
    }
    ClearPictureFolder();
}

// Two hosts, each with the source in its own process, take pictures at the same moment:
// "CaptureMutex" lets one camera still through at a time and both get whole pictures. The
// second dialog works in a folder of its own, so neither stages, overwrites or deletes the
// other's pictures while both transfer at once.
std::string DescribeBoxes(const DialogWatcher& watcher) {
    std::string all;
    for (const SeenDialog& seen : watcher.Seen()) all += " [" + seen.Caption + ": " + seen.Text + "]";
    return all;
}

bool HasSubfolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool any = false;
    do {
        any = any || ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && strcmp(found.cFileName, ".") != 0 &&
                      strcmp(found.cFileName, "..") != 0);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return any;
}

TEST(TwainAcquireTwoProcesses, PicturesTakenAtOnceAreTakenOneAfterTheOther) {
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    ClearPictureFolder();
    const std::string caption = RegistryValue("DSName");
    std::string outs[2];
    ProgramRunner tools[2];
    HWND dialogs[2] = {};
    for (int i = 0; i < 2; ++i) {
        outs[i] = ArtifactPath("twain-acquire-concurrent-" + std::to_string(i));
        CreateDirectoryA(outs[i].c_str(), nullptr);
        DeleteFileA((outs[i] + "\\picture-001.bmp").c_str());
        ASSERT_TRUE(tools[i].Start("twain-acquire.exe", "--mech native --timeout 60 --out \"" + outs[i] + "\""));
        dialogs[i] = tools[i].WaitForWindow(caption, 20000);
        ASSERT_NE(dialogs[i], nullptr);
    }
    ASSERT_NE(dialogs[0], dialogs[1]);
    // Any other box (an error) is recorded and answered, so it shows in the failure.
    auto leaveSourceDialog = [caption](HWND, const SeenDialog& seen) { return seen.Caption == caption ? 0 : IDOK; };
    DialogWatcher boxes[2] = {DialogWatcher(tools[0].ProcessId(), leaveSourceDialog),
                              DialogWatcher(tools[1].ProcessId(), leaveSourceDialog)};
    const DWORD start = GetTickCount();
    for (HWND dialog : dialogs) PostMessageA(GetDlgItem(dialog, 1060), BM_CLICK, 0, 0);
    for (HWND dialog : dialogs) ASSERT_TRUE(WaitForThumbs(dialog, 1, 15000));
    // Each still waits 600 ms for the driver's file, so one after the other takes twice that.
    EXPECT_GE(GetTickCount() - start, 1200u);
    const std::vector<uint8_t> raw = RawStill();
    ASSERT_GT(raw.size(), 24u);
    for (HWND dialog : dialogs) PostMessageA(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        DWORD exitCode = 99;
        ASSERT_TRUE(tools[i].WaitForExit(30000, &exitCode)) << DescribeBoxes(boxes[i]);
        EXPECT_EQ(exitCode, 0u) << DescribeBoxes(boxes[i]);
        const auto got = PackedDibOf(outs[i] + "\\picture-001.bmp");
        EXPECT_EQ(got.size(), 40 + raw.size() - 24) << "not a whole picture";
    }
    EXPECT_FALSE(HasSubfolder(SourcePictureFolder())) << "the second dialog's own folder outlived it";
    ClearPictureFolder();
}

}  // namespace
