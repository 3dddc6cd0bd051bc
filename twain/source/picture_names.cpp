/*
 * Decides whether a file name has the form of the source's pictures by matching the prefix,
 * counting the digits after it and requiring the extension to be all that is left.
 */
#include "twain/source/picture_names.h"

#include <cctype>
#include <cstring>

namespace {

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    // A text shorter than the prefix fails at its terminating zero, so nothing is read beyond it.
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

}  // namespace

bool IsPictureFileName(const char* name) {
    if (!name || !StartsWithIgnoringCase(name, "itwn")) return false;
    const char* digits = name + 4;
    size_t count = 0;
    while (digits[count] >= '0' && digits[count] <= '9') ++count;
    if (count < 3) return false;
    const char* rest = digits + count;
    // "iTwn001.bmp" leaves exactly ".bmp" and passes; "iTwn001.bmpx" leaves five characters and is
    // refused.
    return std::strlen(rest) == 4 && StartsWithIgnoringCase(rest, ".bmp");
}
