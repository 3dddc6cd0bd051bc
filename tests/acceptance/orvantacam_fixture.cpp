/*
 * Runs the program under test from two threads: the test thread posts commands and polls the
 * status line, while the watcher's callback answers dialogs. The mutex guards what they share.
 * Launch comes first, since recording needs the window it stores.
 */
#include "tests/acceptance/orvantacam_fixture.h"

#include "resources/orvantacam_ids.h"
#include "tests/acceptance/main_window_driver.h"
#include "tests/support/dialog_script.h"
#include "tests/support/simcam_devices.h"

namespace {

const char kSection[] = "vcapset";

}  // namespace

void OrvantaCamAcceptance::SetUp() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A null key removes the whole section, so no setting outlasts a test.
    WriteProfileStringA(kSection, nullptr, nullptr);
}

void OrvantaCamAcceptance::TearDown() {
    if (main_) PostMessageA(main_, WM_CLOSE, 0, 0);
    watcher_.reset();
    WriteProfileStringA(kSection, nullptr, nullptr);
    UseDefaultSimulatedDevices();
    CoUninitialize();
}

void OrvantaCamAcceptance::Launch() {
    ASSERT_TRUE(program_.Start("OrvantaCam.exe"));
    watcher_.reset(new DialogWatcher(program_.ProcessId(), [this](HWND dialog, const SeenDialog& seen) {
        // Held through ErrorShown and Answer as well, so an override that calls Boxes would lock
        // the same mutex twice.
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen.Caption == "Set Capture File") return TypeFileName(dialog, file_) ? IDOK : IDCANCEL;
        if (seen.Caption == "Error") {
            ErrorShown(seen);
            return IDOK;
        }
        return Answer(dialog, seen);
    }));
    HWND main = program_.WaitForWindow("OrvantaCam", 20000);
    ASSERT_NE(main, nullptr);
    // Taken only after the wait, so that dialogs during startup can still be answered.
    std::lock_guard<std::mutex> lock(mutex_);
    main_ = main;
}

int OrvantaCamAcceptance::Answer(HWND, const SeenDialog&) { return IDOK; }

void OrvantaCamAcceptance::StartRecordingInto(const std::string& path) {
    {
        // The path is set before the command is posted because the callback types it, and the lock
        // is released before the wait below, which needs those answers.
        std::lock_guard<std::mutex> lock(mutex_);
        file_ = path;
    }
    DeleteFileA(path.c_str());
    PostMessageA(main_, WM_COMMAND, IDM_START_CAPTURE, 0);
    std::string line;
    unsigned seconds = 0;
    ASSERT_TRUE(WaitForStatus(main_, [&](const std::string& l) { return IsRunningLine(l, &seconds); }, 30000, &line))
        << "status: " << line << "; boxes: " << ::testing::PrintToString(Boxes());
}

std::vector<std::string> OrvantaCamAcceptance::Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}
