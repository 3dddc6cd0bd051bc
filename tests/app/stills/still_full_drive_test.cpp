// Autosave onto a drive that fills up (a small drive the test script mounts and names in
// ORVANTA_FULL_DRIVE): the first picture is written, the ones that no longer fit are said once,
// leave no partial file and no temporary one, and do not damage an earlier file of their name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/app_state.h"
#include "app/stills/still_files.h"
#include "tests/app/stills/still_test_support.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

// Writes a file until the drive refuses more; false when nothing at all could be written.
bool FillDrive(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<char> chunk(1 << 16, 'f');
    DWORD total = 0;
    for (DWORD size : {DWORD{1 << 16}, DWORD{4096}, DWORD{512}, DWORD{1}}) {
        DWORD n = 0;
        while (WriteFile(file, chunk.data(), size, &n, nullptr) && n == size) total += n;
        total += n;
    }
    CloseHandle(file);
    return total > 0;
}

bool WriteBytes(const std::string& path, size_t size, char fill) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::string bytes(size, fill);
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (fclose(f) == 0) && ok;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A frame of noise, so that its JPEG is as large as a real picture's.
std::vector<uint8_t> NoiseFrame(int width, int height, unsigned seed) {
    std::vector<uint8_t> frame = TestFrame(width, height, seed);
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 64; i < frame.size(); ++i) {
        x = x * 1103515245u + 12345u;
        frame[i] = static_cast<uint8_t>(x >> 16);
    }
    return frame;
}

class StillFullDriveTest : public StillAppTest {
protected:
    void SetUp() override {
        const char* drive = std::getenv("ORVANTA_FULL_DRIVE");
        if (!drive || !*drive) GTEST_SKIP() << "no small drive given (ORVANTA_FULL_DRIVE)";
        drive_ = drive;
        StillAppTest::SetUp();
        ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    }
    std::string drive_;
};

TEST_F(StillFullDriveTest, PicturesThatNoLongerFitAreSaidOnceAndLeaveNothingBehind) {
    Watchdog dog("stills on a full drive", 110000);
    struct Case { const char* name; int type; const char* ext; };
    for (const Case& c : {Case{"BMP", 2, ".bmp"}, Case{"JPEG", 1, ".jpg"}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = drive_ + "\\stills_" + c.name;
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::string prefix = folder + "\\Shot";
        const auto frame = NoiseFrame(640, 480, 3);

        // How large one picture is, written where there is room.
        const std::string measure = FreshArtifactFolder("stills_full_drive_measure");
        snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Size", measure.c_str());
        App.ImageFileType = c.type;
        App.AutosaveCounter = 0;
        App.AutosaveImages = 1;
        ASSERT_EQ(DeliverFrame(frame), S_OK);
        const size_t pictureSize = ReadFileBytes(measure + "\\Size0000" + c.ext).size();
        ASSERT_GT(pictureSize, 100000u);

        // An earlier picture of the fourth name, to be replaced; then room for one and a half.
        const std::string earlier(5000, 'e');
        ASSERT_TRUE(WriteBytes(prefix + "0003" + c.ext, earlier.size(), 'e'));
        ASSERT_TRUE(WriteBytes(folder + "\\reserve", pictureSize + pictureSize / 2, 'r'));
        ASSERT_TRUE(FillDrive(folder + "\\filler"));
        ASSERT_TRUE(DeleteFileA((folder + "\\reserve").c_str()));

        const size_t boxesBefore = SeenWithCaption("Error").size();
        snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s", prefix.c_str());
        App.AutosaveCounter = 0;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(DeliverFrame(frame), S_OK);
            PumpMessages(200);  // the BMP's replace question of the fourth is answered OK
        }
        PumpMessages(300);
        EXPECT_EQ(App.AutosaveCounter, 4);
        EXPECT_EQ(ReadFileBytes(prefix + "0000" + c.ext).size(), pictureSize);
        EXPECT_FALSE(FileExists(prefix + "0001" + c.ext));
        EXPECT_FALSE(FileExists(prefix + "0002" + c.ext));
        EXPECT_EQ(ReadFileBytes(prefix + "0003" + c.ext), std::vector<uint8_t>(earlier.begin(), earlier.end()));
        const auto names = FilesIn(folder);
        EXPECT_EQ(names.size(), 3u) << "leftovers beside the two pictures and the filler";
        const auto boxes = SeenWithCaption("Error");
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_NE(boxes.back().Text.find(prefix + "0001" + c.ext), std::string::npos) << boxes.back().Text;
        EXPECT_NE(boxes.back().Text.find("The disk is full."), std::string::npos) << boxes.back().Text;

        // Room again: the next picture is written, and nothing more is said.
        ASSERT_TRUE(DeleteFileA((folder + "\\filler").c_str()));
        ASSERT_EQ(DeliverFrame(frame), S_OK);
        PumpMessages(300);
        EXPECT_EQ(ReadFileBytes(prefix + "0004" + c.ext).size(), pictureSize);
        EXPECT_EQ(SeenWithCaption("Error").size(), boxesBefore + 1);
        App.AutosaveImages = 0;
    }
}

}  // namespace
