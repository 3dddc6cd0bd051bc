// The steps the preview graph and the capture graph take alike.
#pragma once

#include <dshow.h>

constexpr HRESULT kNoPreviewPin = 0x0004027E;  // VFW_S_NOPREVIEWPIN: preview made from the capture pin

// Whether a preview rendering gave a preview (from the preview pin or the capture pin).
inline bool PreviewRendered(HRESULT hr) { return hr == S_OK || hr == kNoPreviewPin; }

// A preview or a recording is running: neither graph may be rebuilt under it.
bool GraphRunning();

// Stops the filter graph: the failure of asking it for its control or of stopping it.
HRESULT StopFilterGraph();

// Renders the video capture filter's pin of the category into sink (none: the default
// renderer), interleaved first, then plain video. The preview's plain video goes through our
// converter where the platform has no renderer for the camera's format.
HRESULT RenderVideoStream(const GUID& category, IBaseFilter* sink);

// Renders the closed captions into sink (none: the default renderer), else the VBI stream;
// says so when neither renders.
void RenderClosedCaptions(IBaseFilter* sink);

// Sets the chosen frame rate in the camera's current format when that is a VideoInfo format:
// true then, with the camera's answer in result. False when it is another format (result S_OK)
// or cannot be read (result says why).
bool SetFrameRate(HRESULT& result);
