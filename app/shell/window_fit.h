// Fitting windows to a picture size within the desktop's work area.
#pragma once

#include <windows.h>

#include "media/work_area.h"

void ResizeToVideo(int width, int height);

// The place of a window of this size nearest to the wanted top-left corner that lies within
// the work area (its top-left corner when it is larger).
POINT PlaceWithin(POINT wanted, SIZE window, const RECT& work);
