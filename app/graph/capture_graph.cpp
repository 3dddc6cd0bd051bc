/*
 * Turns the filters prepared in App into a graph that writes the capture file.
 * AssembleCaptureGraph checks its preconditions, has the file chosen, takes down a preview graph,
 * and asks the builder for a multiplexer and file sink. The path then splits: MPEG-2 mode sends
 * one program stream to the sink, while AVI mode joins video, sound and captions in the
 * multiplexer and adds a preview. HaveCaptureGraph is set only at the end, so a failed build can
 * be tried again.
 */
#include "app/graph/capture_graph.h"

#include "app/capture/capture_file_choice.h"
#include "app/graph/capture_builder.h"
#include "app/graph/graph_steps.h"
#include "app/graph/preview_graph.h"
#include "app/graph/video_compressor.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "media/text_conversion.h"

namespace {

// Dismantles whatever was connected so far, so callers need only return FALSE.
BOOL FailBuild(const char* message) {
    ShowErrorMessage("%s", message);
    DismantleGraph();
    return FALSE;
}

// Expects MuxFilter to be filled by SetOutputFileName. Only a failed video or sound capture path
// ends the build; other failures are reported or passed over.
BOOL RenderOrdinaryStreams() {
    Mpeg2CaptureBuilder& builder = *App.CaptureBuilder;
    IBaseFilter* video = App.VideoCaptureFilter.Get();
    if (SUCCEEDED(App.MuxFilter.As(App.AviMuxConfig))) {
        App.AviMuxConfig->SetOutputCompatibilityIndex(TRUE);
        // The master stream is the one whose timing the multiplexer holds the others to, so it
        // matters only when sound is recorded beside the video.
        if (App.CaptureAudio && App.AviMuxConfig->SetMasterStream(App.MasterStream) != S_OK) {
            ShowErrorMessage("SetMasterStream failed!");
        }
    } else {
        App.AviMuxConfig = nullptr;
    }

    // The rate is set before the pin connects: a connected pin that changes its format has to
    // reconnect, and the multiplexer cannot take that.
    if (App.UseFrameRate) {
        // Starts as a failure so that a rate never reported as set counts as not set.
        HRESULT hr = E_FAIL;
        SetFrameRate(hr);
        if (hr != S_OK) ShowErrorMessage("Cannot set frame rate for capture");
    }

    IBaseFilter* mux = App.MuxFilter.Get();
    HRESULT hr = RenderVideoStream(PIN_CATEGORY_CAPTURE, mux);
    if (hr != S_OK) return FailBuild("Cannot render video capture stream");

    // A preview that cannot be shown never stops a recording whose capture path connected.
    const bool previewShown = App.WantPreview && PreviewRendered(RenderVideoStream(PIN_CATEGORY_PREVIEW, nullptr));
    if (App.WantPreview && !previewShown) StatusSetText(App.StatusWindow, "Cannot render video preview stream");

    if (App.CaptureAudio) {
        hr = builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, App.AudioCaptureFilter.Get(), nullptr, mux);
        if (hr != S_OK) return FailBuild("Cannot render audio capture stream");
    }

    if (App.CaptureCC) {
        RenderClosedCaptions(mux);
        // Without a sink the builder picks a renderer, which shows the captions beside the
        // preview.
        if (App.WantPreview) builder.RenderStream(&PIN_CATEGORY_VBI, nullptr, video, nullptr, nullptr);
    }

    if (previewShown) {
        if (FAILED(App.FilterGraph.As(App.VideoWindow)) || !App.VideoWindow) {
            App.VideoWindow = nullptr;
            ShowErrorMessage("This graph cannot preview");
        } else {
            PlaceVideoWindow();
        }
    }

    return TRUE;
}

// The program stream goes straight to the file writer, with no separate sound or preview path. The
// writer is reached by asking the file sink for its filter interface.
void RenderProgramStream() {
    ComPtr<IBaseFilter> writer = App.FileSink.As<IBaseFilter>();
    App.CaptureBuilder->RenderStream(nullptr, &MEDIATYPE_Stream, App.VideoCaptureFilter.Get(), nullptr, writer.Get());
}

}  // namespace

BOOL AssembleCaptureGraph() {
    if (App.HaveCaptureGraph) return TRUE;
    if (GraphRunning()) return FALSE;
    if (!App.VideoCaptureFilter || (App.CaptureAudio && !App.AudioCaptureFilter)) return FALSE;
    if (!App.CaptureBuilder || !App.FilterGraph) return FALSE;
    // Comes after the cheaper checks, so nobody picks a file for a graph that cannot be built, and
    // before the preview is dismantled, so backing out leaves the preview as it was.
    if (!PickCaptureFile(App.MainWindow)) return FALSE;
    if (App.HavePreviewGraph) DismantleGraph();

    wchar_t file[kPathSize] = {};
    AnsiToWide(App.CaptureFileName, file, kPathSize);
    const GUID& subtype = App.Mpeg2Mode ? Mpeg2StreamSubtype : MEDIASUBTYPE_Avi;
    if (App.CaptureBuilder->SetOutputFileName(&subtype, file, App.MuxFilter.Put(), App.FileSink.Put()) != S_OK) {
        return FailBuild("Cannot set output file");
    }

    if (App.Mpeg2Mode) {
        RenderProgramStream();
    } else if (!RenderOrdinaryStreams()) {
        // FailBuild has already shown the message and dismantled the graph.
        return FALSE;
    }

    // Graph events arrive at the main window as WM_GRAPHNOTIFY messages; a graph without the event
    // interface still counts as built.
    if (SUCCEEDED(App.FilterGraph.As(App.MediaEvents)) && App.MediaEvents) {
        App.MediaEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(App.MainWindow), WM_GRAPHNOTIFY, 0);
    }
    InsertVideoCompressor();
    App.HaveCaptureGraph = 1;
    return TRUE;
}
