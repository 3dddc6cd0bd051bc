#include "twain/source/transfer_queue.h"
#include "twain/source/folder_name.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "twain/protocol/notifications.h"
#include "twain/protocol/source_state.h"

PictureEntry PictureList[kMaxPictures] = {};
int PictureCount = 0;
TransferQueueRecord TransferQueue = {{}, kQueueIdle, kQueueIdle};
char PictureFolder[MAX_PATH] = {};
char TransferFile[MAX_PATH] = {};

namespace {

constexpr UINT kIdsErrorCaption = 41001;
constexpr UINT kIdsNoPictures = 41003;
constexpr UINT kIdsTransferRunning = 41004;
constexpr UINT kIdsNoneSelected = 41009;

void ShowDialogError(HWND dialog, UINT textId) {
    char text[256] = {};
    char caption[64] = {};
    LoadStringA(ModuleInstance, textId, text, sizeof text);
    LoadStringA(ModuleInstance, kIdsErrorCaption, caption, sizeof caption);
    MessageBoxA(dialog, text, caption, MB_OK);
}

// Copies a queued picture over the transfer file. When that fails the transfer file
// is removed, so the host is told there is no picture instead of getting the previous
// one a second time.
void StagePicture(int listIndex) {
    const bool copied = listIndex >= 0 && listIndex < PictureCount &&
                        CopyFileA(PictureList[listIndex].Path, TransferFile, FALSE);
    if (!copied) DeleteFileA(TransferFile);
}

// The picture folder followed by "iTrans.bmp"; the snprintf count.
int FormatTransferFile(char* out, size_t size) { return std::snprintf(out, size, "%siTrans.bmp", PictureFolder); }

HANDLE SharedFolderLock = nullptr;  // held while this dialog uses the shared picture folder
bool InOwnFolder = false;

// One dialog at a time uses the shared picture folder. A dialog of another process open at
// the same time works in a folder of its own inside it, named after its process, so neither
// deletes, overwrites or stages over the other's pictures.
bool HoldSharedFolder(const char* folder) {
    char name[MAX_PATH + 32];
    std::snprintf(name, sizeof name, "camtwsrc picture folder %s", folder);
    // Folder names ignore case and a mutex name may hold no backslash.
    for (char* c = name; *c; ++c)
        if (*c == '\\') *c = '/';
    CharLowerBuffA(name, static_cast<DWORD>(std::strlen(name)));
    SharedFolderLock = CreateMutexA(nullptr, FALSE, name);
    if (!SharedFolderLock) return true;  // no lock to be had: a lone dialog, as before
    const DWORD wait = WaitForSingleObject(SharedFolderLock, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return true;
    CloseHandle(SharedFolderLock);
    SharedFolderLock = nullptr;
    return false;
}

}  // namespace

void ComputePictureFolder() {
    ReleasePictureFolder();
    // An "OEM" value that is not one plain folder name leaves the source without a picture
    // folder, so no file outside twain_32 is ever listed, written or deleted.
    if (!IsPlainFolderName(OEM)) {
        PictureFolder[0] = '\0';
        return;
    }
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows) windows[0] = '\0';
    const int written = std::snprintf(PictureFolder, sizeof PictureFolder, "%s\\twain_32\\%s\\", windows, OEM);
    if (written < 0 || static_cast<size_t>(written) >= sizeof PictureFolder) {
        PictureFolder[0] = '\0';
        return;
    }
    if (HoldSharedFolder(PictureFolder)) return;
    const size_t length = static_cast<size_t>(written);
    const int more = std::snprintf(PictureFolder + length, sizeof PictureFolder - length, "%lu\\",
                                   static_cast<unsigned long>(GetCurrentProcessId()));
    if (more < 0 || static_cast<size_t>(more) >= sizeof PictureFolder - length) {
        PictureFolder[0] = '\0';
        return;
    }
    CreateDirectoryA(PictureFolder, nullptr);
    InOwnFolder = true;
}

void ReleasePictureFolder() {
    if (InOwnFolder) {
        // Nothing of this dialog outlives it in a folder nobody else would ever clear.
        ScanPictureFolder();
        DeleteAllPictures();
        char transfer[MAX_PATH];
        const int n = FormatTransferFile(transfer, sizeof transfer);
        if (n > 0 && static_cast<size_t>(n) < sizeof transfer) DeleteFileA(transfer);
        RemoveDirectoryA(PictureFolder);
        InOwnFolder = false;
    }
    if (SharedFolderLock) {
        ReleaseMutex(SharedFolderLock);
        CloseHandle(SharedFolderLock);
        SharedFolderLock = nullptr;
    }
}

void SetTransferQueueIdle() {
    for (int& slot : TransferQueue.Slots) slot = kQueueIdle;
    TransferQueue.Count = kQueueIdle;
    TransferQueue.Position = kQueueIdle;
}

bool TransferQueueIsIdle() { return TransferQueue.Count == kQueueIdle && TransferQueue.Position == kQueueIdle; }

void ScanPictureFolder() {
    PictureCount = 0;
    char pattern[MAX_PATH];
    const int n = std::snprintf(pattern, sizeof pattern, "%siTwn*.bmp", PictureFolder);
    if (PictureFolder[0] == '\0' || n < 0 || static_cast<size_t>(n) >= sizeof pattern) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        PictureEntry& entry = PictureList[PictureCount];
        entry = PictureEntry{};
        const int m = std::snprintf(entry.Path, sizeof entry.Path, "%s%s", PictureFolder, found.cFileName);
        if (m < 0 || static_cast<size_t>(m) >= sizeof entry.Path) continue;
        if (GetFileTitleA(entry.Path, entry.Title, sizeof entry.Title) != 0) entry.Title[0] = '\0';
        ++PictureCount;
    } while (PictureCount < kMaxPictures && FindNextFileA(search, &found));
    FindClose(search);
}

void DeleteAllPictures() {
    for (int i = 0; i < PictureCount; ++i) {
        DeleteFileA(PictureList[i].Path);
        PictureList[i] = PictureEntry{};
    }
    PictureCount = 0;
}

void StartTransfer(HWND dialog, const int* chosen, int chosenCount) {
    FormatTransferFile(TransferFile, sizeof TransferFile);
    if (PictureCount == 0 || PictureFolder[0] == '\0') {
        ShowDialogError(dialog, kIdsNoPictures);
        return;
    }
    if (!TransferQueueIsIdle()) {
        ShowDialogError(dialog, kIdsTransferRunning);
        return;
    }
    TransferQueue.Count = 0;
    TransferQueue.Position = 0;
    for (int i = 0; i < chosenCount && TransferQueue.Count < kMaxPictures; ++i)
        TransferQueue.Slots[TransferQueue.Count++] = chosen[i];
    if (TransferQueue.Count == 0) {
        SetTransferQueueIdle();
        ShowDialogError(dialog, kIdsNoneSelected);
        return;
    }
    StagePicture(TransferQueue.Slots[TransferQueue.Position++]);
    if (TransferQueue.Position == TransferQueue.Count) SetTransferQueueIdle();
    SendTransferReady();
}

int NextTransferPicture() {
    if (TransferQueue.Position == TransferQueue.Count) return 0;
    if (TransferQueue.Position < 0 || TransferQueue.Position >= kMaxPictures) {
        SetTransferQueueIdle();
        return 0;
    }
    const int left = TransferQueue.Count - TransferQueue.Position;
    StagePicture(TransferQueue.Slots[TransferQueue.Position++]);
    if (TransferQueue.Position == TransferQueue.Count) SetTransferQueueIdle();
    return left;
}
