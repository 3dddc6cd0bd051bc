// The main window: its procedure, the recurring preview sequences and the shutdown sequence.
#pragma once

#include <windows.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ShutDownAndSaveSettings();

// Preview resume: preview graph, still grabber, run (when the Preview option is on).
void PreviewResume();
// The same without the still grabber.
void PlainPreviewResume();
// Takes down whichever graph exists.
void GraphReset();
// Opens the help document from the Windows folder.
void OpenHelp(HWND window);
