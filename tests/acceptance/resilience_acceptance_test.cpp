// Recordings that must hold up: OrvantaCam.exe killed in the middle of one, and long ones from
// a camera whose clock runs fast, with and without the sound as master stream. The files go to
// the artifacts folder "resilience_acceptance", each with a NAME.check saying what to check, where
// tests/checks/check-resilient-recordings.sh reads them back with ffprobe and ffmpeg. The killed
// recording is also read here by the platform's AVIFile.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "resources/orvantacam_ids.h"
#include "tests/acceptance/main_window_driver.h"
#include "tests/acceptance/orvantacam_fixture.h"
#include "tests/support/dialog_script.h"
#include "tests/support/avifile_reader.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

namespace {

const char kSection[] = "vcapset";
const char kFolder[] = "resilience_acceptance";

class ResilienceAcceptance : public OrvantaCamAcceptance {
protected:
    void SetUp() override {
        OrvantaCamAcceptance::SetUp();
        folder_ = ArtifactFile(kFolder, "");
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    void TearDown() override {
        if (main_) PostMessageA(main_, WM_CLOSE, 0, 0);
        if (main_) program_.WaitForExit(15000, nullptr);
        main_ = nullptr;
        OrvantaCamAcceptance::TearDown();
    }

    void Launch(const SimDevice& camera) {
        ASSERT_TRUE(UseDevicesRememberingTheMicrophone({camera, SimMicrophone()}));
        OrvantaCamAcceptance::Launch();
    }

    // Room for a minute of 640x480 frames, typed once the dialog has put its own size in.
    int Answer(HWND dialog, const SeenDialog& seen) override {
        if (seen.Caption == "Set File Size") {
            HWND size = GetDlgItem(dialog, IDC_FILE_SIZE);
            for (int i = 0; i < 40 && GetWindowTextLengthA(size) == 0; ++i) Sleep(50);
            TypeText(dialog, IDC_FILE_SIZE, "2500");
        }
        return IDOK;
    }

    // A recording into a new file, without the check of an earlier run beside it.
    void StartRecording(const std::string& name) {
        DeleteFileA((folder_ + name + ".check").c_str());
        OrvantaCamAcceptance::StartRecording(name);
    }

    // What the host check is to look for in a file: NAME.check beside it.
    void KeepForCheck(const std::string& name, const std::string& check) {
        FILE* f = fopen((folder_ + name + ".check").c_str(), "wb");
        ASSERT_TRUE(f);
        fprintf(f, "%s\n", check.c_str());
        fclose(f);
    }
};

// Ended without a chance to stop: the file holds what was recorded up to its last update.
TEST_F(ResilienceAcceptance, KilledWhileRecordingLeavesAPlayableFile) {
    ASSERT_NO_FATAL_FAILURE(Launch(SimCamera()));
    ASSERT_NO_FATAL_FAILURE(StartRecording("killed.avi"));
    Sleep(6000);
    // Frames the camera itself had to skip on a busy machine, as the program shows them.
    long frames = 0, dropped = 0;
    unsigned whole = 0, tenth = 0;
    const std::string line = StatusLine(main_);
    ASSERT_EQ(sscanf(line.c_str(), "Captured %ld frames (%ld dropped) %u.%usec", &frames, &dropped, &whole, &tenth), 4)
        << line;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, program_.ProcessId());
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(TerminateProcess(process, 9));
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    CloseHandle(process);
    main_ = nullptr;
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    KeepForCheck("killed.avi", "killed 5 " + std::to_string(dropped));
    AviFileContents read;
    const std::string path = folder_ + "killed.avi";
    EXPECT_TRUE(ReadWithAviFile(std::wstring(path.begin(), path.end()), &read));
    EXPECT_GE(read.VideoSeconds, 5.0);
    for (const std::string& frame : read.Frames) ASSERT_EQ(frame.size(), 640u * 480 * 3);
    EXPECT_FALSE(read.Sound.empty());
}

// A camera 1 % fast for a minute: with the sound as master the picture ends with the sound;
// with none the picture lasts its frames at the camera's stated rate, about 0.6 s longer.
TEST_F(ResilienceAcceptance, SoundAsMasterStreamEndsPictureAndSoundTogether) {
    struct Case {
        const char* Name;
        const char* Master;  // the profile's MasterStream: 1 the sound, -1 none
        const char* Check;
    } cases[] = {{"master_sound.avi", "1", "together"}, {"master_none.avi", "-1", "drift 1"}};
    SimDevice camera = SimCamera();
    camera.ClockPercent = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteProfileStringA(kSection, "MasterStream", c.Master);
        ASSERT_NO_FATAL_FAILURE(Launch(camera));
        ASSERT_NO_FATAL_FAILURE(StartRecording(c.Name));
        std::string line;
        unsigned shown = 0;
        EXPECT_TRUE(WaitForStatus(
            main_, [&](const std::string& l) { return IsRunningLine(l, &shown) && shown >= 60; }, 70000, &line))
            << line;
        PressEscape(main_);
        Recording r;
        EXPECT_TRUE(WaitForStatus(
            main_, [&](const std::string& l) { return ParseFinalStatus(l, &r.frames, &r.seconds, &r.dropped); }, 10000,
            &r.finalLine))
            << r.finalLine;
        // The camera's extra frames reach the file: a few lost on a busy machine at most.
        std::printf("%s: %s\n", c.Name, r.finalLine.c_str());
        EXPECT_LE(r.dropped, 7) << r.finalLine;
        EXPECT_TRUE(WaitForStatus(main_, IsPreviewLine, 10000, &line)) << line;
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
        PostMessageA(main_, WM_CLOSE, 0, 0);
        DWORD exitCode = 99;
        EXPECT_TRUE(program_.WaitForExit(15000, &exitCode));
        main_ = nullptr;
        KeepForCheck(c.Name, c.Check);
    }
}

}  // namespace
