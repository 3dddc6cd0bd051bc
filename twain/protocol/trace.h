// The trace hook: texts are formatted at fixed points and handed to TraceText,
// which discards them.
#pragma once

void TraceText(const char* text);
// Formats into a bounded buffer and hands the text to TraceText.
void TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
