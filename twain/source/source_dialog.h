// The source dialog "TW_PRV_DLG", created by MSG_ENABLEDS.
#pragma once

#include <windows.h>

INT_PTR CALLBACK SourceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
