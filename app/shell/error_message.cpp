/*
 * Formats a message and shows it in a modal box, blocking the caller; long text is cut, and failed
 * formatting shows none.
 */
#include "app/shell/error_message.h"

#include <cstdarg>
#include <cstdio>

#include "app/shell/app_state.h"

void ShowErrorMessage(const char* format, ...) {
    char text[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0) text[0] = '\0';
    MessageBoxA(App.MainWindow, text, nullptr, MB_OK | MB_TASKMODAL | MB_ICONEXCLAMATION);
}
