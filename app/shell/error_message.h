// The application's one error box.
#pragma once

#include <windows.h>

constexpr size_t kErrorMessageSize = 2048;

void ShowErrorMessage(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
