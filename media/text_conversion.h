// Bounded conversions between the platform's wide texts and the program's narrow (ANSI) texts.
#pragma once

#include <windows.h>

#include <cstddef>

// Converts into buf (size bytes), cutting at a whole character when the text does not fit;
// buf is always terminated when size > 0. False when nothing could be converted.
bool WideToAnsi(const wchar_t* text, char* buf, size_t size, UINT codePage = CP_THREAD_ACP);
// Converts into buf (count wide characters), cut to fit and always terminated when count > 0.
bool AnsiToWide(const char* text, wchar_t* buf, size_t count, UINT codePage = CP_THREAD_ACP);
// Copies a wide text into buf (count wide characters), cut to fit and always terminated.
bool CopyWide(const wchar_t* text, wchar_t* buf, size_t count);
