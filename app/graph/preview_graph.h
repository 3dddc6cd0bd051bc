// The preview graph: the live picture in the main window, and taking the graphs down.
#pragma once

#include <dshow.h>

constexpr HRESULT kNoPreviewPin = 0x0004027E;  // VFW_S_NOPREVIEWPIN: preview made from the capture pin
constexpr UINT_PTR kStatusTimerId = 1;

// Whether a preview rendering gave a preview (from the preview pin or the capture pin).
inline bool PreviewRendered(HRESULT hr) { return hr == S_OK || hr == kNoPreviewPin; }
// Renders the video capture filter's preview, interleaved first, then plain video (converted
// where the platform has no renderer for the camera's format).
HRESULT RenderPreviewStream();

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
