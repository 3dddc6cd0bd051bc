/*
 * Steps common to the preview and capture graphs, all working on the one set of objects in App.
 * The two render functions need App.CaptureBuilder and App.VideoCaptureFilter to exist already,
 * which AssemblePreviewGraph checks before it calls them. StopFilterGraph leaves the Capturing and
 * Previewing flags alone, so its caller clears them once the stop has succeeded; GraphRunning goes
 * by those flags, not by the graph's own state.
 */
#include "app/graph/graph_steps.h"

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "media/media_types.h"

bool GraphRunning() { return App.Capturing || App.Previewing; }

HRESULT StopFilterGraph() {
    ComPtr<IMediaControl> control;
    HRESULT hr = App.FilterGraph.As(control);
    if (SUCCEEDED(hr)) hr = control->Stop();
    return hr;
}

HRESULT RenderVideoStream(const GUID& category, IBaseFilter* sink) {
    Mpeg2CaptureBuilder& builder = *App.CaptureBuilder;
    IBaseFilter* source = App.VideoCaptureFilter.Get();
    const bool preview = IsEqualGUID(category, PIN_CATEGORY_PREVIEW);
    // The capture pin counts as rendered on S_OK alone; a preview also accepts kNoPreviewPin. Any
    // other code leads to the plain video attempt.
    auto rendered = [preview](HRESULT hr) { return preview ? PreviewRendered(hr) : hr == S_OK; };
    HRESULT hr = builder.RenderStream(&category, &MEDIATYPE_Interleaved, source, nullptr, sink);
    if (rendered(hr)) return hr;
    if (preview) return builder.RenderVideoConverting(&category, &MEDIATYPE_Video, source, nullptr, sink);
    return builder.RenderStream(&category, &MEDIATYPE_Video, source, nullptr, sink);
}

void RenderClosedCaptions(IBaseFilter* sink) {
    Mpeg2CaptureBuilder& builder = *App.CaptureBuilder;
    IBaseFilter* source = App.VideoCaptureFilter.Get();
    if (builder.RenderStream(&PIN_CATEGORY_CC, nullptr, source, nullptr, sink) == S_OK) return;
    if (builder.RenderStream(&PIN_CATEGORY_VBI, nullptr, source, nullptr, sink) == S_OK) return;
    ShowErrorMessage("Cannot render closed captioning");
}

bool SetFrameRate(HRESULT& result) {
    result = E_FAIL;
    if (!App.VideoStreamConfig) return false;
    MediaType type;
    result = App.VideoStreamConfig->GetFormat(type.Put());
    AM_MEDIA_TYPE& mt = type.Get();
    if (result != S_OK || !IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return false;
    }
    // The rest of the format stays as the camera reported it. AvgTimePerFrame is in units of 100
    // nanoseconds: 25 frames a second are 400000.
    reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame = FrameDurationFromRate(App.FrameRate);
    result = App.VideoStreamConfig->SetFormat(&mt);
    return true;
}
