// Reading and driving OrvantaCam's main window from another process, as a person would:
// its status line, the Esc key, the microphone to remember, and the manifest that
// tests/checks/check-capture-files.sh reads back with ffprobe.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/simcam_devices.h"

// The microphone's display name, for "AudioDevice2" (empty when there is none).
std::string MicrophoneDisplayName();
// Sets up these simulated devices and remembers the first microphone in the profile, so that
// the program records sound from its start; false when either cannot be done.
bool UseDevicesRememberingTheMicrophone(const std::vector<SimDevice>& devices);

std::string StatusLine(HWND main);

// Polls the status line until the condition holds; false on timeout.
template <typename Condition>
bool WaitForStatus(HWND main, Condition condition, DWORD timeoutMs, std::string* line) {
    const DWORD start = GetTickCount();
    for (;;) {
        *line = StatusLine(main);
        if (condition(*line)) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(15);
    }
}

// "Captured N frames (D dropped) S.ssec" while a recording runs; its whole seconds go to *seconds.
bool IsRunningLine(const std::string& line, unsigned* seconds);
bool IsPreviewLine(const std::string& line);

// True when the 640x480 picture at the top left of the window's client area changes within 400 ms.
bool PictureMoves(HWND main);

// A real Esc key press, through the platform's input queue, at the program's main window.
void PressEscape(HWND main);

// What the final status line of a recording told.
struct Recording {
    std::string finalLine;
    long frames = -1;
    double seconds = 0;
    long dropped = -1;
};

// Adds NAME.manifest beside the file: what the check script expects of it.
bool WriteCaptureManifest(const std::string& folder, const std::string& name, double fps, long frames,
                          double seconds, const Recording& r, int framesPercent = 5);
