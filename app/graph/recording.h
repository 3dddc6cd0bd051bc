// The capture graph, recording into the capture file, and the statistics in the status line.
#pragma once

#include <windows.h>

#include <cstddef>

BOOL AssembleCaptureGraph();
BOOL BeginRecording();
BOOL EndRecording();
void RefreshStatusLine(BOOL final);
// The preview's rate line counts from the frames delivered when the preview starts, whatever
// ran on the camera before (a recording, a start that was cancelled, another graph).
void StartPreviewRateCount();

// The closing statistics of a recording: frames delivered and dropped, its length in
// milliseconds and the average frame size in bytes.
void FormatFinalStatusLine(char* line, size_t size, long frames, long dropped, DWORD elapsedMs,
                           long averageFrameSize);
