#include "tests/support/program_runner.h"

#include <vector>

#include "tests/support/test_paths.h"
#include "tests/support/window_search.h"

ProgramRunner::~ProgramRunner() {
    if (info_.hProcess) {
        // A test that failed half-way must not leave the program running.
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 1);
            // TerminateProcess returns before the process is gone, so its end is awaited, for five
            // seconds at most.
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
}

bool ProgramRunner::Start(const std::string& exeName, const std::string& arguments) {
    return StartFile(ProgramFolder() + "\\" + exeName, arguments);
}

bool ProgramRunner::StartFile(const std::string& path, const std::string& arguments) {
    std::string commandLine = "\"" + path + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    // CreateProcess takes a non-const command line, so it gets a writable, zero-terminated copy.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    // C:\bin\a.exe gives C:\bin as the working folder.
    const std::string folder = path.substr(0, path.find_last_of("\\/"));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(path.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &info_) != 0;
}

HWND ProgramRunner::WaitForWindow(const std::string& title, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    do {
        HWND found = nullptr;
        for (HWND window : TopLevelWindows()) {
            if (WindowProcessId(window) != info_.dwProcessId || !IsWindowVisible(window)) continue;
            char text[256] = {};
            GetWindowTextA(window, text, sizeof text);
            if (title == text) {
                found = window;
                break;
            }
        }
        if (found) {
            // Let the program finish start-up and handle what its first show queued.
            WaitForInputIdle(info_.hProcess, timeoutMs);
            Sleep(200);
            return found;
        }
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

bool ProgramRunner::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    // *exitCode is left untouched unless the process has ended.
    if (!info_.hProcess || WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(info_.hProcess, exitCode);
    return true;
}
