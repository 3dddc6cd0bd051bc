// Small steps for answering the program's dialogs from a watcher thread, as a person would:
// find a dialog by its caption, read and type into its controls, press its buttons.
#pragma once

#include <windows.h>

#include <string>

// A visible top-level dialog ("#32770") of the process with this caption, or none.
HWND FindDialog(DWORD processId, const std::string& caption);
HWND WaitForDialog(DWORD processId, const std::string& caption, DWORD timeoutMs);
bool WaitUntilClosed(HWND window, DWORD timeoutMs);

std::string ItemText(HWND dialog, int id);
void TypeText(HWND dialog, int id, const std::string& text);
void Press(HWND dialog, int id);
// Types the path into the file-name box of a save-as dialog; false when it has none.
bool TypeFileName(HWND dialog, const std::string& path);

// The whole path of a file in the build's artifacts folder (no "..").
std::string ArtifactFile(const std::string& folder, const std::string& name);
// Empties (or creates) a folder of the artifacts folder and returns its whole path.
std::string FreshArtifactFolder(const std::string& folder);

// "Captured N frames  S.s sec (D dropped): ..." read back; false when the text is not one.
bool ParseFinalStatus(const std::string& text, long* frames, double* seconds, long* dropped);
// The system's text of a system error, its words separated by single spaces.
std::string SystemText(DWORD error);
