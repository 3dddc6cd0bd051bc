/*
 * Builds, runs, stops and takes down the preview graph. The normal path is AssemblePreviewGraph,
 * InsertStillGrabber, RunPreview, and later HaltPreview and DismantleGraph. The flags
 * HavePreviewGraph, HaveCaptureGraph and Previewing in App record how far this has come, and each
 * step tests them, so a repeated call does no harm. Halting keeps the graph for another run;
 * dismantling keeps the capture filters for another graph.
 */
#include "app/graph/preview_graph.h"

#include "app/graph/capture_builder.h"
#include "app/graph/graph_steps.h"
#include "app/graph/frame_counts.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "app/shell/window_fit.h"
#include "app/stills/still_grabber.h"
#include "media/filters.h"
#include "media/media_types.h"

namespace {

// A DvInfo format block holds no picture size, so the size comes from the video renderer. That is
// why this runs after rendering, once App.VideoWindow is set.
void ResizeToDvVideo() {
    if (!App.VideoStreamConfig) return;
    MediaType type;
    if (FAILED(App.VideoStreamConfig->GetFormat(type.Put())) || !IsEqualGUID(type.Get().formattype, FORMAT_DvInfo)) {
        return;
    }
    ComPtr<IBasicVideo> basic = App.VideoWindow.As<IBasicVideo>();
    long width = 0, height = 0;
    if (basic && SUCCEEDED(basic->get_VideoHeight(&height)) && SUCCEEDED(basic->get_VideoWidth(&width))) {
        ResizeToVideo(width, height < 0 ? -height : height);
    }
}

void ApplyPreviewFrameRate() {
    if (!App.UseFrameRate) return;
    HRESULT hr = S_OK;
    // False means a format whose rate cannot be set here, which is passed over in silence. Only a
    // camera that refuses the new rate is reported.
    if (SetFrameRate(hr) && hr != S_OK) {
        ShowErrorMessage("%lx: Cannot set frame rate for preview", static_cast<unsigned long>(hr));
    }
}

}  // namespace

void PlaceVideoWindow() {
    if (!App.VideoWindow) return;
    RECT client;
    GetClientRect(App.MainWindow, &client);
    App.VideoWindow->put_Owner(reinterpret_cast<OAHWND>(App.MainWindow));
    App.VideoWindow->put_WindowStyle(WS_CHILD);
    // Leaves room at the bottom for a border and the status bar: a client height of 500 with a
    // border of 1 and a bar of 20 gives the video 479.
    App.VideoWindow->SetWindowPosition(0, 0, client.right,
                                       client.bottom - GetSystemMetrics(SM_CYBORDER) - StatusBarHeight());
    App.VideoWindow->put_Visible(OATRUE);
}

// Returns TRUE at once when the graph is already built. A running graph or a missing device,
// including the microphone when audio is recorded, gives FALSE before anything is changed.
BOOL AssemblePreviewGraph() {
    if (App.HavePreviewGraph) return TRUE;
    if (GraphRunning()) return FALSE;
    if (!App.VideoCaptureFilter || (App.CaptureAudio && !App.AudioCaptureFilter)) return FALSE;
    if (!App.CaptureBuilder) return FALSE;
    // The two graphs share the capture filters, so only one can exist at a time.
    if (App.HaveCaptureGraph) DismantleGraph();

    if (App.Mpeg2Mode) {
        HRESULT hr = App.CaptureBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Stream,
                                                      App.VideoCaptureFilter.Get(), nullptr, nullptr);
        if (FAILED(hr)) ShowErrorMessage("Cannot build MPEG2 preview graph!");
    } else {
        if (!PreviewRendered(RenderVideoStream(PIN_CATEGORY_PREVIEW, nullptr))) {
            ShowErrorMessage("This graph cannot preview!");
            return FALSE;
        }
        if (App.CaptureCC) RenderClosedCaptions(nullptr);
    }

    if (FAILED(App.FilterGraph.As(App.VideoWindow))) {
        ShowErrorMessage("This graph cannot preview properly");
    } else {
        ResizeToDvVideo();
        PlaceVideoWindow();
    }

    ApplyPreviewFrameRate();

    // From here on the graph posts its events to the main window as WM_GRAPHNOTIFY.
    if (SUCCEEDED(App.FilterGraph.As(App.MediaEvents))) {
        App.MediaEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(App.MainWindow), WM_GRAPHNOTIFY, 0);
    }
    App.HavePreviewGraph = 1;
    return TRUE;
}

// Needs a graph from AssemblePreviewGraph. Callers may ignore that function's result, because
// HavePreviewGraph is tested here.
BOOL RunPreview() {
    if (App.Previewing) return TRUE;
    if (!App.HavePreviewGraph) return FALSE;

    ComPtr<IMediaControl> control;
    HRESULT hr = App.FilterGraph.As(control);
    if (FAILED(hr)) {
        ShowErrorMessage("Error %lx: Cannot run preview graph", static_cast<unsigned long>(hr));
        return FALSE;
    }
    hr = control->Run();
    if (FAILED(hr)) {
        StopFailedGraph(control.Get(), App.FilterGraph.Get());
        control = nullptr;
        ShowErrorMessage("Error %lx: Cannot run preview graph", static_cast<unsigned long>(hr));
        return FALSE;
    }
    control = nullptr;

    if (App.HasStillPin && App.StillGrabberFilter) {
        hr = App.StillGrabberFilter.As(App.StillSampleGrabber);
        if (FAILED(hr)) {
            ShowErrorMessage("Error %lx: Cannot run preview graph", static_cast<unsigned long>(hr));
            return FALSE;
        }
        // The 1 selects BufferCB as the callback method; 0 would select SampleCB.
        App.StillSampleGrabber->SetCallback(App.StillGrabberCallback, 1);
    }

    App.Previewing = 1;
    StartPreviewRateCount();
    // Recording uses the same timer identifier with a shorter period, so each SetTimer replaces
    // the other's period instead of adding a second timer.
    SetTimer(App.MainWindow, kStatusTimerId, 1000, nullptr);
    return TRUE;
}

// FALSE means either that no preview was running or that the stop failed. In the second case
// Previewing stays set, so GraphRunning still bars a rebuild.
BOOL HaltPreview() {
    if (!App.Previewing) return FALSE;
    const HRESULT hr = StopFilterGraph();
    if (FAILED(hr)) {
        ShowErrorMessage("Error %lx: Cannot stop preview graph", static_cast<unsigned long>(hr));
        return FALSE;
    }
    App.Previewing = 0;
    InvalidateRect(App.MainWindow, nullptr, TRUE);
    return TRUE;
}

// Does not stop the graph; the caller halts it first. The interfaces of the old graph are released
// before its filters are removed.
void DismantleGraph() {
    App.FileSink = nullptr;
    App.AviMuxConfig = nullptr;
    App.MuxFilter = nullptr;
    App.MediaEvents = nullptr;
    App.DroppedFrames = nullptr;
    // DirectShow wants an owned video window hidden and parted from its owner before the interface
    // is released.
    if (App.VideoWindow) {
        App.VideoWindow->put_Owner(0);
        App.VideoWindow->put_Visible(OAFALSE);
        App.VideoWindow = nullptr;
    }
    if (App.VideoCaptureFilter) StripDownstreamFilters(App.VideoCaptureFilter.Get());
    if (App.AudioCaptureFilter) StripDownstreamFilters(App.AudioCaptureFilter.Get());
    App.SmartTeeFilter = nullptr;  // the graph held it, and it has just been removed
    if (App.VideoCaptureFilter && App.CaptureBuilder) App.CaptureBuilder->ReleaseMpeg2Filters();
    App.HaveCaptureGraph = 0;
    App.StillGrabberInserted = 0;
    App.HavePreviewGraph = 0;
}

// The order matters: the grabber goes into a graph that is built but not yet running, and
// RunPreview then attaches the callback to it.
void PreviewResume() {
    if (!App.WantPreview) return;
    AssemblePreviewGraph();
    InsertStillGrabber();
    RunPreview();
}

void PlainPreviewResume() {
    if (!App.WantPreview) return;
    AssemblePreviewGraph();
    RunPreview();
}

void GraphReset() {
    if (App.HaveCaptureGraph || App.HavePreviewGraph) DismantleGraph();
}

void StripDownstreamFilters(IBaseFilter* filter) {
    if (App.FilterGraph) RemoveDownstreamFilters(App.FilterGraph.Get(), filter);
}
