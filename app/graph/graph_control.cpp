/*
 * Drops the application's hold on the graphs by setting members of App to null, in two parts:
 * DismantleGraph for what belongs to a built graph, with its built flags, and
 * ReleaseCaptureFilters for the devices, the filter graph and its builder.
 */
#include "app/graph/graph_control.h"

#include "app/shell/app_state.h"

// No graph is built yet, so there is nothing to run or stop.
void HaltPreview() {}
void EndRecording() {}

void DismantleGraph() {
    App.DroppedFrames = nullptr;
    App.VideoWindow = nullptr;
    App.MediaEvents = nullptr;
    App.MuxFilter = nullptr;
    App.FileSink = nullptr;
    App.AviMuxConfig = nullptr;
    App.HaveCaptureGraph = 0;
    App.HavePreviewGraph = 0;
}

void ReleaseCaptureFilters() {
    App.StillGrabberFilter = nullptr;
    App.StillNullRenderer = nullptr;
    App.CompressorFilter = nullptr;
    App.VideoStreamConfig = nullptr;
    App.AudioStreamConfig = nullptr;
    App.VideoCompression = nullptr;
    App.VfwDialogs = nullptr;
    App.VideoCaptureFilter = nullptr;
    App.AudioCaptureFilter = nullptr;
    App.FilterGraph = nullptr;
    App.CaptureBuilder = nullptr;
}
