#include "app/graph/recording.h"

#include <cstdio>

#include "app/shell/app_state.h"
#include "app/shell/status_bar.h"

namespace {

void FindDroppedFrames() {
    if (App.DroppedFrames || !App.CaptureBuilder || !App.VideoCaptureFilter) return;
    App.CaptureBuilder->FindOnVideoPin(PIN_CATEGORY_CAPTURE, App.VideoCaptureFilter.Get(), App.DroppedFrames);
}

}  // namespace

// Recording is not built yet: there is never a recording to end.
BOOL EndRecording() { return FALSE; }

void RefreshStatusLine(BOOL final) {
    FindDroppedFrames();
    if (!App.DroppedFrames) {
        StatusSetText(App.StatusWindow, "Filter cannot report capture information");
        return;
    }
    long dropped = 0, delivered = 0;
    if (App.DroppedFrames->GetNumDropped(&dropped) != S_OK || App.DroppedFrames->GetNumNotDropped(&delivered) != S_OK) {
        return;
    }
    dropped -= App.DroppedBase;
    delivered -= App.NotDroppedBase;
    char line[128];
    if (!final && App.Previewing) {
        const long delta = delivered - App.LastFrameCount;
        App.LastFrameCount = delivered;
        if (delta > 0) {
            snprintf(line, sizeof line, "Orvanta NB PC Camera framerate %ld f/sec", delta);
            StatusSetText(App.StatusWindow, line);
        }
        return;
    }
    if (!final) {
        const DWORD elapsed = timeGetTime() - App.CaptureStartTime;
        snprintf(line, sizeof line, "Captured %ld frames (%ld dropped) %lu.%lusec", delivered, dropped,
                 static_cast<unsigned long>(elapsed / 1000),
                 static_cast<unsigned long>(elapsed / 100 - (elapsed / 1000) * 10));
        StatusSetText(App.StatusWindow, line);
    }
}
