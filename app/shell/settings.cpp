#include "app/shell/settings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/app_state.h"
#include "media/text_conversion.h"

const char kSettingsSection[] = "vcapset";

namespace {

constexpr int kMaxStoredDeviceName = 511;

// Until start-up has read the profile, the fields hold zeros, not the user's settings: the
// session may end while start-up still waits in a message box.
bool SettingsLoaded = false;

constexpr int kDefaultFrameDuration = 333333;
constexpr double kDefaultFrameRate = 30.0;
// Whole frames a second, as the frame-rate dialog shows them, up to what any camera of this
// kind delivers; outside that a camera refuses the rate at every start.
constexpr double kLowestFrameRate = 1.0;
constexpr double kHighestFrameRate = 1000.0;

// The leading decimal number of the text, as the profile's integer read takes it ("12s" is 12).
// False when there is none (empty text, a word) or it is far beyond any setting's range.
bool ParseLeadingInteger(const char* text, long long* value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    unsigned long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude > 100000000000000000ull) return false;
        magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    }
    *value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

// A stored value the program cannot use (absent, not a number, out of range) reads as the
// default, so that a hostile profile is corrected at the next save.
long long ReadSetting(const char* key, long long fallback, long long lowest, long long highest) {
    char text[64] = {};
    GetProfileStringA(kSettingsSection, key, "", text, sizeof text);
    long long value = 0;
    if (!ParseLeadingInteger(text, &value) || value < lowest || value > highest) return fallback;
    return value;
}

int ReadFlag(const char* key, int fallback) { return static_cast<int>(ReadSetting(key, fallback, 0, 1)); }

void WriteInt(const char* key, long long value) {
    char text[32];
    snprintf(text, sizeof text, "%lld", value);
    WriteProfileStringA(kSettingsSection, key, text);
}

std::string CurrentVideoDeviceName() {
    char name[kMaxStoredDeviceName + 1] = {};
    if (!App.CurrentVideoDevice) return name;
    LPOLESTR wide = nullptr;
    if (SUCCEEDED(App.CurrentVideoDevice->GetDisplayName(nullptr, nullptr, &wide)) && wide) {
        WideToAnsi(wide, name, sizeof name);
    }
    CoTaskMemFree(wide);
    return name;
}

}  // namespace

LONGLONG FrameDurationFromRate(double rate) {
    return static_cast<LONGLONG>(10000000.0 / rate);
}

bool IsUsableFrameRate(double rate) {
    return std::isfinite(rate) && rate >= kLowestFrameRate && rate <= kHighestFrameRate;
}

double FrameRateFromDuration(int duration) {
    // Compared as durations: a rate in hundredths need not be exact.
    if (duration < 10000000.0 / kHighestFrameRate || duration > 10000000.0 / kLowestFrameRate) {
        return kDefaultFrameRate;
    }
    int hundredths = static_cast<int>(10000000.0 / duration * 100.0);
    return hundredths / 100.0;  // correctly rounded: 10000 reads as exactly 1000
}

void LoadImagePathSetting() {
    GetProfileStringA(kSettingsSection, "ImgFilePath", "", App.ImgFilePath, sizeof App.ImgFilePath);
}

void LoadDeviceNameSettings(char* videoName, char* audioName) {
    GetProfileStringA(kSettingsSection, "VideoDevice2", "", videoName, kDeviceNameSize);
    GetProfileStringA(kSettingsSection, "AudioDevice2", "", audioName, kDeviceNameSize);
}

void LoadOptionSettings() {
    App.CaptureAudio = App.CaptureAudioChoice = ReadFlag("CaptureAudio", 1);
    App.CaptureCC = ReadFlag("CaptureCC", 0);
    App.WantPreview = ReadFlag("WantPreview", 1);
    App.MasterStream = static_cast<int>(ReadSetting("MasterStream", 1, -1, 1));
    App.UseFrameRate = ReadFlag("UseFrameRate", 0);
    App.FrameRate = FrameRateFromDuration(
        static_cast<int>(ReadSetting("FrameRate", kDefaultFrameDuration, INT_MIN, INT_MAX)));
    App.UseTimeLimit = ReadFlag("UseTimeLimit", 0);
    App.TimeLimit = static_cast<unsigned>(ReadSetting("TimeLimit", 0, 0, UINT_MAX));
    SettingsLoaded = true;  // the last of the loading steps
}

void LoadSettings(char* videoName, char* audioName) {
    LoadImagePathSetting();
    LoadDeviceNameSettings(videoName, audioName);
    LoadOptionSettings();
}

void SaveSettings() {
    if (!SettingsLoaded) return;
    WriteProfileStringA(kSettingsSection, "ImgFilePath", App.ImgFilePath);
    WriteProfileStringA(kSettingsSection, "VideoDevice2", CurrentVideoDeviceName().c_str());
    WriteInt("FrameRate", FrameDurationFromRate(App.FrameRate));
    WriteInt("UseFrameRate", App.UseFrameRate);
    WriteInt("CaptureAudio", App.CaptureAudioChoice);
    WriteInt("CaptureCC", App.CaptureCC);
    WriteInt("WantPreview", App.WantPreview);
    WriteInt("MasterStream", App.MasterStream);
    WriteInt("UseTimeLimit", App.UseTimeLimit);
    WriteInt("TimeLimit", App.TimeLimit);  // unsigned: a limit past 2^31 seconds reads back
}
