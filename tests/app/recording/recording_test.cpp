// Recordings on the simulated camera and microphone, in the test's own process: the capture
// graph, starting and stopping, the statistics, and every way a recording ends. The files go
// to the artifacts folder "recordings", where tests/checks/check-capture-files.sh reads them back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/graph/preview_graph.h"
#include "app/graph/frame_counts.h"
#include "app/shell/app_state.h"
#include "app/shell/commands.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/dialog_script.h"
#include "tests/app/recording/recording_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

TEST(FinalStatusLine, FillsTheStatisticsIntoTheLine) {
    struct Case { long frames, dropped; DWORD ms; long frameSize; const char* line; };
    // The last digits are cut, not rounded: 2997 frames in 100 s are 29.97 a second and print as
    // 29.9, and 999 ms prints as 0.9 sec. The Meg figure is frames times frame size over the time,
    // so 300 * 230400 bytes in 10 s gives 6.912. With zero milliseconds both rates must read zero,
    // even when frames were counted, as the row with 7 frames shows.
    const Case cases[] = {
        {300, 2, 10000, 230400, "Captured 300 frames  10.0 sec (2 dropped): 30.0 fps 6.912 Meg/sec"},
        // 1,050,000 bytes a second: the thousandths keep their zero.
        {35, 0, 1000, 30000, "Captured 35 frames  1.0 sec (0 dropped): 35.0 fps 1.050 Meg/sec"},
        {2997, 0, 100000, 1000, "Captured 2997 frames  100.0 sec (0 dropped): 29.9 fps 0.029 Meg/sec"},
        {1, 0, 999, 999, "Captured 1 frames  0.9 sec (0 dropped): 1.0 fps 0.001 Meg/sec"},
        {15, 1, 1234, 921600, "Captured 15 frames  1.2 sec (1 dropped): 12.1 fps 11.202 Meg/sec"},
        {0, 0, 0, 921600, "Captured 0 frames  0.0 sec (0 dropped): 0.0 fps 0.000 Meg/sec"},
        {7, 3, 0, 921600, "Captured 7 frames  0.0 sec (3 dropped): 0.0 fps 0.000 Meg/sec"},
    };
    for (const Case& c : cases) {
        char line[160];
        FormatFinalStatusLine(line, sizeof line, c.frames, c.dropped, c.ms, c.frameSize);
        EXPECT_STREQ(line, c.line);
    }
    // Sixteen bytes leave room for 15 characters and the terminator.
    char small[16];
    FormatFinalStatusLine(small, sizeof small, 300, 2, 10000, 230400);
    EXPECT_STREQ(small, "Captured 300 fr");  // cut to the buffer, always terminated
}

TEST_F(RecordingTest, RecordsVideoAndAudioIntoTheChosenFileAndReportsWhatItGot) {
    StartWithAudio();
    Start("plain.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(script_.readyFileShown, script_.file);
    EXPECT_TRUE(App.HaveCaptureGraph);
    EXPECT_FALSE(App.Previewing);

    // Menu entries of a running recording.
    HMENU menu = GetMenu(App.MainWindow);
    // GetMenuState only reads the flags stored in the menu, so the window first gets the message
    // that opening the menu would send.
    SendMessageA(App.MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    for (UINT id : {IDM_START_CAPTURE, IDM_SET_CAPTURE_FILE, IDM_FRAME_RATE, IDM_TIME_LIMIT, IDM_PREVIEW}) {
        EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    }
    EXPECT_FALSE(GetMenuState(menu, IDM_STOP_CAPTURE, MF_BYCOMMAND) & MF_GRAYED);

    // Waits until the running line shows 2.x seconds. The blank keeps 12.x from matching, and the
    // dot keeps a frame or dropped count that starts with 2 from matching.
    ASSERT_TRUE(WaitFor([] { return StatusText().find(" 2.") != std::string::npos; }, 6000)) << StatusText();
    long running = 0, dropped = 0;
    unsigned whole = 0, tenth = 0;
    EXPECT_EQ(sscanf(StatusText().c_str(), "Captured %ld frames (%ld dropped) %u.%usec", &running, &dropped, &whole,
                     &tenth),
              4)
        << StatusText();
    EXPECT_GT(running, 30);
    PumpMessages(500);
    // SendMessageA returns only when the window procedure has handled the command, so the state
    // can be checked on the next line without waiting.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    EXPECT_FALSE(App.Capturing);
    ExpectFinalLineAndKeepFile("plain.avi", 30, 1);
    EXPECT_TRUE(App.Previewing);  // the preview is back
    SaveScreenshot(App.MainWindow, "recording_stopped");
}

TEST_F(RecordingTest, EachRecordingGetsANewMultiplexerAndItsOwnFile) {
    StartWithAudio();
    for (const char* name : {"first.avi", "second.avi"}) {
        Start(name);
        ASSERT_TRUE(App.Capturing) << name << " " << ::testing::PrintToString(Boxes());
        PumpMessages(2000);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
        ExpectFinalLineAndKeepFile(name, 30, 1);
    }
    // With the preview off the capture graph stays built after a recording; the next one
    // still asks for its file and writes it through a new multiplexer.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_PREVIEW, 0);
    ASSERT_EQ(App.WantPreview, 0);
    Start("third.avi");
    ASSERT_TRUE(App.Capturing);
    PumpMessages(1000);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    // The fourth recording only tests the reuse if the third one left its graph built, hence an
    // assertion that ends the test. The third file itself is not examined.
    ASSERT_TRUE(App.HaveCaptureGraph);
    Start("fourth.avi");
    ASSERT_TRUE(App.Capturing);
    PumpMessages(1500);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    ExpectFinalLineAndKeepFile("fourth.avi", 30, 1);
    EXPECT_FALSE(App.Previewing);
}

TEST_F(RecordingTest, CancellingTheConfirmationGoesBackToThePreview) {
    StartWithAudio();
    // The answer has to be in the script before Start, because the confirmation is asked and
    // answered inside that call.
    script_.readyAnswer = IDCANCEL;
    Start("cancelled.avi");
    EXPECT_FALSE(App.Capturing);
    EXPECT_TRUE(App.Previewing);
    EXPECT_TRUE(App.HavePreviewGraph);
    EXPECT_FALSE(App.HaveCaptureGraph);
    // The multiplexer and the writer are gone with the capture graph.
    EXPECT_FALSE(App.MuxFilter);
    EXPECT_FALSE(App.FileSink);
    // Counts what is really in the filter graph, beyond the application's own pointers: a
    // multiplexer or writer that was released but never removed would still show up here.
    EXPECT_EQ(GraphFilterNames().size(), 4u) << ::testing::PrintToString(GraphFilterNames());
}

TEST_F(RecordingTest, TheTimeLimitStopsAtTheFirstTickAfterItAndThePreviewResumes) {
    StartWithAudio();
    struct Case { unsigned limit; DWORD latestMs; };
    // A limit of 2 must stop between 2000 and 2300 ms. A limit of 0 with the limit switched on is
    // no "unlimited": it stops at the first tick, within 300 ms. The second round also shows that
    // a new recording can start after a limit has ended one.
    for (const Case& c : {Case{2, 2300}, Case{0, 300}}) {
        App.UseTimeLimit = 1;
        App.TimeLimit = c.limit;
        const std::string name = "limit" + std::to_string(c.limit) + ".avi";
        Start(name);
        ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
        ASSERT_TRUE(WaitFor([] { return !App.Capturing; }, 10000));
        const DWORD elapsed = App.CaptureStopTime - App.CaptureStartTime;
        EXPECT_GE(elapsed, c.limit * 1000);
        EXPECT_LE(elapsed, c.latestMs);
        EXPECT_TRUE(App.Previewing);
        // With limit 0 there are at most 300 ms of recording, too little to measure a rate on, so
        // only the stop itself is checked.
        if (c.limit > 0) ExpectFinalLineAndKeepFile(name, 30, 1);
    }
}

// Writes size bytes of real data (a file whose end is only set takes no space on most disks).
bool WriteFiller(const std::string& path, ULONGLONG size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<char> block(4 << 20, 'x');
    bool ok = true;
    for (ULONGLONG done = 0; ok && done < size; done += block.size()) {
        DWORD n = 0;
        ok = WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &n, nullptr) && n == block.size();
    }
    CloseHandle(file);
    return ok;
}

ULONGLONG SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The floor ends a recording when its file passes the size set aside for it (100 MB, a few
// seconds of 640x480 frames), once, whatever else takes space on the same disk meanwhile.
TEST_F(RecordingTest, TheFreeSpaceFloorCountsOnlyTheRecordingsOwnBytes) {
    constexpr ULONGLONG kMB = 1048576;
    StartWithAudio();
    script_.fileSizeMB = "100";
    // Another program writes more than the size set aside to the same disk after the size was
    // chosen, before the recording starts.
    const std::string filler = folder_ + "floor_filler.bin";
    std::atomic<bool> filled{false};
    script_.whileReady = [&] { filled = WriteFiller(filler, 120 * kMB); };
    const size_t before = Boxes().size();
    Start("floor.avi");
    const bool started = App.Capturing != 0;
    PumpMessages(500);
    const bool stillRecording = App.Capturing != 0;
    DeleteFileA(filler.c_str());
    ASSERT_TRUE(started) << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(filled);
    EXPECT_TRUE(stillRecording) << "ended by another program's bytes; boxes: " << ::testing::PrintToString(Boxes());

    ASSERT_TRUE(WaitFor([] { return !App.Capturing; }, 20000));
    ExpectFinalLineAndKeepFile("floor.avi", 30, 1);
    PumpMessages(1000);  // more ticks: no second check in this recording
    const std::vector<std::string> boxes = Boxes();
    const std::vector<std::string> after(boxes.begin() + static_cast<long>(before), boxes.end());
    EXPECT_EQ(after, std::vector<std::string>{"Reach to file's setting size! Finish recording!"});
    EXPECT_EQ(App.FileSizeLimitReached, 1);
    EXPECT_TRUE(App.Previewing);
    // It ended at its size: past 100 MB by at most a few ticks of frames, or short of it by the
    // room (at most 4 MB and a frame) that the multiplexer keeps ahead of the frames until Stop.
    const ULONGLONG size = SizeOf(script_.file);
    EXPECT_GT(size, 94 * kMB);
    EXPECT_LT(size, 200 * kMB);
}

// The first preview line after a recording, and after a start that was cancelled, counts the
// frames of the preview's own first second.
TEST_F(RecordingTest, TheFirstPreviewRateAfterARecordingCountsOnlyThePreviewsFrames) {
    StartWithAudio();
    PumpMessages(2500);  // the preview has counted frames of its own before
    struct Case { const char* name; int answer; };
    for (const Case& c : {Case{"rate_after.avi", IDOK}, Case{"rate_cancelled.avi", IDCANCEL}, Case{"rate_again.avi", IDOK}}) {
        script_.readyAnswer = c.answer;
        StatusSetText(App.StatusWindow, "");
        Start(c.name);
        if (c.answer == IDOK) {
            ASSERT_TRUE(App.Capturing) << c.name << " " << ::testing::PrintToString(Boxes());
            PumpMessages(2000);
            SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
        }
        ASSERT_TRUE(App.Previewing) << c.name;
        std::string line;
        ASSERT_TRUE(WaitFor([&] { return (line = StatusText()).find("framerate") != std::string::npos; }, 5000))
            << c.name << ": " << StatusText();
        int rate = 0;
        ASSERT_EQ(sscanf(line.c_str(), "Orvanta NB PC Camera framerate %d f/sec", &rate), 1) << line;
        EXPECT_NEAR(rate, 30, 6) << c.name << ": " << line;
        PumpMessages(1500);
    }
}

TEST_F(RecordingTest, LosingTheCameraStopsTheRecordingAndKeepsTheFile) {
    StartWithAudio();
    Start("lost.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(2000);
    const size_t before = Boxes().size();
    // The event is put in through the graph's own sink, the way a filter reports it. Its
    // parameters are the lost device and 0 for removed. Notify only queues the event, so the
    // application reacts while WaitFor runs.
    ComPtr<IMediaEventSink> sink = App.FilterGraph.As<IMediaEventSink>();
    ASSERT_TRUE(sink);
    ASSERT_EQ(sink->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(App.VideoCaptureFilter.Get()), 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Boxes().size() > before; }, 5000));
    EXPECT_EQ(Boxes().back(), "Stopping Capture (Device Lost). Select New Capture Device");
    EXPECT_FALSE(App.Capturing);
    EXPECT_FALSE(App.Previewing);  // until the user chooses a device
    ExpectFinalLineAndKeepFile("lost.avi", 30, 1);
}

TEST_F(RecordingTest, AFrameRateOfFifteenGivesAFifteenFrameFile) {
    StartWithAudio();
    // The rate counts only with its switch on, so both are set, and before Start, which sets up
    // the recording.
    App.UseFrameRate = 1;
    App.FrameRate = 15;
    Start("rate15.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(3000);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    ExpectFinalLineAndKeepFile("rate15.avi", 15, 1);
}

TEST_F(RecordingTest, VideoAloneWhenAudioIsOff) {
    StartWithAudio();
    // Toggles audio, which is on after StartWithAudio; the microphone stays chosen, so this covers
    // the switch and not a missing device.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAPTURE_AUDIO, 0);
    ASSERT_EQ(App.CaptureAudio, 0);
    Start("video_only.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(2000);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    ExpectFinalLineAndKeepFile("video_only.avi", 30, 0);
    // Audio off: the multiplexer's master stream is left alone, so no message at all.
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Ways a recording ends with its capture graph kept (no preview to go back to): the file is
// free at once, for the user to open, move or delete.
struct KeptGraphCase {
    // Becomes part of the file name and of the test's name, so it must be unique among the cases
    // and hold only letters, digits or underscores.
    const char* name;
    bool preview;
    // True ends the recording by a device-lost event, false by the stop command.
    bool deviceLost;
};

// Found by GoogleTest through the struct's namespace; failures then show the case's name instead
// of its raw bytes.
void PrintTo(const KeptGraphCase& c, std::ostream* os) { *os << c.name; }

class KeptGraph : public RecordingTest, public ::testing::WithParamInterface<KeptGraphCase> {};

TEST_P(KeptGraph, TheFileCanBeOpenedForWritingAndDeletedRightAfterTheStop) {
    const KeptGraphCase& c = GetParam();
    // Goes in before StartWithAudio because the settings are read at start-up; a later write would
    // not reach this run.
    WriteProfileStringA(kSettingsSection, "WantPreview", c.preview ? "1" : "0");
    StartWithAudio();
    Start(std::string("released_") + c.name + ".avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(1500);
    if (c.deviceLost) {
        ComPtr<IMediaEventSink> sink = App.FilterGraph.As<IMediaEventSink>();
        ASSERT_TRUE(sink);
        ASSERT_EQ(sink->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(App.VideoCaptureFilter.Get()), 0), S_OK);
        ASSERT_TRUE(WaitFor([] { return !App.Capturing; }, 5000));
    } else {
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    }
    ASSERT_FALSE(App.Capturing);
    EXPECT_TRUE(App.HaveCaptureGraph) << "the capture graph is kept";

    // Share mode 0 makes the open fail while any other handle to the file exists, so a writer that
    // still holds it is caught. OPEN_EXISTING keeps a missing file from being created and passing
    // for the recording.
    HANDLE file = CreateFileA(script_.file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "opened for writing by nobody else: error " << GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size{};
        EXPECT_TRUE(GetFileSizeEx(file, &size));
        EXPECT_GT(size.QuadPart, 4096) << "the recording is in it";
        // This handle shares nothing, so it must be closed before the delete below, which would
        // otherwise fail because of the test itself.
        CloseHandle(file);
    }
    EXPECT_TRUE(DeleteFileA(script_.file.c_str())) << "error " << GetLastError();
}

// An ordinary stop with the preview on is left out, since the preview then comes back and the
// capture graph is not kept. After a device loss the preview stays off even when it is wanted, so
// that ending appears with both settings.
INSTANTIATE_TEST_SUITE_P(Endings, KeptGraph,
                         ::testing::Values(KeptGraphCase{"StopWithoutPreview", false, false},
                                           KeptGraphCase{"DeviceLostWithoutPreview", false, true},
                                           KeptGraphCase{"DeviceLostWithPreview", true, true}),
                         [](const ::testing::TestParamInfo<KeptGraphCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
