// Set when the host was started by the camera's button with the request to capture
// and transfer at once; the camera access in the source sets them.
#pragma once

extern bool LaunchedByButton;
extern bool AutoTransfer;
