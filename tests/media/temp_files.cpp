/*
 * Makes a folder under the temp path that belongs to one object, and deletes it with its contents
 * when that object is destroyed. The constructor tries numbered names until one can be created.
 * The two free functions read a file's bytes or size without needing the folder object.
 */
#include "tests/media/temp_files.h"

#include <cwchar>

namespace {
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Following these two entries would recurse into the same folder again and climb into
            // its parent.
            if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L"..")) continue;
            const std::wstring path = folder + L"\\" + found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    // Windows removes only an empty folder, so this comes after the contents are gone and the
    // search handle is closed.
    RemoveDirectoryW(folder.c_str());
}
}  // namespace

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    for (unsigned n = 0; folder_.empty() && n < 1000; ++n) {
        wchar_t name[MAX_PATH];
        // GetTempPathW ends its result with a backslash, so none is added here.
        swprintf(name, MAX_PATH, L"%lsorvanta-media-%lu-%u", temp, GetCurrentProcessId(), n);
        // Creation fails on a name that exists, so success means the folder is new. If no attempt
        // succeeds, folder_ stays empty and the destructor deletes nothing.
        if (CreateDirectoryW(name, nullptr)) folder_ = name;
    }
}

TempFolder::~TempFolder() {
    if (!folder_.empty()) RemoveTree(folder_);
}

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(file, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
    CloseHandle(file);
    return bytes;
}

long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
