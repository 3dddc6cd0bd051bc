// The preview graph: the live picture in the main window, and taking the graphs down.
#pragma once

#include <dshow.h>

constexpr UINT_PTR kStatusTimerId = 1;

BOOL AssemblePreviewGraph();
BOOL RunPreview();
BOOL HaltPreview();
void DismantleGraph();
void StripDownstreamFilters(IBaseFilter* filter);

// Preview resume: preview graph, still grabber, run (when the Preview option is on).
void PreviewResume();
// The same without the still grabber.
void PlainPreviewResume();
// Takes down whichever graph exists.
void GraphReset();

// Places the video window as a child filling the client area above the status bar.
void PlaceVideoWindow();
