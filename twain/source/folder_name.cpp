/*
 * Scans the name once for barred bytes, then tests its last one, so "a..b" passes while "." and
 * ".." fail.
 */
#include "twain/source/folder_name.h"

#include <cstring>

bool IsPlainFolderName(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length == 0) return true;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 32 || std::strchr("\\/:*?\"<>|", c)) return false;
    }
    return name[length - 1] != '.' && name[length - 1] != ' ';
}
