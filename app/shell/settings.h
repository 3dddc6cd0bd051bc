// Persistent settings in the profile section "vcapset".
#pragma once

#include <windows.h>

extern const char kSettingsSection[];

// Duration of one frame in 100-ns units for a rate in frames per second.
LONGLONG FrameDurationFromRate(double rate);
// The rates the program applies, typed or stored: 1 to 1000 frames per second.
bool IsUsableFrameRate(double rate);
// Rate for a stored duration; anything unusable gives 30 frames per second.
double FrameRateFromDuration(int duration);

// The steps of loading, in the order start-up interleaves them.
void LoadImagePathSetting();
void LoadDeviceNameSettings(char* videoName, char* audioName);  // each kDeviceNameSize bytes
void LoadOptionSettings();

// All steps at once; the two device display names go to the caller.
void LoadSettings(char* videoName, char* audioName);
// Writes nothing before the options have been loaded.
void SaveSettings();
