// Shared pieces of the tests of the source's camera access and companion channel: the
// simulated still-image service, the source's registry key, a window to preview into,
// and a manager driven in-process against the simulated devices.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/message_pump.h"
#include "tests/support/simcam_devices.h"
#include "twain/source/camera_manager.h"

constexpr char kCameraName[] = "Orvanta NB PC Camera";

// The simulated still-image service's record of calls ("" when it is not the one loaded).
std::wstring SimStiLog();
void ResetSimStiLog();
// Its instances and devices not yet released (-1 when it is not the one loaded).
long SimStiLiveObjects();

// Sets an environment variable of this process (null: removes it) and restores it.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value);
    ~ScopedVariable();

private:
    std::wstring name_;
    std::wstring old_;
    bool existed_;
};

// Takes the source's whole registry key away and puts it back as it was.
class ScopedMissingSourceKey {
public:
    ScopedMissingSourceKey();
    ~ScopedMissingSourceKey();

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// A manager of its own for each test, with the simulated still-image service in place,
// "DeviceName" set to the simulated camera's name and the launch flags cleared.
class SourceCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The devices, then the still-image connection and the matches; the match count.
    int Match(const std::vector<SimDevice>& devices);
    // A visible top-level window whose client area takes the preview.
    HWND PreviewWindow();

    std::unique_ptr<SourceCameraManager> manager_;
    HWND window_ = nullptr;
};

