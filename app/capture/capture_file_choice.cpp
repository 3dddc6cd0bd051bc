#include "app/capture/capture_file_choice.h"

#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "media/deferred_libraries.h"
#include "media/text_conversion.h"
#include "resources/orvantacam_ids.h"

namespace {

constexpr DWORDLONG kPreallocatedBytes = 104857600;  // 100 MB, whatever size the dialog chose
constexpr LONG kSmallestFileMB = 100;
constexpr LONG kLargestFileMB = 3500;
constexpr int kSizeTextChars = 20;
constexpr ULONGLONG kBytesPerMB = 1048576;
// Below this much free space the disk is nearly full: the recording ends while its last
// headers and index still fit (about three timer ticks of 1600x1200 frames).
constexpr LONGLONG kDiskReserveMB = 16;

// The dialog's free space in MB, and why it could not be measured (S_OK when it could).
LONGLONG DialogFreeMB = 0;
HRESULT DialogFreeError = S_OK;

HRESULT LastErrorResult() {
    const DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

// The system's text of an error, or its number where the system has no text for it.
void DescribeError(HRESULT hr, char* text, DWORD size) {
    ErrorDescription(hr, text, size);
    if (!text[0]) snprintf(text, size, "Error %08lx.", static_cast<unsigned long>(hr));
}

// The last backslash of a narrow text, walking whole characters so that a trail byte of a
// double-byte character is never taken for one.
char* LastBackslash(char* text) {
    char* last = nullptr;
    for (char* p = text; *p; p = CharNextA(p)) {
        if (*p == '\\') last = p;
    }
    return last;
}

bool EndsWithAvi(const char* name) {
    const size_t length = strlen(name);
    return length >= 4 && lstrcmpiA(name + length - 4, ".avi") == 0;
}

bool CanOpenForWriting(const char* name) {
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Cuts a full path to its root: "C:\" or "\\server\share\".
void CutToRoot(char* path) {
    char* p = path;
    if (p[0] == '\\' && p[1] == '\\') {
        p += 2;
        while (*p && *p != '\\') p = CharNextA(p);  // server
        if (*p) p = CharNextA(p);
        while (*p && *p != '\\') p = CharNextA(p);  // share
    } else {
        while (*p && *p != '\\') p = CharNextA(p);
    }
    if (*p == '\\') p[1] = '\0';
}

// The size box keeps a whole number between 1 and the free space.
void CorrectSizeText(HWND dialog) {
    char text[kSizeTextChars + 1] = {};
    GetDlgItemTextA(dialog, IDC_FILE_SIZE, text, sizeof text);
    const long typed = strtol(text, nullptr, 10);
    long corrected = 0;
    if (typed < 1) {
        corrected = 1;
    } else if (DialogFreeMB > 0 && typed > DialogFreeMB) {
        corrected = static_cast<long>(DialogFreeMB);
    } else {
        bool digitsOnly = true;
        for (const char* p = text; *p; ++p) digitsOnly = digitsOnly && *p >= '0' && *p <= '9';
        if (digitsOnly) return;
        corrected = 500;
    }
    char fixed[24];
    snprintf(fixed, sizeof fixed, "%ld", corrected);
    SetDlgItemTextA(dialog, IDC_FILE_SIZE, fixed);  // notifies again; the next pass finds it valid
}

void ConfirmSize(HWND dialog) {
    if (FAILED(DialogFreeError)) {
        // No size can be checked against a disk that cannot be reached: say so, and let the
        // person choose another file.
        char reason[512];
        DescribeError(DialogFreeError, reason, sizeof reason);
        char text[kErrorMessageSize];
        snprintf(text, sizeof text, "The free space of the disk of \"%s\" cannot be read.\n%s\nChoose another capture file.",
                 App.CaptureFileName, reason);
        MessageBoxA(dialog, text, "Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    BOOL isNumber = FALSE;
    LONG size = static_cast<LONG>(GetDlgItemInt(dialog, IDC_FILE_SIZE, &isNumber, TRUE));
    if (!isNumber) size = 0;
    if (size < kSmallestFileMB) {
        size = kSmallestFileMB;
    } else if (size > kLargestFileMB) {
        size = kLargestFileMB;
    }
    if (size <= DialogFreeMB) {
        App.CaptureFileSizeMB = static_cast<unsigned>(size);
        EndDialog(dialog, 1);
        return;
    }
    SetDlgItemInt(dialog, IDC_FILE_SIZE, static_cast<UINT>(size), TRUE);
    SetFocus(GetDlgItem(dialog, IDC_FILE_SIZE));
    MessageBeep(MB_ICONEXCLAMATION);
}

INT_PTR CALLBACK FileSizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        const ULONGLONG existing = ExistingFileSize(App.CaptureFileName);
        const LONGLONG freeKB = DiskFreeKB(App.CaptureFileName);
        DialogFreeError = freeKB == -1 ? LastErrorResult() : S_OK;
        if (freeKB == -1) {
            DialogFreeMB = 0;  // no other disk's figure bounds the size typed
            SetDlgItemTextA(dialog, IDC_FREE_SPACE, "unknown");
            EnableWindow(GetDlgItem(dialog, IDC_FREE_SPACE), FALSE);
        } else {
            // The space of the file being replaced counts as free.
            DialogFreeMB = (static_cast<LONGLONG>(existing / 1024) + freeKB) / 1024;
            char text[32];
            snprintf(text, sizeof text, "%lld", static_cast<long long>(DialogFreeMB));
            SetDlgItemTextA(dialog, IDC_FREE_SPACE, text);
        }
        SetDlgItemTextA(dialog, IDC_FILE_SIZE, "500");
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            ConfirmSize(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case IDC_FILE_SIZE:
            CorrectSizeText(dialog);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

LONGLONG DiskFreeKB(const char* path) {
    char root[kPathSize] = {};
    const DWORD n = GetFullPathNameA(path, sizeof root, root, nullptr);
    if (n >= sizeof root) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (n == 0 || n >= sizeof root) return -1;
    CutToRoot(root);
    using FreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto freeSpaceEx =
        kernel ? reinterpret_cast<FreeSpaceExFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
               : nullptr;
    if (freeSpaceEx) {
        ULARGE_INTEGER available = {}, total = {}, totalFree = {};
        if (!freeSpaceEx(root, &available, &total, &totalFree)) return -1;
        return static_cast<LONGLONG>(totalFree.QuadPart / 1024);
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return -1;
    return MulDiv(static_cast<int>(sectorsPerCluster * bytesPerSector), static_cast<int>(freeClusters), 1024);
}

ULONGLONG ExistingFileSize(const char* path) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) size.QuadPart = 0;
    CloseHandle(file);
    return static_cast<ULONGLONG>(size.QuadPart);
}

BOOL CaptureFileFull() {
    // Only the recording's own bytes count, never what other programs take from the same disk.
    // The file's size is its written data once that passes the space set aside beforehand, which
    // is never more than the size chosen in the dialog.
    WIN32_FILE_ATTRIBUTE_DATA file = {};
    if (App.CaptureFileSizeMB > 0 && GetFileAttributesExA(App.CaptureFileName, GetFileExInfoStandard, &file)) {
        const ULONGLONG size = (static_cast<ULONGLONG>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
        if (size > static_cast<ULONGLONG>(App.CaptureFileSizeMB) * kBytesPerMB) return TRUE;
    }
    // A disk that cannot be measured (some network shares) is not taken for a full one.
    const LONGLONG freeKB = DiskFreeKB(App.CaptureFileName);
    return freeKB >= 0 && freeKB / 1024 < kDiskReserveMB;
}

BOOL BrowseCaptureFile(HWND owner, char* name, int capacity) {
    if (!name || capacity <= 0) return FALSE;
    char file[kPathSize] = {};
    lstrcpynA(file, name, kPathSize);
    char folder[kPathSize] = {};
    lstrcpynA(folder, file, kPathSize);
    if (char* slash = LastBackslash(folder)) slash[1] = '\0';

    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "Microsoft AVI\0*.avi\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = kPathSize;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = "Set Capture File";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    if (!deferred::GetSaveFileNameA(&ofn)) return FALSE;

    if (!EndsWithAvi(file)) {
        const size_t length = strlen(file);
        if (length + 4 >= sizeof file) return FALSE;  // no room for the extension
        memcpy(file + length, ".avi", 5);
    }

    if (CanOpenForWriting(file)) {
        if (MessageBoxA(owner, "Would you like to replace the existing file?", "Confirm File Replace", MB_OKCANCEL) !=
            IDOK) {
            return FALSE;
        }
        if (!DeleteFileA(file)) {
            // Shown wide: the full-width exclamation mark has no form in most ANSI code pages.
            MessageBoxW(owner, L"File cannot be replaced\xFF01", L"Warning", MB_OK);
            return FALSE;
        }
    }
    lstrcpynA(name, file, capacity);
    return TRUE;
}

BOOL ReserveCaptureFile(HWND owner) {
    if (App.CaptureFileName[0] == '\0') return FALSE;
    if (DialogBoxParamA(App.AppInstance, MAKEINTRESOURCEA(IDD_FILE_SIZE), owner, FileSizeDialogProc, 0) != 1) {
        return FALSE;
    }
    UpdateWindow(App.MainWindow);
    if (!App.CaptureBuilder) {
        App.CaptureBuilder.reset(new (std::nothrow) Mpeg2CaptureBuilder());
        if (!App.CaptureBuilder) return FALSE;
    }
    wchar_t wide[kPathSize] = {};
    AnsiToWide(App.CaptureFileName, wide, kPathSize);
    const HRESULT hr = App.CaptureBuilder->AllocCapFile(wide, kPreallocatedBytes);
    if (SUCCEEDED(hr)) return TRUE;
    char reason[512];
    DescribeError(hr, reason, sizeof reason);
    ShowErrorMessage("Failed to pre-allocate capture file space for \"%s\".\n%s\nChoose another capture file.",
                     App.CaptureFileName, reason);
    return FALSE;
}

BOOL PickCaptureFile(HWND owner) {
    if (!BrowseCaptureFile(owner, App.CaptureFileName, kPathSize)) return FALSE;
    if (GetFileAttributesA(App.CaptureFileName) == INVALID_FILE_ATTRIBUTES && !ReserveCaptureFile(owner)) return FALSE;
    SetWindowTextA(App.MainWindow, "OrvantaCam");
    if (App.FileSink) {
        wchar_t wide[kPathSize] = {};
        AnsiToWide(App.CaptureFileName, wide, kPathSize);
        App.FileSink->SetFileName(wide, nullptr);
    }
    return TRUE;
}
