// OrvantaCam.exe started from outside on the simulated devices, its dialogs answered from a
// watcher thread as a person would: the capture file typed in, every error box kept.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/dialog_watcher.h"
#include "tests/support/program_runner.h"

class OrvantaCamAcceptance : public ::testing::Test {
protected:
    // COM and an empty profile section; the devices are the test's to choose.
    void SetUp() override;
    // Closes the program, empties the profile section and puts the default devices back.
    void TearDown() override;

    // Starts the program and waits for its main window.
    void Launch();
    // Starts a recording into the file (deleted first) and waits until it runs.
    void StartRecordingInto(const std::string& path);
    // The same into a file of the test's folder.
    void StartRecording(const std::string& name) { StartRecordingInto(folder_ + name); }

    // The answer to a dialog other than "Set Capture File" and "Error" (called on the watcher
    // thread with the lock held); IDOK unless a test answers otherwise.
    virtual int Answer(HWND dialog, const SeenDialog& seen);
    // Keeps an "Error" box (called on the watcher thread with the lock held).
    virtual void ErrorShown(const SeenDialog& seen) { boxes_.push_back(seen.Text); }

    std::vector<std::string> Boxes();

    ProgramRunner program_;
    std::unique_ptr<DialogWatcher> watcher_;
    HWND main_ = nullptr;
    std::string folder_;
    std::mutex mutex_;
    std::string file_;  // the capture file typed into "Set Capture File"
    std::vector<std::string> boxes_;
};
