// Stands in for the help viewer: the test points the prefix's .chm association at this program,
// which writes down what the shell asked it to open, from which folder and with which show command.
// Usage: help_recorder.exe RECORD_FILE DOCUMENT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 3) return 2;
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;

    // Written whole under a temporary name, then renamed: the test never reads half a record.
    char partial[MAX_PATH + 8] = {};
    std::snprintf(partial, sizeof partial, "%s.part", __argv[1]);
    FILE* record = std::fopen(partial, "wb");
    if (!record) return 1;
    std::fprintf(record, "%s\n%s\n%d\n", __argv[2], folder, show);
    if (std::fclose(record) != 0) return 1;
    return MoveFileExA(partial, __argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
