#include "twain/source/picture_folder.h"

#include <cstdio>
#include <cstring>

#include "twain/protocol/source_state.h"
#include "twain/source/folder_name.h"
#include "twain/source/picture_names.h"

namespace {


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
    Session.SharedFolderLock = CreateMutexA(nullptr, FALSE, name);
    if (!Session.SharedFolderLock) return true;  // no lock to be had: a lone dialog, as before
    const DWORD wait = WaitForSingleObject(Session.SharedFolderLock, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return true;
    CloseHandle(Session.SharedFolderLock);
    Session.SharedFolderLock = nullptr;
    return false;
}

// Deletes every picture file of the folder; returns those that stay.
std::vector<std::string> DeletePictureFiles() {
    std::vector<std::string> kept;
    for (const std::string& path : ListPictureFiles())
        if (!DeleteFileA(path.c_str())) kept.push_back(path);
    return kept;
}

}  // namespace

int FormatTransferFile(char* out, size_t size) {
    return std::snprintf(out, size, "%siTrans.bmp", Session.PictureFolder);
}

void ComputePictureFolder() {
    ReleasePictureFolder();
    Session.KeptLeftovers.clear();
    // An "OEM" value that is not one plain folder name leaves the source without a picture
    // folder, so no file outside twain_32 is ever listed, written or deleted.
    if (!IsPlainFolderName(Session.OEM)) {
        Session.PictureFolder[0] = '\0';
        return;
    }
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows) windows[0] = '\0';
    const int written =
        std::snprintf(Session.PictureFolder, sizeof Session.PictureFolder, "%s\\twain_32\\%s\\", windows, Session.OEM);
    if (written < 0 || static_cast<size_t>(written) >= sizeof Session.PictureFolder) {
        Session.PictureFolder[0] = '\0';
        return;
    }
    if (HoldSharedFolder(Session.PictureFolder)) return;
    const size_t length = static_cast<size_t>(written);
    const int more = std::snprintf(Session.PictureFolder + length, sizeof Session.PictureFolder - length, "%lu\\",
                                   static_cast<unsigned long>(GetCurrentProcessId()));
    if (more < 0 || static_cast<size_t>(more) >= sizeof Session.PictureFolder - length) {
        Session.PictureFolder[0] = '\0';
        return;
    }
    CreateDirectoryA(Session.PictureFolder, nullptr);
    Session.InOwnFolder = true;
}

void ReleasePictureFolder() {
    if (Session.InOwnFolder) {
        // Nothing of this dialog outlives it in a folder nobody else would ever clear.
        DeletePictureFiles();
        char transfer[MAX_PATH];
        const int n = FormatTransferFile(transfer, sizeof transfer);
        if (n > 0 && static_cast<size_t>(n) < sizeof transfer) DeleteFileA(transfer);
        RemoveDirectoryA(Session.PictureFolder);
        Session.InOwnFolder = false;
    }
    if (Session.SharedFolderLock) {
        ReleaseMutex(Session.SharedFolderLock);
        CloseHandle(Session.SharedFolderLock);
        Session.SharedFolderLock = nullptr;
    }
}

std::vector<std::string> ListPictureFiles() {
    std::vector<std::string> paths;
    char pattern[MAX_PATH];
    const int n = std::snprintf(pattern, sizeof pattern, "%siTwn*", Session.PictureFolder);
    if (Session.PictureFolder[0] == '\0' || n < 0 || static_cast<size_t>(n) >= sizeof pattern) return paths;
    // The pattern also meets short 8.3 names and longer extensions: the name itself decides.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return paths;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsPictureFileName(found.cFileName)) continue;
        std::string path = std::string(Session.PictureFolder) + found.cFileName;
        if (path.size() < MAX_PATH) paths.push_back(std::move(path));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return paths;
}

void DeleteLeftoverPictures() { Session.KeptLeftovers = DeletePictureFiles(); }

bool IsKeptLeftover(const std::string& path) {
    for (const std::string& kept : Session.KeptLeftovers)
        if (kept == path) return true;
    return false;
}
