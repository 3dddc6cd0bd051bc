/*
 * Finds dialogs by process, window class and caption, then works them through window messages
 * addressed by control id. The waiting functions poll every 20 ms until their condition holds or
 * the time is up. The rest prepares artifact paths and folders and turns status and system texts
 * into values a test can compare.
 */
#include "tests/support/dialog_script.h"

#include <cstdio>
#include <sstream>

#include "tests/support/test_paths.h"
#include "tests/support/window_search.h"

namespace {

constexpr int kExplorerFileNameBox = 0x47c;  // cmb13
constexpr int kOldFileNameBox = 0x480;       // edt1

}  // namespace

HWND FindDialog(DWORD processId, const std::string& caption) {
    for (HWND window : TopLevelWindows()) {
        if (WindowProcessId(window) != processId || WindowClassName(window) != "#32770" || !IsWindowVisible(window))
            continue;
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        if (caption == text) return window;
    }
    return nullptr;
}

// Looks before it checks the clock, so even a timeout of 0 gets one try. The unsigned subtraction
// survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
HWND WaitForDialog(DWORD processId, const std::string& caption, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = FindDialog(processId, caption)) return found;
        if (GetTickCount() - start > timeoutMs) return nullptr;
        Sleep(20);
    }
}

// A hidden window counts as closed, even if it still exists.
bool WaitUntilClosed(HWND window, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

std::string ItemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void TypeText(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }

// Posts instead of sending, so the caller does not wait while the click is handled, for instance
// when it opens another modal dialog. Without a control of that id the dialog gets the command a
// button would have sent.
void Press(HWND dialog, int id) {
    if (HWND button = GetDlgItem(dialog, id)) {
        PostMessageA(button, BM_CLICK, 0, 0);
    } else {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
}

bool TypeFileName(HWND dialog, const std::string& path) {
    for (int id : {kExplorerFileNameBox, kOldFileNameBox}) {
        if (GetDlgItem(dialog, id)) {
            TypeText(dialog, id, path);
            return true;
        }
    }
    return false;
}

// An empty name leaves the path ending in a backslash, which FreshArtifactFolder relies on when it
// appends file names.
std::string ArtifactFile(const std::string& folder, const std::string& name) {
    const std::string path = ArtifactPath(folder) + "\\" + name;
    char full[MAX_PATH] = {};
    GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return full;
}

std::string FreshArtifactFolder(const std::string& folder) {
    const std::string path = ArtifactFile(folder, "");
    CreateDirectoryA(path.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Only files directly in the folder are deleted; subfolders stay.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((path + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return path;
}

bool ParseFinalStatus(const std::string& text, long* frames, double* seconds, long* dropped) {
    long whole = 0, tenth = 0;
    char tail[64] = {};
    // All five conversions must succeed, so a word has to follow the colon. "Captured 90 frames
    // 3.5 sec (2 dropped): done" gives 90, 3 + 5 / 10.0 = 3.5 and 2. On failure frames and dropped
    // may already be overwritten, seconds not.
    if (sscanf(text.c_str(), "Captured %ld frames  %ld.%ld sec (%ld dropped): %63s", frames, &whole, &tenth, dropped,
               tail) != 5) {
        return false;
    }
    *seconds = whole + tenth / 10.0;
    return true;
}

std::string SystemText(DWORD error) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    // Reading word by word also drops the line break that system messages end with.
    std::istringstream in(text);
    std::string words, word;
    while (in >> word) words += (words.empty() ? "" : " ") + word;
    return words;
}
