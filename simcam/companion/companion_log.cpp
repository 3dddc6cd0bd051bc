/*
 * Appends lines to a file whose path is kept in one global, so SetLogFile has to run before the
 * first LogLine. Failures to open or write are dropped silently.
 */
#include "simcam/companion/companion_log.h"

#include <windows.h>

namespace simcam::companion {
namespace {
std::wstring g_logPath;
}

void SetLogFile(const std::wstring& path) { g_logPath = path; }

// Opened and closed for every line: a reader sees each line whole as soon as it is written.
void LogLine(const std::string& line) {
    if (g_logPath.empty()) return;
    HANDLE file = CreateFileW(g_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    // Text and line end go out in one write, so a reader does not meet a line without its end.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // Passing the length keeps the terminating null out of the count, so the result has the exact
    // size.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace simcam::companion
