// Starts a program of the build as a separate process and finds its windows, as a person
// at the desktop would.
#pragma once

#include <windows.h>

#include <string>

class ProgramRunner {
public:
    ProgramRunner() = default;
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // Starts a program of the build's bin folder; false when it cannot be started.
    bool Start(const std::string& exeName, const std::string& arguments = "");
    // Starts a program by its full path, in its own folder, as a shortcut to it would.
    bool StartFile(const std::string& path, const std::string& arguments = "");
    // Waits for a visible top-level window of the process with this title.
    HWND WaitForWindow(const std::string& title, DWORD timeoutMs) const;
    // Waits for the process to end; false on timeout. The exit code goes to *exitCode.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    DWORD ProcessId() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_ = {};
};
