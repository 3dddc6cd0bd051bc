// The still pin's formats in the StiCap menu and the grabber hung on the still pin.
#pragma once

#include <windows.h>

void BuildStillResolutionMenu();
BOOL InsertStillGrabber();
