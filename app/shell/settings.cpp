#include "app/shell/settings.h"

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

int ReadInt(const char* key, int fallback) {
    // The profile's integer read parses an optional minus sign; the cast keeps -1 as -1.
    return static_cast<int>(GetProfileIntA(kSettingsSection, key, fallback));
}

void WriteInt(const char* key, long long value) {
    char text[32];
    snprintf(text, sizeof text, "%d", static_cast<int>(value));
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

double FrameRateFromDuration(int duration) {
    // Zero or negative durations would divide into infinity or a negative rate.
    if (duration <= 0) return 30.0;
    int hundredths = static_cast<int>(10000000.0 / duration * 100.0);
    return hundredths > 0 ? hundredths * 0.01 : 30.0;
}

void LoadImagePathSetting() {
    GetProfileStringA(kSettingsSection, "ImgFilePath", "", App.ImgFilePath, sizeof App.ImgFilePath);
}

void LoadDeviceNameSettings(char* videoName, char* audioName) {
    GetProfileStringA(kSettingsSection, "VideoDevice2", "", videoName, kDeviceNameSize);
    GetProfileStringA(kSettingsSection, "AudioDevice2", "", audioName, kDeviceNameSize);
}

void LoadOptionSettings() {
    App.CaptureAudio = ReadInt("CaptureAudio", 1);
    App.CaptureCC = ReadInt("CaptureCC", 0);
    App.WantPreview = ReadInt("WantPreview", 1);
    App.MasterStream = ReadInt("MasterStream", 1);
    App.UseFrameRate = ReadInt("UseFrameRate", 0);
    App.FrameRate = FrameRateFromDuration(ReadInt("FrameRate", 333333));
    App.UseTimeLimit = ReadInt("UseTimeLimit", 0);
    App.TimeLimit = static_cast<unsigned>(ReadInt("TimeLimit", 0));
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
    WriteInt("CaptureAudio", App.CaptureAudio);
    WriteInt("CaptureCC", App.CaptureCC);
    WriteInt("WantPreview", App.WantPreview);
    WriteInt("MasterStream", App.MasterStream);
    WriteInt("UseTimeLimit", App.UseTimeLimit);
    WriteInt("TimeLimit", App.TimeLimit);
}
