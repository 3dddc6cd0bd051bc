// OrvantaCam.exe records from the simulated camera and microphone onto a drive that fills up
// during the recording (tests/checks/disk-full-recording.sh mounts a small tmpfs and hands its
// letter over in ORVANTA_FULL_DRIVE). The person is told once that the recording has ended (the
// disk nearly full, or full), the status line holds the final statistics, and the preview comes back.
// The file is read back on the host by tests/checks/check-disk-full-file.sh, from the frame count
// noted here in the artifacts folder "disk_full".
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "resources/orvantacam_ids.h"
#include "tests/acceptance/main_window_driver.h"
#include "tests/acceptance/orvantacam_fixture.h"
#include "tests/support/dialog_script.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

namespace {

struct Box {
    std::string text;
    std::string status;  // the status line while the box was up
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class DiskFullAcceptance : public OrvantaCamAcceptance {
protected:
    void SetUp() override {
        const char* drive = getenv("ORVANTA_FULL_DRIVE");
        if (!drive || !*drive) GTEST_SKIP() << "no small drive given (ORVANTA_FULL_DRIVE)";
        drive_ = drive;
        OrvantaCamAcceptance::SetUp();
        ASSERT_TRUE(UseDevicesRememberingTheMicrophone({SimCamera(), SimMicrophone()}));
        folder_ = ArtifactFile("disk_full", "");
        CreateDirectoryA(folder_.c_str(), nullptr);
    }

    void TearDown() override {
        if (drive_.empty()) return;
        OrvantaCamAcceptance::TearDown();
    }

    // All the free space is set aside: no free-space floor, the disk itself fills up.
    int Answer(HWND dialog, const SeenDialog& seen) override {
        if (seen.Caption == "Set File Size") TypeText(dialog, IDC_FILE_SIZE, ItemText(dialog, IDC_FREE_SPACE));
        return IDOK;
    }

    void ErrorShown(const SeenDialog& seen) override {
        boxesWithStatus_.push_back({seen.Text, main_ ? StatusLine(main_) : std::string()});
    }

    std::vector<Box> BoxesWithStatus() {
        std::lock_guard<std::mutex> lock(mutex_);
        return boxesWithStatus_;
    }

    std::string drive_;
    std::vector<Box> boxesWithStatus_;
};

TEST_F(DiskFullAcceptance, ARecordingThatFillsTheDiskEndsOnceAndKeepsItsFile) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartRecordingInto(drive_ + "\\full.avi"));
    std::string line;

    // The drive holds a few seconds of 640x480 pictures.
    const DWORD start = GetTickCount();
    while (BoxesWithStatus().empty() && GetTickCount() - start < 60000) Sleep(50);
    ASSERT_FALSE(BoxesWithStatus().empty()) << "no box after a minute; status: " << StatusLine(main_);
    Sleep(2000);  // a second box would come now
    SaveScreenshot(main_, "acceptance_disk_full");
    const std::vector<Box> boxes = BoxesWithStatus();
    ASSERT_EQ(boxes.size(), 1u);

    // The floor ends the recording while the disk still has a little room; on a machine too
    // busy to look in time, the write that fails first says that the disk is full.
    const std::vector<std::string> lines = Lines(boxes[0].text);
    if (lines.size() == 1) {
        EXPECT_EQ(lines[0], "Reach to file's setting size! Finish recording!");
    } else {
        ASSERT_EQ(lines.size(), 3u) << boxes[0].text;
        const bool diskFullCode = lines[0] == "ERROR during capture, error code=80030070" ||
                                  lines[0] == "ERROR during capture, error code=80070070" ||
                                  lines[0] == "ERROR during capture, error code=80070027";
        EXPECT_TRUE(diskFullCode) << lines[0];
        EXPECT_EQ(lines[1], "The disk is full.");
        EXPECT_EQ(lines[2], "The recording was stopped and kept in \"" + file_ + "\".");
    }

    Recording r;
    r.finalLine = boxes[0].status;
    ASSERT_TRUE(ParseFinalStatus(r.finalLine, &r.frames, &r.seconds, &r.dropped)) << r.finalLine;
    EXPECT_GT(r.frames, 30) << r.finalLine;

    // The preview comes back.
    EXPECT_TRUE(WaitForStatus(main_, IsPreviewLine, 5000, &line)) << line;
    EXPECT_TRUE(PictureMoves(main_));

    PostMessageA(main_, WM_CLOSE, 0, 0);
    DWORD exitCode = 99;
    EXPECT_TRUE(program_.WaitForExit(15000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    main_ = nullptr;

    // For the check on the host: the frames the recording took in.
    std::ofstream manifest(folder_ + "manifest.txt");
    manifest << "full.avi " << r.frames << "\n";
}

}  // namespace
