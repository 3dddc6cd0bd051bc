// The companion's log: one UTF-8 line per event, appended to the file named on the
// command line, so a test can read what happened while the companion runs.
#pragma once

#include <string>

namespace simcam::companion {

// No file (an empty path) means nothing is logged.
void SetLogFile(const std::wstring& path);
void LogLine(const std::string& line);
std::string Utf8(const std::wstring& text);

}  // namespace simcam::companion
