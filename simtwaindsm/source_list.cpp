/*
 * Finds the TWAIN source modules on disk and asks each one for its identity. ScanSources gathers
 * the paths, sorts them without regard to case, then loads each module just long enough to query
 * it through its entry function. A file that fails any step is skipped and the scan goes on.
 */
#include "simtwaindsm/source_list.h"

#include <algorithm>

namespace {

std::string SourceFolder() {
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    // For a buffer too small the call returns the size it needs, so a result of sizeof windows or
    // more means no path was written.
    if (n == 0 || n >= sizeof windows) return "";
    return std::string(windows) + (sizeof(void*) == 8 ? "\\twain_64\\" : "\\twain_32\\");
}

bool EndsWithDs(const char* name) {
    const size_t n = strlen(name);
    // The length test keeps the pointer inside the string and turns away a bare ".ds".
    return n > 3 && _stricmp(name + n - 3, ".ds") == 0;
}

void CollectSourceFiles(const std::string& folder, int depth, std::vector<std::string>& files) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The top folder is depth 0, so files up to four subfolders down are found.
            if (depth < 4) CollectSourceFiles(folder + name + "\\", depth + 1, files);
        } else if (EndsWithDs(found.cFileName)) {
            files.push_back(folder + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool ReadIdentity(const std::string& path, TW_IDENTITY* host, TW_IDENTITY* identity) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return false;
    const DSENTRYPROC entry = SourceEntry(module);
    *identity = TW_IDENTITY{};
    // The entry points into the module's code, so FreeLibrary has to wait until this call has
    // returned.
    const bool ok = entry && entry(host, DG_CONTROL, DAT_IDENTITY, MSG_GET, identity) == TWRC_SUCCESS;
    FreeLibrary(module);
    return ok;
}

}  // namespace

DSENTRYPROC SourceEntry(HMODULE module) {
    return reinterpret_cast<DSENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DS_Entry")));
}

std::vector<KnownSource> ScanSources(TW_IDENTITY* host, TW_UINT32 firstId) {
    std::vector<std::string> files;
    const std::string folder = SourceFolder();
    if (!folder.empty()) CollectSourceFiles(folder, 0, files);
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return _stricmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<KnownSource> sources;
    for (const std::string& path : files) {
        KnownSource source = {};
        source.Path = path;
        if (!ReadIdentity(path, host, &source.Identity)) continue;
        // Counts accepted sources, not files: with firstId 1 and the second of three files
        // refused, the others get 1 and 2.
        source.Identity.Id = firstId + static_cast<TW_UINT32>(sources.size());
        sources.push_back(source);
    }
    return sources;
}
