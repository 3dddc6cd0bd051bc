// Stopping and taking down the graphs; the full graph work builds on these names.
#pragma once

void HaltPreview();
void EndRecording();
void DismantleGraph();
void ReleaseCaptureFilters();
