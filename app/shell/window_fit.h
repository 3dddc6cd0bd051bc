// Fitting the main window to a video size.
#pragma once

void ResizeToVideo(int width, int height);
