// The application's one error box.
#pragma once

#include <windows.h>

constexpr size_t kErrorMessageSize = 2048;

void ShowErrorMessage(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// The system's text of an error (an HRESULT, or a system error made one) on one line; empty
// when the system has none.
void ErrorDescription(HRESULT hr, char* text, DWORD size);
