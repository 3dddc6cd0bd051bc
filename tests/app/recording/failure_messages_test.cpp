// The failures a person sees as message boxes: a camera that does not run, a microphone that
// cannot be opened, streams that cannot be rendered, and what Start Capture does after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/settings.h"
#include "tests/app/recording/failing_output.h"
#include "tests/app/recording/recording_fixture.h"

namespace {

// "Error <code>: <what>", the code in lower-case hexadecimal.
std::string ErrorText(HRESULT hr, const char* what) {
    char code[16];
    snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(hr));
    return std::string("Error ") + code + ": " + what;
}

class FailureMessagesTest : public RecordingTest {
protected:
    void TearDown() override {
        // A file set aside for a recording that never started.
        if (!script_.file.empty()) DeleteFileA(script_.file.c_str());
        RecordingTest::TearDown();
    }

    // The boxes shown since the given count.
    std::vector<std::string> BoxesSince(size_t count) const {
        const std::vector<std::string> all = Boxes();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(count, all.size())), all.end());
    }

    // Start Capture failed: nothing records, and Start may be chosen again.
    void ExpectNotRecording() {
        EXPECT_FALSE(App.Capturing);
        EXPECT_EQ(App.RecordingArmed, 1);
    }
};

// A camera that stopped answering fails its state changes with this code.
const HRESULT kDeviceNotFunctioning = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);

// Where the failure of a starting filter comes back depends on the platform's graph: Windows
// answers Run with it; this platform runs the graph on its own thread once the renderers are
// ready, so Run succeeds and the next Stop returns the failure (measured). Either way the person
// is told once, with the device's code, and nothing hangs.
bool IsStartFailureBox(const std::string& text, const std::vector<std::string>& whats) {
    for (const std::string& what : whats) {
        if (text == ErrorText(kDeviceNotFunctioning, what.c_str())) return true;
    }
    return false;
}

TEST_F(FailureMessagesTest, ACameraThatCannotStartIsReportedOnceWithItsCode) {
    for (unsigned long stillFlag : {0ul, static_cast<unsigned long>(simcam::kNoStillPin)}) {
        SCOPED_TRACE(stillFlag ? "without still pin" : "with still pin");
        if (!App.MainWindow) {
            ASSERT_TRUE(StartApp({SimCamera("Cam", simcam::kPauseFails | stillFlag)}));
        } else {
            ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam", simcam::kPauseFails | stillFlag)}));
            App.DevicesMenuFresh = 0;
            App.CurrentVideoDevice = nullptr;
            SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(TopMenu(MENU_POS_DEVICES)), 1);
            SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST, 0);
        }
        const size_t before = MessagesShown().size();
        // Preview off and on again: the preview is run, and halted once more.
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_PREVIEW, 0);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_PREVIEW, 0);
        if (App.Previewing) SendMessageA(App.MainWindow, WM_COMMAND, IDM_PREVIEW, 0);
        const std::vector<std::string> all = MessagesShown();
        const std::vector<std::string> shown(all.begin() + static_cast<long>(before), all.end());
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_TRUE(IsStartFailureBox(shown[0], {"Cannot run preview graph", "Cannot stop preview graph"})) << shown[0];
        EXPECT_TRUE(App.HavePreviewGraph);
    }
}

TEST_F(FailureMessagesTest, ARecordingFromACameraThatCannotStartIsReportedOnceAndEnds) {
    WriteProfileStringA(kSettingsSection, "WantPreview", "0");  // the recording is the first start
    StartWithAudio({SimCamera("Cam", simcam::kPauseFails), SimMicrophone("Mic")});
    const size_t before = Boxes().size();
    Start("cannot_start.avi");
    for (int i = 0; i < 2 && App.Capturing; ++i) SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    EXPECT_FALSE(App.Capturing);
    const std::vector<std::string> boxes = BoxesSince(before);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(IsStartFailureBox(boxes[0], {"Cannot start graph", "Cannot stop graph"})) << boxes[0];
}

TEST_F(FailureMessagesTest, AMicrophoneThatCannotBeOpenedLeavesTheVideoAlone) {
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Broken Mic", simcam::kBindFails)}));
    Watcher.reset(new DialogWatcher());
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Cannot create audio capture filter"});
    EXPECT_FALSE(App.AudioCaptureFilter);
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_TRUE(App.Previewing);
}

// Values no camera or multiplexer takes would be refused with a box at every start and
// recording; they read as the defaults instead, and are written back corrected.
TEST_F(FailureMessagesTest, AProfileWithUnusableValuesShowsNoBoxAndIsWrittenBackCorrected) {
    WriteProfileStringA(kSettingsSection, "MasterStream", "-7");
    WriteProfileStringA(kSettingsSection, "UseFrameRate", "1");
    WriteProfileStringA(kSettingsSection, "FrameRate", "999999999");
    StartWithAudio();
    EXPECT_TRUE(startupMessages_.empty()) << ::testing::PrintToString(startupMessages_);
    EXPECT_EQ(App.MasterStream, 1);
    EXPECT_DOUBLE_EQ(App.FrameRate, 30.0);
    std::string line;
    long rate = 0;
    EXPECT_TRUE(WaitFor([&] {
        line = StatusText();
        return sscanf(line.c_str(), "Orvanta NB PC Camera framerate %ld f/sec", &rate) == 1 && rate >= 25 && rate <= 35;
    }, 6000)) << line;

    Start("unusable_profile.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(1000);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    EXPECT_FALSE(App.Capturing);
    EXPECT_TRUE(App.Previewing);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());

    SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(ProfileValue("MasterStream"), "1");
    EXPECT_EQ(ProfileValue("FrameRate"), "333333");
    EXPECT_EQ(ProfileValue("UseFrameRate"), "1");
}

struct RenderCase {
    const char* name;
    std::vector<SimDevice> devices;
    bool previews;                       // the preview graph runs
    std::vector<std::string> atStart;    // boxes of building the first preview
    std::vector<std::string> atCapture;  // boxes of Start Capture, the preview's resumption included
};

class RenderFailure : public FailureMessagesTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderFailure, StartCaptureReportsTheStreamAndGoesBackToThePreview) {
    const RenderCase& c = GetParam();
    WriteProfileStringA(kSettingsSection, "CaptureCC", "1");
    StartWithAudio(c.devices);
    // Each build of the preview says the same; which boxes, not how often, is the point here.
    std::vector<std::string> atStart = startupMessages_;
    std::sort(atStart.begin(), atStart.end());
    atStart.erase(std::unique(atStart.begin(), atStart.end()), atStart.end());
    EXPECT_EQ(atStart, c.atStart);
    EXPECT_EQ(static_cast<bool>(App.Previewing), c.previews);

    const size_t before = Boxes().size();
    Start("render_failure.avi");
    ExpectNotRecording();
    EXPECT_EQ(BoxesSince(before), c.atCapture);
    EXPECT_FALSE(App.HaveCaptureGraph);
    EXPECT_FALSE(App.MuxFilter);
    EXPECT_EQ(static_cast<bool>(App.Previewing), c.previews);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RenderFailure,
    ::testing::Values(
        RenderCase{"CaptureRefused",
                   {SimCamera("Cam", simcam::kCaptureRefused), SimMicrophone("Mic")},
                   false,
                   {"This graph cannot preview!"},
                   {"Cannot render video capture stream", "This graph cannot preview!"}},
        RenderCase{"AudioRefused",
                   {SimCamera("Cam"), SimMicrophone("Mic", simcam::kCaptureRefused)},
                   true,
                   {},
                   {"Cannot render audio capture stream"}}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// A preview that cannot be shown is said in the status line; the recording, whose capture
// path connected, goes on and is written.
TEST_F(FailureMessagesTest, APreviewThatCannotRenderLeavesTheRecordingGoing) {
    StartWithAudio({SimCamera("Cam", simcam::kPreviewPin | simcam::kPreviewRefused), SimMicrophone("Mic")});
    EXPECT_FALSE(App.Previewing);
    const size_t before = Boxes().size();
    Start("preview_refused.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(BoxesSince(before));
    EXPECT_EQ(StatusText(), "Cannot render video preview stream");
    EXPECT_TRUE(BoxesSince(before).empty()) << ::testing::PrintToString(BoxesSince(before));
    EXPECT_FALSE(App.VideoWindow);
    PumpMessages(1500);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    EXPECT_FALSE(App.Capturing);
    const long frames = FinalStatusFrames();
    ASSERT_GE(frames, 0) << StatusText();
    EXPECT_GT(frames, 30);
    WIN32_FILE_ATTRIBUTE_DATA file{};
    ASSERT_TRUE(GetFileAttributesExA(script_.file.c_str(), GetFileExInfoStandard, &file));
    EXPECT_GT(file.nFileSizeLow, 640u * 480 * 3 * 30);  // the frames were written
}

// Closed captions that nothing takes are reported and the rest goes on, in the preview and in
// the recording.
TEST_F(FailureMessagesTest, UnrenderedClosedCaptionsAreReportedAndTheRestGoesOn) {
    WriteProfileStringA(kSettingsSection, "CaptureCC", "1");
    StartWithAudio({SimCamera("Cam", simcam::kVbiPin), SimMicrophone("Mic")});
    ASSERT_EQ(App.CaptureCC, 1);
    std::vector<std::string> atStart = startupMessages_;
    atStart.erase(std::unique(atStart.begin(), atStart.end()), atStart.end());
    EXPECT_EQ(atStart, std::vector<std::string>{"Cannot render closed captioning"});
    EXPECT_TRUE(App.Previewing);
    const size_t before = Boxes().size();
    Start("closed_captions.avi");
    ASSERT_TRUE(App.Capturing);
    EXPECT_EQ(BoxesSince(before), std::vector<std::string>{"Cannot render closed captioning"});
    PumpMessages(1500);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    EXPECT_FALSE(App.Capturing);
}

// The quiet failure: the user does not choose a file.
TEST_F(FailureMessagesTest, StartCaptureWithoutAFileGoesBackToThePreviewQuietly) {
    StartWithAudio();
    script_.file.clear();  // the save-as dialog is cancelled
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_START_CAPTURE, 0);
    ExpectNotRecording();
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(App.Previewing);
    EXPECT_TRUE(App.HavePreviewGraph);
    EXPECT_FALSE(App.HaveCaptureGraph);
}

// ---- writes that fail during a recording ----

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class WriteFailureTest : public FailureMessagesTest {
protected:
    // Recordings go through a writer whose writes fail when fault_ says so.
    void UseFailingOutput() {
        ASSERT_TRUE(App.CaptureBuilder && App.CaptureBuilder->InnerBuilder);
        App.CaptureBuilder->InnerBuilder = ComPtr<ICaptureGraphBuilder2>::Adopt(
            new FailingOutputBuilder(App.CaptureBuilder->InnerBuilder, fault_));
    }
    // What the status line read while an error box was open.
    void NoteStatusAtBoxes() {
        script_.whileError = [this] {
            const std::string line = StatusText();
            std::lock_guard<std::mutex> g(statusLock_);
            statusAtBox_.push_back(line);
        };
    }
    std::vector<std::string> StatusAtBoxes() {
        std::lock_guard<std::mutex> g(statusLock_);
        return statusAtBox_;
    }

    std::shared_ptr<WriteFault> fault_ = std::make_shared<WriteFault>();
    std::mutex statusLock_;
    std::vector<std::string> statusAtBox_;
};

struct WriteFailureCase {
    const char* name;
    HRESULT code;
    const char* words;  // the second line of the box; none: the system's text of the error
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class WriteFailure : public WriteFailureTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailure, EndsTheRecordingWithOneBoxSayingWhatHappenedAndWhereTheFileIs) {
    const WriteFailureCase& c = GetParam();
    StartWithAudio();
    UseFailingOutput();
    NoteStatusAtBoxes();
    fault_->Code = c.code;
    const size_t before = Boxes().size();
    Start(std::string("write_failure_") + c.name + ".avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(1000);
    ASSERT_TRUE(App.Capturing);
    ASSERT_GT(fault_->Written.load(), 0);

    fault_->Now = true;
    EXPECT_TRUE(WaitFor([&] { return !App.Capturing && Boxes().size() > before; }, 10000));
    PumpMessages(1500);
    EXPECT_GT(fault_->Failed.load(), 0);
    EXPECT_FALSE(App.Capturing);
    EXPECT_TRUE(App.Previewing) << "the preview comes back";

    const std::vector<std::string> boxes = BoxesSince(before);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    const std::vector<std::string> lines = Lines(boxes[0]);
    ASSERT_EQ(lines.size(), 3u) << boxes[0];
    char first[64];
    snprintf(first, sizeof first, "ERROR during capture, error code=%08lx", static_cast<unsigned long>(c.code));
    EXPECT_EQ(lines[0], first);
    const std::string words = c.words ? c.words : SystemText(HRESULT_CODE(c.code));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(lines[1], words);
    EXPECT_EQ(lines[2], "The recording was stopped and kept in \"" + script_.file + "\".");

    // While the box is up, the status line holds the recording's final statistics.
    const std::vector<std::string> status = StatusAtBoxes();
    ASSERT_EQ(status.size(), 1u);
    long frames = 0, dropped = 0;
    double seconds = 0;
    EXPECT_TRUE(ParseFinalStatus(status[0], &frames, &seconds, &dropped)) << status[0];
    EXPECT_GT(frames, 0) << status[0];
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WriteFailure,
    ::testing::Values(WriteFailureCase{"DiskFull", HRESULT_FROM_WIN32(ERROR_DISK_FULL), "The disk is full."},
                      WriteFailureCase{"HandleDiskFull", HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), "The disk is full."},
                      WriteFailureCase{"MediumFull", STG_E_MEDIUMFULL, "The disk is full."},
                      WriteFailureCase{"AccessDenied", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), nullptr},
                      WriteFailureCase{"ShareGone", HRESULT_FROM_WIN32(ERROR_NETNAME_DELETED), nullptr}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return std::string(info.param.name); });

// The free-space floor ends the recording first, and the multiplexer's last writes then fail on
// the same full disk: the person hears of it once.
TEST_F(WriteFailureTest, AFullDiskSeenByTheFloorAndByAFailedWriteIsReportedOnce) {
    StartWithAudio();
    UseFailingOutput();
    fault_->Code = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    fault_->WhenStopped = true;
    const size_t before = Boxes().size();
    Start("floor_and_write.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(700);
    ASSERT_TRUE(App.Capturing);

    App.CaptureFileSizeMB = 1;  // less than the 100 MB set aside already: the next tick stops
    EXPECT_TRUE(WaitFor([&] { return !App.Capturing && !Boxes().empty(); }, 10000));
    PumpMessages(1500);
    EXPECT_GT(fault_->Failed.load(), 0) << "the last writes did not fail";
    EXPECT_FALSE(App.Capturing);
    EXPECT_TRUE(App.Previewing);
    EXPECT_EQ(BoxesSince(before), std::vector<std::string>{"Reach to file's setting size! Finish recording!"});
}

}  // namespace
