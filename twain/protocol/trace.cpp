/*
 * Formats trace text into a 512-byte buffer, cutting it at 511 characters, and passes it to
 * TraceText, which drops it.
 */
#include "twain/protocol/trace.h"

#include <cstdarg>
#include <cstdio>

void TraceText(const char* text) {
    (void)text;  // a release build keeps no trace
}

void TraceFormat(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    TraceText(text);
}
