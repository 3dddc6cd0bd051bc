#include "app/stills/still_grabber.h"

// The still pin's menu and grabber come with the still-picture work; until then the
// program previews without a still branch and the StiCap menu keeps its placeholders.
void BuildStillResolutionMenu() {}

BOOL InsertStillGrabber() { return FALSE; }
