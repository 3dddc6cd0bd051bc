// The source's error box and the timed message box.
#pragma once

#include <windows.h>

#include "twain/protocol/twain_types.h"

constexpr char kErrorBoxCaption[] = "qvcamera Error";
constexpr size_t kErrorBoxTextBytes = 180;  // at most 179 characters

// The text that follows a failure text in the error box.
const char* ConditionText(TW_UINT16 code);
// Failure text followed directly by the condition text, cut to 179 characters.
void ComposeErrorText(const char* failureText, TW_UINT16 code, char (&text)[kErrorBoxTextBytes]);
// Shows the error box; the caller sets Session.ConditionCode itself.
void ReportTwainError(const char* failureText, TW_UINT16 code);
// Sets Session.ConditionCode, shows the error box and answers TWRC_FAILURE.
TW_UINT16 RefuseTriplet(const char* failureText, TW_UINT16 code);

// A message box that closes itself after timeoutMs (0: never). The message box's
// result, timerId when it closed by itself, or -1 when it could not be started.
INT_PTR TimedMessageBox(HINSTANCE instance, HWND owner, const char* text, const char* caption, UINT type,
                        UINT_PTR timerId, UINT timeoutMs);
