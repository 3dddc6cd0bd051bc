/*
 * Finds OrvantaCam's child windows by class name, reads and interprets the status text, and
 * compares screen captures to see whether the preview is live. Input goes the other way through
 * the system's key queue. The device setup has to come before the program starts, because it
 * writes the microphone into the profile. The manifest writer passes a recording's expected and
 * reported figures on to the check script.
 */
#include "tests/acceptance/main_window_driver.h"

#include <dshow.h>

#include <cstdio>

#include "media/device_enumeration.h"
#include "tests/support/screenshot.h"

std::string MicrophoneDisplayName() {
    ComPtr<IEnumMoniker> monikers;
    if (EnumerateCategory(CLSID_AudioInputDeviceCategory, monikers) != S_OK) return "";
    ComPtr<IMoniker> moniker;
    if (NextMoniker(monikers.Get(), moniker) != S_OK) return "";
    wchar_t wide[1024];
    char name[1024];
    ReadDisplayName(moniker.Get(), wide, 1024);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
    return name;
}

bool UseDevicesRememberingTheMicrophone(const std::vector<SimDevice>& devices) {
    if (!UseSimulatedDevices(devices)) return false;
    // Looked up only after the devices are set up, since the name comes from enumerating them.
    const std::string microphone = MicrophoneDisplayName();
    return !microphone.empty() && WriteProfileStringA("vcapset", "AudioDevice2", microphone.c_str());
}

std::string StatusLine(HWND main) {
    HWND bar = FindWindowExA(main, nullptr, "StatusClass", nullptr);
    char text[256] = {};
    GetWindowTextA(FindWindowExA(bar, nullptr, "SText", nullptr), text, sizeof text);
    return text;
}

bool IsRunningLine(const std::string& line, unsigned* seconds) {
    long frames = 0, dropped = 0;
    unsigned whole = 0, tenth = 0;
    // All four numbers must be read. "Captured 150 frames (0 dropped) 5.2sec" gives whole = 5 and
    // tenth = 2; on any other line *seconds is left alone.
    if (sscanf(line.c_str(), "Captured %ld frames (%ld dropped) %u.%usec", &frames, &dropped, &whole, &tenth) != 4) {
        return false;
    }
    *seconds = whole;
    return true;
}

bool IsPreviewLine(const std::string& line) { return line.find("framerate") != std::string::npos; }

void PressEscape(HWND main) {
    // SendInput delivers to whichever window has the focus, so the main window is brought forward
    // and given a moment first.
    SetForegroundWindow(main);
    SetActiveWindow(main);
    Sleep(100);
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

bool WriteCaptureManifest(const std::string& folder, const std::string& name, double fps, long frames,
                          double seconds, const Recording& r, int framesPercent) {
    FILE* manifest = fopen((folder + name + ".manifest").c_str(), "wb");
    if (!manifest) return false;
    // Two frame counts go in: the expected one before the seconds, and the one the program
    // reported before the percentage.
    const int written = fprintf(manifest, "%s 640 480 %g %ld %g 1 %ld %d\n", name.c_str(), fps, frames, seconds,
                                r.frames, framesPercent);
    // fclose comes first in the condition so that the file is closed even when the write failed.
    return fclose(manifest) == 0 && written > 0;
}

bool PictureMoves(HWND main) {
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    RECT picture = {origin.x, origin.y, origin.x + 640, origin.y + 480};
    const auto first = CaptureScreenRect(picture);
    Sleep(400);
    const auto second = CaptureScreenRect(picture);
    // An empty first capture counts as no movement, so a failed capture cannot pass as a moving
    // picture.
    return !first.empty() && first != second;
}
