// The fixture of the recordings in the test's own process: the program on the simulated camera
// and microphone, its dialogs answered by a script, and the files kept in the artifacts folder
// "recordings" with a manifest line each, which tests/checks/check-capture-files.sh reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/app_state.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/dialog_script.h"
#include "tests/support/screenshot.h"

constexpr char kRecordingsFolder[] = "recordings";

// How the watcher answers; set by the test thread while no dialog is open.
struct Script {
    std::string file;            // typed into the save-as dialog
    std::string fileSizeMB;      // typed into "Set File Size"; none: its own proposal
    int readyAnswer = IDOK;      // for "Ready to Capture"
    std::string readyFileShown;  // what that dialog showed
    std::function<void()> whileReady;  // runs on the watcher's thread before "Ready to Capture" is answered
    std::function<void()> whileError;  // runs on the watcher's thread before an error box is answered
};

class RecordingTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        folder_ = ArtifactFile(kRecordingsFolder, "");
        CreateDirectoryA(folder_.c_str(), nullptr);
    }

    // Camera and microphone (and what else is given), audio recorded with the video.
    void StartWithAudio(const std::vector<SimDevice>& devices = {SimCamera("Cam"), SimMicrophone("Mic")}) {
        ASSERT_TRUE(StartApp(devices));
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
        if (!App.CaptureAudio) SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAPTURE_AUDIO, 0);
        ASSERT_EQ(App.CaptureAudio, 1);
        startupMessages_ = MessagesShown();
        Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [this](HWND dialog, const SeenDialog& seen) {
            if (seen.Caption == "Set Capture File") {
                return !script_.file.empty() && TypeFileName(dialog, script_.file) ? IDOK : IDCANCEL;
            }
            if (seen.Caption == "Set File Size" && !script_.fileSizeMB.empty()) {
                TypeText(dialog, IDC_FILE_SIZE, script_.fileSizeMB);
                return IDOK;
            }
            if (seen.Caption == "Ready to Capture") {
                script_.readyFileShown = ItemText(dialog, IDC_CAPTURE_FILE_NAME);
                if (script_.whileReady) script_.whileReady();
                return script_.readyAnswer;
            }
            if (seen.Caption == "Error" && script_.whileError) script_.whileError();
            return IDOK;
        }));
    }

    // Start Capture into a new file of the folder, as the menu does.
    void Start(const std::string& name) {
        script_.file = folder_ + name;
        DeleteFileA(script_.file.c_str());
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_START_CAPTURE, 0);
    }

    // The final status line, and the file's line for the checker (its own manifest, rewritten
    // on every run); codec, when given, is the video stream's tag the file must carry.
    void ExpectFinalLineAndKeepFile(const std::string& name, double fps, int audio, const std::string& codec = "") {
        const std::string line = StatusText();
        long frames = 0, dropped = 0;
        double seconds = 0;
        ASSERT_TRUE(ParseFinalStatus(line, &frames, &seconds, &dropped)) << line;
        const DWORD elapsed = App.CaptureStopTime - App.CaptureStartTime;
        EXPECT_NEAR(seconds, elapsed / 1000.0, 0.1);
        // Every frame slot of the recording is accounted for, delivered or dropped; a busy machine
        // may cost frames (the benchmark holds the no-drop goal).
        EXPECT_GT(frames, 0) << line;
        EXPECT_GE(frames + dropped, static_cast<long>(elapsed / 1000.0 * fps * 0.8)) << line;
        // The file must hold the frames the status line counted, at the rate asked for.
        KeepFile(name, 640, 480, fps, frames, audio, frames, 5, codec);
    }

    // The file's line for the checker: it must hold about `frames` frames (within pct %) of
    // that size at that rate, and the status line's count (-1: not compared).
    void KeepFile(const std::string& name, long width, long height, double fps, long frames, int audio,
                  long statusFrames, int pct, const std::string& codec) {
        std::ofstream manifest(folder_ + name + ".manifest");
        char text[256];
        snprintf(text, sizeof text, "%s %ld %ld %g %ld %.3f %d %ld %d%s%s", name.c_str(), width, height, fps, frames,
                 frames / fps, audio, statusFrames, pct, codec.empty() ? "" : " ", codec.c_str());
        manifest << text << "\n";
    }

    // The frames the final status line counts; -1 when the line is no final one.
    static long FinalStatusFrames() {
        long frames = 0, dropped = 0;
        double seconds = 0;
        return ParseFinalStatus(StatusText(), &frames, &seconds, &dropped) ? frames : -1;
    }

    // The texts of the error boxes shown so far.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const SeenDialog& seen : Watcher->Seen()) {
            if (seen.Caption == "Error") texts.push_back(seen.Text);
        }
        return texts;
    }

    std::string folder_;
    Script script_;
    std::vector<std::string> startupMessages_;  // boxes shown before StartWithAudio's watcher took over
};

