// System libraries loaded at their first use instead of when the module loads. Under Wine the
// common dialogs library alone takes some 85 ms to load, more than the rest of a start-up to
// the first preview frame can spare, and most runs never open a file dialog or the manual.
#pragma once

#include <windows.h>
#include <commdlg.h>

namespace deferred {

// GetSaveFileNameA of the common dialogs library. FALSE, as for a cancelled dialog, when the
// library cannot be loaded (CommDlgExtendedError then says nothing; GetLastError does).
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog);

// GetFileTitleA of the common dialogs library: 0 on success; -1, as for an invalid name, when
// the library cannot be loaded.
short GetFileTitleA(const char* file, char* title, WORD size);

// ShellExecuteA of the shell library: a value of 32 or less on failure, as ShellExecuteA gives
// (SE_ERR_DLLNOTFOUND when the library cannot be loaded).
HINSTANCE ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters,
                        const char* folder, int show);

}  // namespace deferred
