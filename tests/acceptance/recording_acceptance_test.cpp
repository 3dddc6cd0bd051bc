// OrvantaCam.exe records from the simulated camera and microphone, driven from outside like a
// person: Start Capture, the save-as dialog, the file-size and ready-to-capture dialogs, Esc.
// The files go to the artifacts folder "capture_acceptance", where
// tests/checks/check-capture-files.sh reads them back with ffprobe.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <memory>
#include <mutex>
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

const char kSection[] = "vcapset";
const char kFolder[] = "capture_acceptance";

class RecordingAcceptance : public OrvantaCamAcceptance {
protected:
    void SetUp() override {
        OrvantaCamAcceptance::SetUp();
        ASSERT_TRUE(UseDevicesRememberingTheMicrophone({SimCamera(), SimMicrophone()}));
        folder_ = ArtifactFile(kFolder, "");
        CreateDirectoryA(folder_.c_str(), nullptr);
    }

    // The line's whole seconds are compared, so 4.9 still counts as 4 when waiting for 5. The time
    // allowed is the recording's length plus five seconds, 10000 ms for a wait of 5.
    void WaitUntilRecorded(unsigned seconds) {
        std::string line;
        unsigned shown = 0;
        EXPECT_TRUE(WaitForStatus(
            main_, [&](const std::string& l) { return IsRunningLine(l, &shown) && shown >= seconds; }, seconds * 1000 + 5000,
            &line))
            << line;
    }

    // On a timeout the test is marked as failed but goes on, and finalLine holds the last text
    // seen, which the callers print with their own expectations.
    Recording WaitForFinalLine(DWORD timeoutMs) {
        Recording r;
        const bool seen = WaitForStatus(
            main_, [&](const std::string& l) { return ParseFinalStatus(l, &r.frames, &r.seconds, &r.dropped); },
            timeoutMs, &r.finalLine);
        EXPECT_TRUE(seen) << "status: " << r.finalLine;
        return r;
    }

    void KeepForCheck(const std::string& name, double fps, long frames, double seconds, const Recording& r,
                      int framesPercent = 5) {
        EXPECT_TRUE(WriteCaptureManifest(folder_, name, fps, frames, seconds, r, framesPercent)) << name;
    }

    void CloseAndExpectCleanExit() {
        PostMessageA(main_, WM_CLOSE, 0, 0);
        DWORD exitCode = 99;
        const bool exited = program_.WaitForExit(15000, &exitCode);
        // Captured while the program is still running, to show what kept it from closing.
        if (!exited) SaveScreenshot(nullptr, "acceptance_recording_not_closed");
        EXPECT_TRUE(exited);
        EXPECT_EQ(exitCode, 0u);
        // Tells TearDown that there is no window left to close.
        main_ = nullptr;
    }
};

void ExpectNoUnexpectedBox(const std::vector<std::string>& boxes) {
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
}

TEST_F(RecordingAcceptance, FiveSecondsStoppedWithEscTwiceIntoNewFiles) {
    Launch();
    // Both recordings come from the same running program, so the second also shows that the first
    // one left it ready to record again.
    for (const char* name : {"first.avi", "second.avi"}) {
        StartRecording(name);
        WaitUntilRecorded(5);
        PressEscape(main_);
        const Recording r = WaitForFinalLine(5000);
        // Esc is pressed once the line shows 5 whole seconds, so the final time cannot be below
        // 5.0; the upper bound leaves less than a second for the stop.
        EXPECT_GE(r.seconds, 5.0) << r.finalLine;
        EXPECT_LT(r.seconds, 6.0) << r.finalLine;
        // The machine is shared: a frame may be lost now and then (the benchmark holds the no-drop goal).
        EXPECT_LE(r.dropped, 7) << r.finalLine;
        // 30 frames a second over 5 seconds make the 150 expected frames. The 7 drops allowed
        // above are just under 5 percent of them, the default tolerance handed to the check.
        KeepForCheck(name, 30, 150, 5, r);
        SaveScreenshot(main_, std::string("acceptance_recorded_") + name);
        // The preview comes back.
        std::string line;
        // Waited for before the next round, so the second recording starts from a running preview.
        EXPECT_TRUE(WaitForStatus(main_, IsPreviewLine,
                                  5000, &line))
            << line;
    }
    EXPECT_TRUE(PictureMoves(main_));
    ExpectNoUnexpectedBox(Boxes());
    CloseAndExpectCleanExit();
}

TEST_F(RecordingAcceptance, ThreeSecondTimeLimitStopsByItselfAndThePreviewResumes) {
    // Must be in the profile before Launch, so that the program finds the limit when it starts.
    WriteProfileStringA(kSection, "UseTimeLimit", "1");
    WriteProfileStringA(kSection, "TimeLimit", "3");
    Launch();
    StartRecording("limit3.avi");
    // No key is pressed here: the final line can only come from the program stopping by itself,
    // and ten seconds leave ample room for a limit of three.
    const Recording r = WaitForFinalLine(10000);
    EXPECT_GE(r.seconds, 3.0) << r.finalLine;
    EXPECT_LT(r.seconds, 3.3) << r.finalLine;
    // The graph's clock starts a moment after Run returns (about 0.17 s measured under Wine), and
    // the limit counts from Run: on three seconds that start weighs twice what it does on five.
    KeepForCheck("limit3.avi", 30, 90, 3, r, 10);
    std::string line;
    EXPECT_TRUE(WaitForStatus(main_, IsPreviewLine, 5000,
                              &line))
        << line;
    EXPECT_TRUE(PictureMoves(main_));
    ExpectNoUnexpectedBox(Boxes());
    CloseAndExpectCleanExit();
}

TEST_F(RecordingAcceptance, FifteenFramesASecondWithUseFrameRate) {
    WriteProfileStringA(kSection, "UseFrameRate", "1");
    // Taken as a time per frame in units of 100 ns, this is 10,000,000 / 666666, about 15 frames a
    // second.
    WriteProfileStringA(kSection, "FrameRate", "666666");
    Launch();
    StartRecording("rate15.avi");
    WaitUntilRecorded(4);
    PressEscape(main_);
    const Recording r = WaitForFinalLine(5000);
    EXPECT_GE(r.seconds, 4.0) << r.finalLine;
    EXPECT_LT(r.seconds, 5.0) << r.finalLine;
    // The expected count follows the time really recorded, because the moment Esc takes effect
    // varies. Adding 0.5 before the cast rounds to the nearest frame: 4.5 seconds give 67.5, which
    // becomes 68.
    KeepForCheck("rate15.avi", 15, static_cast<long>(r.seconds * 15 + 0.5), r.seconds, r);
    ExpectNoUnexpectedBox(Boxes());
    CloseAndExpectCleanExit();
}

}  // namespace
