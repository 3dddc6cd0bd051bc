// The still pin's formats in the StiCap menu, the grabber hung on the still pin, and the one
// callback object that receives the triggered frames (the last one is kept in still_frame).
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include "app/stills/still_frame.h"

void BuildStillResolutionMenu();
BOOL InsertStillGrabber();
