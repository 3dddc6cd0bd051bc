// The option dialogs of a recording: frame rate, time limit, audio format, and the
// confirmation before a recording starts.
#pragma once

#include <windows.h>

void EditFrameRate();
void EditTimeLimit();
void EditAudioFormat();
// The ready-to-capture dialog: true when the user chose OK.
bool ConfirmRecording(HWND owner);
