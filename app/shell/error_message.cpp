/*
 * Shows printf-style messages in a modal box owned by the main window and turns error codes into
 * one line of system text. The box runs its own message loop, so timer and graph messages still
 * reach the main window while it is open.
 */
#include "app/shell/error_message.h"

#include <cstdarg>
#include <cstdio>

#include "app/shell/app_state.h"

void ShowErrorMessage(const char* format, ...) {
    char text[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    // Text beyond 2047 characters is cut and still terminated; a formatting error leaves an empty
    // text.
    int written = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0) text[0] = '\0';
    MessageBoxA(App.MainWindow, text, nullptr, MB_OK | MB_TASKMODAL | MB_ICONEXCLAMATION);
}

void ErrorDescription(HRESULT hr, char* text, DWORD size) {
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    const DWORD code = static_cast<DWORD>(hr);
    // Texts of system errors are kept under their own number, not under the HRESULT made of it.
    DWORD n = 0;
    // For example 0x80070070 is looked up as 112, its low 16 bits. If that finds nothing, the
    // whole HRESULT is tried.
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) n = FormatMessageA(flags, nullptr, HRESULT_CODE(hr), 0, text, size, nullptr);
    if (!n) n = FormatMessageA(flags, nullptr, code, 0, text, size, nullptr);
    if (!n || n >= size) n = 0;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    text[n] = '\0';
}
