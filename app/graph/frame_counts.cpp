/*
 * Reads the camera's delivered and dropped frame counters and turns them into status bar lines for
 * preview, recording and the finished recording. The counters run on in the filter, so App holds
 * base values that ReadFrameCounts subtracts. TakeFrameBases sets those bases to the present
 * counts, while StartPreviewRateCount zeroes them and remembers the last count instead. The
 * interface is looked up on first need and then kept in App.
 */
#include "app/graph/frame_counts.h"

#include <cstdio>

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "app/shell/status_bar.h"

namespace {

// The counts since the zero of this recording or preview; false (with the line saying so when
// the filter has no counts) when they cannot be read.
bool ReadFrameCounts(long& delivered, long& dropped) {
    FindDroppedFrames();
    if (!App.DroppedFrames) {
        StatusSetText(App.StatusWindow, "Filter cannot report capture information");
        return false;
    }
    dropped = 0;
    delivered = 0;
    // A refused reading leaves the status line as it stands, unlike a missing interface.
    if (App.DroppedFrames->GetNumDropped(&dropped) != S_OK || App.DroppedFrames->GetNumNotDropped(&delivered) != S_OK) {
        return false;
    }
    // With a base of 1000, a counter at 1200 gives 200 frames for this recording.
    dropped -= App.DroppedBase;
    delivered -= App.NotDroppedBase;
    return true;
}

}  // namespace

// Does nothing once the interface is held. After a failed search the pointer stays null, so the
// next call tries again.
void FindDroppedFrames() {
    if (App.DroppedFrames || !App.CaptureBuilder || !App.VideoCaptureFilter) return;
    App.CaptureBuilder->FindOnVideoPin(PIN_CATEGORY_CAPTURE, App.VideoCaptureFilter.Get(), App.DroppedFrames);
}

// Does not look the interface up itself, so FindDroppedFrames must have succeeded before. A
// counter that cannot be read keeps its former base.
void TakeFrameBases() {
    if (!App.DroppedFrames) return;
    long dropped = 0, delivered = 0;
    if (App.DroppedFrames->GetNumDropped(&dropped) == S_OK) App.DroppedBase = dropped;
    if (App.DroppedFrames->GetNumNotDropped(&delivered) == S_OK) App.NotDroppedBase = delivered;
}

void StartPreviewRateCount() {
    App.DroppedBase = 0;
    App.NotDroppedBase = 0;
    FindDroppedFrames();
    long delivered = 0;
    // An unreadable counter starts the preview count from 0.
    if (!App.DroppedFrames || App.DroppedFrames->GetNumNotDropped(&delivered) != S_OK) delivered = 0;
    App.LastFrameCount = delivered;
}

void RefreshStatusLine() {
    if (App.Previewing) {
        ShowPreviewRate();
    } else {
        ShowRecordingProgress();
    }
}

void ShowPreviewRate() {
    long delivered = 0, dropped = 0;
    if (!ReadFrameCounts(delivered, dropped)) return;
    // The difference is not divided by time, so it is a rate per second only when calls come one
    // second apart: 90 then 120 shows 30.
    const long delta = delivered - App.LastFrameCount;
    // Stored before the early return, so that a counter that has gone back to a lower value is
    // measured from there next time.
    App.LastFrameCount = delivered;
    if (delta <= 0) return;
    char line[160];
    snprintf(line, sizeof line, "Orvanta NB PC Camera framerate %ld f/sec", delta);
    StatusSetText(App.StatusWindow, line);
}

void ShowRecordingProgress() {
    long delivered = 0, dropped = 0;
    if (!ReadFrameCounts(delivered, dropped)) return;
    // Unsigned subtraction stays right when timeGetTime wraps past 32 bits, provided the recording
    // is shorter than about 49.7 days.
    const DWORD elapsed = timeGetTime() - App.CaptureStartTime;
    char line[160];
    // Tenths are total tenths less those of the whole seconds: 12345 ms gives 12 and 123 - 120 =
    // 3, shown as 12.3.
    snprintf(line, sizeof line, "Captured %ld frames (%ld dropped) %lu.%lusec", delivered, dropped,
             static_cast<unsigned long>(elapsed / 1000),
             static_cast<unsigned long>(elapsed / 100 - (elapsed / 1000) * 10));
    StatusSetText(App.StatusWindow, line);
}

// Relies on CaptureStopTime being set already. DroppedFrames can be used directly because
// ReadFrameCounts succeeds only when it is present.
void ShowFinalStatistics() {
    long delivered = 0, dropped = 0;
    if (!ReadFrameCounts(delivered, dropped)) return;
    long average = 0;
    if (App.DroppedFrames->GetAverageFrameSize(&average) != S_OK) return;
    char line[160];
    FormatFinalStatusLine(line, sizeof line, delivered, dropped, App.CaptureStopTime - App.CaptureStartTime, average);
    StatusSetText(App.StatusWindow, line);
}

// Figures are cut off, not rounded. For 125 frames in 4000 ms averaging 40000 bytes, fps is 31.25,
// shown as 31.2, and the data rate is 1250000 bytes/s, shown as 1.250.
void FormatFinalStatusLine(char* line, size_t size, long frames, long dropped, DWORD elapsedMs,
                           long averageFrameSize) {
    double fps = 0;
    long long bytesPerSecond = 0;
    // A recording of zero length keeps both rates at 0 instead of dividing by zero.
    if (elapsedMs > 0) {
        fps = frames * 1000.0 / elapsedMs;
        // Worked out in floating point because frames times frame size can exceed a 32-bit long:
        // 30000 frames of 100000 bytes is already 3000000000.
        bytesPerSecond = static_cast<long long>(static_cast<double>(frames) / elapsedMs * averageFrameSize * 1000.0);
    }
    const long wholeFps = static_cast<long>(fps);
    // The thousandths of the data rate keep their leading zeros: 1,050,000 bytes/s reads 1.050.
    snprintf(line, size, "Captured %ld frames  %lu.%lu sec (%ld dropped): %ld.%ld fps %lld.%03lld Meg/sec", frames,
             static_cast<unsigned long>(elapsedMs / 1000),
             static_cast<unsigned long>(elapsedMs / 100 - (elapsedMs / 1000) * 10), dropped, wholeFps,
             static_cast<long>(fps * 10) - 10 * wholeFps, bytesPerSecond / 1000000,
             bytesPerSecond / 1000 - (bytesPerSecond / 1000000) * 1000);
}
