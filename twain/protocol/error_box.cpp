#include "twain/protocol/error_box.h"

#include <cstdio>

#include "twain/protocol/source_state.h"

namespace {

struct ConditionEntry {
    TW_UINT16 Code;
    const char* Text;
};

const ConditionEntry kConditionTexts[] = {
    {TWCC_SUCCESS, "Success message from detailed error request ??"},
    {TWCC_BUMMER, "Bummer error."},
    {TWCC_LOWMEMORY, "Low Memory Condition encountered, free up some memory and try again."},
    {TWCC_NODS, "No Data Source found error."},
    {TWCC_MAXCONNECTIONS, "Source is connected to max possible apps."},
    {TWCC_OPERATIONERROR, "An operation error just occurred."},
    {TWCC_BADCAP, "Bad capabilities error."},
    {TWCC_BADPROTOCOL, "Bad protocol error."},
    {TWCC_BADVALUE, "Bad value error."},
    {TWCC_SEQERROR, "DG DAT MSG is out of expected sequence."},
};

// What the timed box's dummy dialog works from; lives in movable global memory.
struct TimedBoxData {
    // Text and Caption are borrowed, not copied. That holds because TimedMessageBox does not
    // return before the dialog has ended, so the caller's strings outlive their use.
    const char* Text;
    const char* Caption;
    UINT Type;
    UINT_PTR TimerId;
    UINT_PTR Timeout;  // after WM_INITDIALOG: the identifier of the started timer, or 0
};

constexpr char kTimedBoxProperty[] = "MSGBOXDATA";

// Null when no block is attached or the lock fails. Each non-null result needs one UnlockBoxData,
// because global locks are counted.
TimedBoxData* LockBoxData(HWND dummy) {
    HGLOBAL block = static_cast<HGLOBAL>(GetPropA(dummy, kTimedBoxProperty));
    return block ? static_cast<TimedBoxData*>(GlobalLock(block)) : nullptr;
}

void UnlockBoxData(HWND dummy) {
    if (HGLOBAL block = static_cast<HGLOBAL>(GetPropA(dummy, kTimedBoxProperty))) GlobalUnlock(block);
}

// WM_INITDIALOG does not return until the message box is closed. Meanwhile the box's own message
// loop delivers WM_TIMER to this procedure, which is how the box can be closed from outside.
INT_PTR CALLBACK TimedBoxProc(HWND dummy, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
        if (!SetPropA(dummy, kTimedBoxProperty, block)) {
            EndDialog(dummy, -1);
            return TRUE;
        }
        ShowWindow(dummy, SW_HIDE);
        TimedBoxData* data = LockBoxData(dummy);
        if (!data) {
            EndDialog(dummy, -1);
            return TRUE;
        }
        // The field changes its meaning here, from a delay in milliseconds to the result of
        // SetTimer. A delay of 0 starts no timer, and the box then waits for the user.
        if (data->Timeout != 0) data->Timeout = SetTimer(dummy, data->TimerId, static_cast<UINT>(data->Timeout), nullptr);
        const char* text = data->Text;
        const char* caption = data->Caption;
        const UINT type = data->Type;
        UnlockBoxData(dummy);
        // The box's result becomes the dummy's result and so the return value of TimedMessageBox.
        EndDialog(dummy, MessageBoxA(dummy, text, caption, type));
        return TRUE;
    }
    case WM_TIMER: {
        TimedBoxData* data = LockBoxData(dummy);
        if (!data) return TRUE;
        // #32770 is the window class of system dialogs, message boxes included; the caption picks
        // out the box.
        HWND box = FindWindowA("#32770", data->Caption);
        UnlockBoxData(dummy);
        // wParam is the timer's identifier, so a box that timed out returns that number instead of
        // a button's.
        if (box) EndDialog(box, static_cast<INT_PTR>(wParam));
        return TRUE;
    }
    case WM_DESTROY: {
        if (TimedBoxData* data = LockBoxData(dummy)) {
            if (data->Timeout != 0) KillTimer(dummy, data->Timeout);
            UnlockBoxData(dummy);
        }
        // A property must be removed before its window is gone; the block itself is freed later by
        // TimedMessageBox.
        RemovePropA(dummy, kTimedBoxProperty);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

const char* ConditionText(TW_UINT16 code) {
    for (const auto& entry : kConditionTexts)
        if (entry.Code == code) return entry.Text;
    return "Unknown Error value in condition code.";
}

// The two parts are joined without a separator, so the failure text must end with its own space or
// line break. Text that is too long is cut and still terminated.
void ComposeErrorText(const char* failureText, TW_UINT16 code, char (&text)[kErrorBoxTextBytes]) {
    std::snprintf(text, sizeof text, "%s%s", failureText ? failureText : "", ConditionText(code));
}

void ReportTwainError(const char* failureText, TW_UINT16 code) {
    char text[kErrorBoxTextBytes];
    ComposeErrorText(failureText, code, text);
    if (ErrorBoxTimeout == kNoErrorBoxTimeout) {
        MessageBoxA(Session.HostWindow, text, kErrorBoxCaption, MB_OK);
    } else {
        TimedMessageBox(Session.ModuleInstance, Session.HostWindow, text, kErrorBoxCaption, MB_OK, 0,
                        static_cast<UINT>(ErrorBoxTimeout));
    }
}

TW_UINT16 RefuseTriplet(const char* failureText, TW_UINT16 code) {
    Session.ConditionCode = code;
    ReportTwainError(failureText, code);
    return TWRC_FAILURE;
}

// Returns -1 when the block or the dialog cannot be made, otherwise the button pressed or the
// timer's identifier.
INT_PTR TimedMessageBox(HINSTANCE instance, HWND owner, const char* text, const char* caption, UINT type,
                        UINT_PTR timerId, UINT timeoutMs) {
    HGLOBAL block = GlobalAlloc(GHND, sizeof(TimedBoxData));
    if (!block) return -1;
    auto* data = static_cast<TimedBoxData*>(GlobalLock(block));
    if (!data) {
        GlobalFree(block);
        return -1;
    }
    *data = TimedBoxData{text, caption, type, timerId, timeoutMs};
    GlobalUnlock(block);
    const INT_PTR result =
        DialogBoxParamA(instance, "TimedMsgBoxDummy", owner, TimedBoxProc, reinterpret_cast<LPARAM>(block));
    // Freed only after the dialog has ended, since its WM_DESTROY still reads the block.
    GlobalFree(block);
    return result;
}
