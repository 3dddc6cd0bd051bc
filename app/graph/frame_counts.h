// The capture pin's frame counts, and the status lines made of them.
#pragma once

#include <windows.h>

#include <cstddef>

// Finds the capture pin's frame counts, once a graph holds the camera.
void FindDroppedFrames();
// Frame counts of the capture pin now become the zero of this recording.
void TakeFrameBases();
// The preview's rate line counts from the frames delivered when the preview starts, whatever
// ran on the camera before (a recording, a start that was cancelled, another graph).
void StartPreviewRateCount();

// The line of a timer tick: the preview's frame rate while previewing, else the recording's progress.
void RefreshStatusLine();
void ShowPreviewRate();
void ShowRecordingProgress();
// The closing statistics of the recording that just ended.
void ShowFinalStatistics();

// The closing statistics of a recording: frames delivered and dropped, its length in
// milliseconds and the average frame size in bytes.
void FormatFinalStatusLine(char* line, size_t size, long frames, long dropped, DWORD elapsedMs,
                           long averageFrameSize);
