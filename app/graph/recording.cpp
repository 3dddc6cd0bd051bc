/*
 * Starts and stops a recording on a capture graph that must already be built. BeginRecording halts
 * the preview, starts or pauses the graph, asks the user, and only then lets frames count for the
 * file. Capturing is set last, so every failure or refusal on the way leaves it and RecordingArmed
 * at 0.
 */
#include "app/graph/recording.h"

#include "app/capture/capture_options.h"
#include "app/graph/capture_builder.h"
#include "app/graph/frame_counts.h"
#include "app/graph/graph_steps.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "media/filters.h"

namespace {

constexpr REFERENCE_TIME kNever = 0x7FFFFFFFFFFFFFFF;  // not yet (as a start), never (as a stop)
constexpr UINT kRecordingTimerMs = 33;

// For the %lx in the messages: E_FAIL, negative as a long, prints as 80004005.
unsigned long Code(HRESULT hr) { return static_cast<unsigned long>(hr); }

}  // namespace

BOOL BeginRecording() {
    if (App.Capturing) return TRUE;
    if (App.Previewing) HaltPreview();
    App.RecordingArmed = 0;
    if (!App.HaveCaptureGraph) return FALSE;
    App.DroppedBase = 0;
    App.NotDroppedBase = 0;

    // A start that never comes holds the capture stream back while the graph already runs. Where
    // the pin does not support this, the graph is only paused, which readies it for a quick start.
    REFERENCE_TIME start = kNever;
    const bool streamControl =
        App.CaptureBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, &start, nullptr, 0, 0) >= 0;

    ComPtr<IMediaControl> control;
    HRESULT hr = App.FilterGraph.As(control);
    if (FAILED(hr)) {
        ShowErrorMessage("Error %lx: Cannot get IMediaControl", Code(hr));
        return FALSE;
    }
    // With stream control the preview runs while the user decides.
    hr = streamControl ? control->Run() : control->Pause();
    if (FAILED(hr)) {
        StopFailedGraph(control.Get(), App.FilterGraph.Get());
        control = nullptr;
        ShowErrorMessage("Error %lx: Cannot start graph", Code(hr));
        return FALSE;
    }

    if (!ConfirmRecording(App.MainWindow)) {
        StopFailedGraph(control.Get(), App.FilterGraph.Get());
        control = nullptr;
        // Capturing was never set and the capture graph still exists, so AssemblePreviewGraph
        // takes it down before building the preview.
        if (App.WantPreview) {
            AssemblePreviewGraph();
            RunPreview();
        }
        return FALSE;
    }
    App.FileSizeLimitReached = 0;

    FindDroppedFrames();
    if (streamControl) {
        REFERENCE_TIME stop = kNever;
        App.CaptureBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, nullptr, &stop, 0, 0);
        TakeFrameBases();
    } else {
        hr = control->Run();
        if (FAILED(hr)) {
            StopFailedGraph(control.Get(), App.FilterGraph.Get());
            control = nullptr;
            ShowErrorMessage("Error %lx: Cannot run graph", Code(hr));
            return FALSE;
        }
        // The pin's counts also hold the frames of earlier runs (the preview's): they are not this file's.
        TakeFrameBases();
    }
    control = nullptr;
    App.CaptureStartTime = timeGetTime();
    SetTimer(App.MainWindow, kStatusTimerId, kRecordingTimerMs, nullptr);
    App.Capturing = 1;
    App.RecordingArmed = 1;
    return TRUE;
}

// When the stop fails, Capturing and the timer stay as they are, and the call can be made again.
BOOL EndRecording() {
    if (!App.Capturing) return FALSE;
    const HRESULT hr = StopFilterGraph();
    if (FAILED(hr)) {
        ShowErrorMessage("Error %lx: Cannot stop graph", Code(hr));
        return FALSE;
    }
    // Taken before ShowFinalStatistics, which reports on the recording just ended.
    App.CaptureStopTime = timeGetTime();
    KillTimer(App.MainWindow, kStatusTimerId);
    ShowFinalStatistics();
    App.Capturing = 0;
    InvalidateRect(App.MainWindow, nullptr, TRUE);
    return TRUE;
}
