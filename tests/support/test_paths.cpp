/*
 * Both paths start from the running executable's own folder, so they do not depend on the current
 * directory.
 */
#include "tests/support/test_paths.h"

#include <windows.h>

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

std::string ArtifactPath(const std::string& fileName) {
    std::string folder = ProgramFolder() + "\\..\\artifacts";
    // This fails if the folder already exists, and the result is ignored.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\" + fileName;
}
