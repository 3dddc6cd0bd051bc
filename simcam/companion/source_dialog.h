// Finds the TWAIN source's dialog that a snapshot press goes to.
#pragma once

#include <windows.h>

namespace simcam::companion {

// A top-level dialog (class "#32770") of another process with a control 1060 (the
// source dialog's Capture button): the foreground one first, then a visible one, in
// the order of the window list; a hidden one only when none is visible. None when
// there is no such dialog.
HWND FindSourceDialog();

}  // namespace simcam::companion
