// What the protocol asks of the source dialog and the camera behind it; the source's
// code implements it, and the session owns the one instance.
#pragma once

#include <windows.h>

class SourceDevice {
public:
    virtual ~SourceDevice() = default;
    // Creates the source dialog, hidden and owned by host, in place of one left from an
    // earlier enable; false when it cannot be had. Its window is the session's DialogWindow
    // while it lives.
    virtual bool OpenDialog(HWND host) = 0;
    // Destroys the source dialog, if there is one.
    virtual void CloseDialog() = 0;
    // Module unload: processEnding when the process is ending, when the objects of other
    // modules may already be gone and nothing of theirs is touched.
    virtual void Release(bool processEnding) = 0;
};
