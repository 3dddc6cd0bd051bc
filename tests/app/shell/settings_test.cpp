#include "app/shell/settings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/shell/app_state.h"
#include "tests/app/fresh_app.h"

namespace {

// The fallback tells a key that is missing from one that is stored empty.
std::string ReadProfile(const char* key, const char* fallback = "<absent>") {
    char value[2048];
    GetProfileStringA(kSettingsSection, key, fallback, value, sizeof value);
    return value;
}

void WriteProfile(const char* key, const char* value) { WriteProfileStringA(kSettingsSection, key, value); }

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WriteProfileStringA(kSettingsSection, nullptr, nullptr);
        ResetApp();
        Load();  // as start-up does: settings are written only once they have been read
    }
    void TearDown() override {
        ResetApp();
        WriteProfileStringA(kSettingsSection, nullptr, nullptr);
        CoUninitialize();
    }
    void Load() {
        char video[kDeviceNameSize];
        char audio[kDeviceNameSize];
        LoadSettings(video, audio);
        Video = video;
        Audio = audio;
    }
    std::string Video, Audio;
};

TEST_F(SettingsTest, EmptyProfileGivesTheDefaults) {
    Load();
    EXPECT_EQ(App.CaptureAudio, 1);
    EXPECT_EQ(App.CaptureCC, 0);
    EXPECT_EQ(App.WantPreview, 1);
    EXPECT_EQ(App.MasterStream, 1);
    EXPECT_EQ(App.UseFrameRate, 0);
    EXPECT_DOUBLE_EQ(App.FrameRate, 30.0);
    EXPECT_EQ(App.UseTimeLimit, 0);
    EXPECT_EQ(App.TimeLimit, 0u);
    EXPECT_STREQ(App.ImgFilePath, "");
    EXPECT_EQ(Video, "");
    EXPECT_EQ(Audio, "");
}

TEST_F(SettingsTest, StoredFrameDurationBecomesARate) {
    struct Case { const char* stored; double rate; };
    const Case cases[] = {
        {"333333", 30.0}, {"400000", 25.0}, {"666666", 15.0}, {"333667", 29.97},
        {"0", 30.0}, {"-5", 30.0}, {"1000000001", 30.0}, {"2147483647", 30.0},
        {"10000", 1000.0}, {"10000000", 1.0},  // the fastest and slowest rates applied
        {"9999", 30.0}, {"10000001", 30.0}, {"1", 30.0}, {"999999999", 30.0}, {"not a number", 30.0},
    };
    for (const Case& c : cases) {
        WriteProfile("FrameRate", c.stored);
        Load();
        EXPECT_NEAR(App.FrameRate, c.rate, 1e-9) << "stored " << c.stored;
        EXPECT_GT(App.FrameRate, 0.0);
    }
}

TEST_F(SettingsTest, ReadsEveryKeyWithTheProfilesIntegerRules) {
    WriteProfile("ImgFilePath", "C:\\stills\\shot");
    WriteProfile("VideoDevice2", "@device:sw:{abc}\\cam");
    WriteProfile("AudioDevice2", "@device:cm:{def}\\mic");
    WriteProfile("CaptureAudio", "0");
    WriteProfile("CaptureCC", "1");
    WriteProfile("WantPreview", "0");
    WriteProfile("MasterStream", "-1");
    WriteProfile("UseFrameRate", "1");
    WriteProfile("UseTimeLimit", "1");
    WriteProfile("TimeLimit", "12seconds");  // the integer read keeps the leading digits
    Load();
    EXPECT_STREQ(App.ImgFilePath, "C:\\stills\\shot");
    EXPECT_EQ(Video, "@device:sw:{abc}\\cam");
    EXPECT_EQ(Audio, "@device:cm:{def}\\mic");
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_EQ(App.CaptureCC, 1);
    EXPECT_EQ(App.WantPreview, 0);
    EXPECT_EQ(App.MasterStream, -1);
    EXPECT_EQ(App.UseFrameRate, 1);
    EXPECT_EQ(App.UseTimeLimit, 1);
    EXPECT_EQ(App.TimeLimit, 12u);
}

// Values the program cannot use would be applied at every start and recording, each time with a
// box; they read as the defaults, and the next save writes the defaults over them.
TEST_F(SettingsTest, UnusableStoredValuesReadAsDefaultsAndAreWrittenBackCorrected) {
    struct Case { const char* key; const char* stored; const char* written; };
    const char* const flags[] = {"CaptureAudio", "CaptureCC", "WantPreview", "UseFrameRate", "UseTimeLimit"};
    const char* const flagDefaults[] = {"1", "0", "1", "0", "0"};
    std::vector<Case> cases;
    for (size_t i = 0; i < std::size(flags); ++i) {
        for (const char* hostile : {"-1", "2", "2147483648", "99999999999999999999999", "yes", "", "-"}) {
            cases.push_back({flags[i], hostile, flagDefaults[i]});
        }
    }
    const Case others[] = {
        {"MasterStream", "-7", "1"},          {"MasterStream", "2", "1"},
        {"MasterStream", "2147483648", "1"},  {"MasterStream", "-2147483649", "1"},
        {"MasterStream", "audio", "1"},       {"MasterStream", "", "1"},
        {"MasterStream", "-1", "-1"},         {"MasterStream", "0", "0"},
        {"FrameRate", "1", "333333"},         {"FrameRate", "999999999", "333333"},
        {"FrameRate", "-333333", "333333"},   {"FrameRate", "4294967296", "333333"},
        {"FrameRate", "fast", "333333"},      {"FrameRate", "", "333333"},
        {"FrameRate", "400000", "400000"},
        {"TimeLimit", "-5", "0"},             {"TimeLimit", "4294967296", "0"},
        {"TimeLimit", "ten", "0"},            {"TimeLimit", "", "0"},
        {"TimeLimit", "4000000000", "4000000000"},  // the time-limit dialog takes it
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    for (const Case& c : cases) {
        WriteProfileStringA(kSettingsSection, nullptr, nullptr);
        WriteProfile(c.key, c.stored);
        Load();
        SaveSettings();
        EXPECT_EQ(ReadProfile(c.key), c.written) << c.key << "=" << c.stored;
    }
}

TEST_F(SettingsTest, OverlongProfileTextsAreCutToTheirBuffers) {
    // Both lengths must stay above the buffer sizes; with a shorter text substr would return all
    // of it and no cut would be tested.
    const std::string longPath(700, 'p');
    const std::string longName(1500, 'd');
    WriteProfile("ImgFilePath", longPath.c_str());
    WriteProfile("VideoDevice2", longName.c_str());
    WriteProfile("AudioDevice2", longName.c_str());
    Load();
    EXPECT_EQ(std::string(App.ImgFilePath), longPath.substr(0, kPathSize - 1));
    EXPECT_EQ(Video, longName.substr(0, kDeviceNameSize - 1));
    EXPECT_EQ(Audio, longName.substr(0, kDeviceNameSize - 1));
}

TEST_F(SettingsTest, SaveWritesEveryKeyAsDecimalText) {
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s", "D:\\pictures\\img");
    App.FrameRate = 29.97;
    App.UseFrameRate = 1;
    App.CaptureAudio = 1;  // what this session records; the user's choice is what is kept
    App.CaptureAudioChoice = 0;
    App.CaptureCC = 1;
    App.WantPreview = 0;
    App.MasterStream = -1;
    App.UseTimeLimit = 1;
    App.TimeLimit = 3600;
    SaveSettings();
    EXPECT_EQ(ReadProfile("ImgFilePath"), "D:\\pictures\\img");
    EXPECT_EQ(ReadProfile("VideoDevice2"), "");  // no device chosen
    EXPECT_EQ(ReadProfile("FrameRate"), "333667");
    EXPECT_EQ(ReadProfile("UseFrameRate"), "1");
    EXPECT_EQ(ReadProfile("CaptureAudio"), "0");
    EXPECT_EQ(ReadProfile("CaptureCC"), "1");
    EXPECT_EQ(ReadProfile("WantPreview"), "0");
    EXPECT_EQ(ReadProfile("MasterStream"), "-1");
    EXPECT_EQ(ReadProfile("UseTimeLimit"), "1");
    EXPECT_EQ(ReadProfile("TimeLimit"), "3600");
}

TEST_F(SettingsTest, RatesRoundTripThroughTheProfile) {
    struct Case { const char* stored; const char* written; };
    for (Case c : {Case{"333333", "333333"}, Case{"400000", "400000"}, Case{"0", "333333"},
                   Case{"666666", "666666"}, Case{"10000", "10000"}, Case{"10000000", "10000000"}}) {
        WriteProfile("FrameRate", c.stored);
        Load();
        SaveSettings();
        EXPECT_EQ(ReadProfile("FrameRate"), c.written) << "stored " << c.stored;
    }
}

TEST_F(SettingsTest, AudioDeviceIsNeverWritten) {
    WriteProfile("AudioDevice2", "remembered microphone");
    Load();
    SaveSettings();
    EXPECT_EQ(ReadProfile("AudioDevice2"), "remembered microphone");
}

TEST_F(SettingsTest, VideoDeviceDisplayNameIsStoredCutTo511Characters) {
    struct Case { size_t length; size_t stored; };
    for (Case c : {Case{40, 40}, Case{511, 511}, Case{600, 511}}) {
        std::wstring path = L"C:\\";
        // The length includes the three characters of the root, so 40 means 37 letters after it.
        path.append(c.length - path.size(), L'v');
        // A file moniker stands in for a camera's, because its display name can be given any
        // length.
        ASSERT_EQ(CreateFileMoniker(path.c_str(), App.CurrentVideoDevice.Put()), S_OK);
        LPOLESTR shown = nullptr;
        ASSERT_EQ(App.CurrentVideoDevice->GetDisplayName(nullptr, nullptr, &shown), S_OK);
        const std::wstring expected(shown);
        // The caller owns the returned string; it is freed only after the copy above.
        CoTaskMemFree(shown);

        SaveSettings();
        // ReadProfile's buffer holds 2047 characters, so a cut at 511 comes from the saving and
        // not from this read.
        const std::string stored = ReadProfile("VideoDevice2");
        EXPECT_EQ(stored.size(), std::min(expected.size(), size_t{511})) << "length " << c.length;
        // Copying wide characters one by one into a narrow string is exact here because the path
        // is plain ASCII.
        EXPECT_EQ(stored, std::string(expected.begin(), expected.begin() + stored.size()));
    }
}

}  // namespace
