// The option dialogs of a recording: frame rate, time limit, audio format, and the
// confirmation before a recording starts.
#pragma once

#include <windows.h>

void EditFrameRate();
void EditTimeLimit();
void EditAudioFormat();
// The ready-to-capture dialog: true when the user chose OK.
bool ConfirmRecording(HWND owner);

// A typed frame rate is accepted when it is positive and its frame duration fits the profile.
bool IsUsableFrameRate(double rate);
