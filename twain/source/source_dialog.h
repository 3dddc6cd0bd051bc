// The source dialog "TW_PRV_DLG", created by MSG_ENABLEDS: live picture, thumbnails of
// the pictures taken, and the buttons to take, hand over and manage them.
#pragma once

#include <windows.h>

// Messages other programs may send to the dialog.
constexpr UINT kSnapshotMessage = 2024;               // as if Capture were pressed
constexpr UINT kCompanionCaptureMessage = WM_APP + 1;  // 0x8001: takes a picture always

// Registers the window classes of the dialog's controls; called before it is created.
void PrepareSourceDialog();
INT_PTR CALLBACK SourceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
