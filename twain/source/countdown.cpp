// The self-timer: a small modal dialog counting ten seconds down before the picture.
#include <cstdio>

#include "twain/protocol/resource_ids.h"
#include "twain/protocol/source_state.h"
#include "twain/source/dialog_state.h"
#include "twain/source/work_area.h"

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr int kOffset = 20;  // from the source dialog's top-left corner


// The count lives in the session, so each tick only has to lower it. The value given to EndDialog
// carries the outcome: 1 when the count ran out, 0 when the user closed the window.
INT_PTR CALLBACK CountdownProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        Session.CountdownSeconds = kCountdownStart;
        SetTimer(window, kTickTimer, 1000, nullptr);
        RECT owner;
        if (GetWindowRect(Session.DialogWindow, &owner))
            SetWindowPos(window, nullptr, owner.left + ScaledPixels(kOffset), owner.top + ScaledPixels(kOffset), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        KeepWithinWorkArea(window);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam != kTickTimer) return FALSE;
        // The count is lowered before it is tested. From 2 it becomes 1 and the text reads
        // "Capture in 1 second."; from 1 it becomes 0 and the dialog ends, so zero is never shown.
        if (--Session.CountdownSeconds <= 0) {
            KillTimer(window, kTickTimer);
            EndDialog(window, 1);
            return TRUE;
        }
        {
            char text[64];
            const int seconds = Session.CountdownSeconds;
            std::snprintf(text, sizeof text, seconds == 1 ? "Capture in %d second." : "Capture in %d seconds.", seconds);
            SetDlgItemTextA(window, IDC_COUNTDOWN_TEXT, text);
            InvalidateRect(window, nullptr, FALSE);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDC_CLOSE) return FALSE;
        KillTimer(window, kTickTimer);
        EndDialog(window, 0);
        return TRUE;
    case WM_CLOSE:
        // Closing the window takes the same path as the button, so stopping the timer and
        // answering 0 stay in one place.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED), 0);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

// A dialog that cannot be created returns 0 or -1, so no picture is taken then either.
bool RunCountdown() {
    return DialogBoxParamA(Session.ModuleInstance, "IDD_DELAYDLG", Session.DialogWindow, CountdownProc, 0) == 1;
}
