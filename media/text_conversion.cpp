/*
 * Converts between wide and code-page text, cutting what does not fit at a character boundary. The
 * functions empty buf before they look at the text, so a call that fails later leaves an empty
 * string. AnsiToWide leaves its cut to CopyWide.
 */
#include "media/text_conversion.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The Win32 conversion calls take int lengths; capping keeps a huge size from turning negative.
int ClampToInt(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

bool WideToAnsi(const wchar_t* text, char* buf, size_t size, UINT codePage) {
    if (!buf || size == 0) return false;
    buf[0] = '\0';
    if (!text) return false;
    size_t length = std::wcslen(text);
    if (length == 0) return true;
    int room = ClampToInt(size - 1);
    if (room == 0) return true;
    // Every wide character gives at least one byte, so more than room of them never fits.
    size_t take = length < static_cast<size_t>(room) ? length : static_cast<size_t>(room);
    // Tries shorter and shorter prefixes until the bytes fit. With size 4 and a 1-byte character
    // before two 2-byte ones, room is 3: three characters need 5 bytes and fail, two need 3 and
    // are kept.
    while (take > 0) {
        // Ending here would separate a surrogate pair.
        if (take < length && IsHighSurrogate(text[take - 1])) { --take; continue; }
        int written = WideCharToMultiByte(codePage, 0, text, ClampToInt(take), buf, room,
                                          nullptr, nullptr);
        if (written > 0) {
            buf[written] = '\0';
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        --take;
    }
    buf[0] = '\0';
    return false;
}

bool AnsiToWide(const char* text, wchar_t* buf, size_t count, UINT codePage) {
    if (!buf || count == 0) return false;
    buf[0] = L'\0';
    if (!text) return false;
    int length = ClampToInt(std::strlen(text));
    if (length == 0) return true;
    int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (needed <= 0) return false;
    // Convert whole, then cut: a multi-byte character never splits.
    std::vector<wchar_t> whole(static_cast<size_t>(needed) + 1, L'\0');
    if (MultiByteToWideChar(codePage, 0, text, length, whole.data(), needed) != needed) return false;
    return CopyWide(whole.data(), buf, count);
}

bool CopyWide(const wchar_t* text, wchar_t* buf, size_t count) {
    if (!buf || count == 0) return false;
    buf[0] = L'\0';
    if (!text) return false;
    size_t i = 0;
    for (; i + 1 < count && text[i]; ++i) buf[i] = text[i];
    // A nonzero text[i] means the text was cut. With count 3 and a letter before a surrogate pair,
    // the high half is dropped and the letter stays.
    if (i > 0 && text[i] && IsHighSurrogate(buf[i - 1])) --i;
    buf[i] = L'\0';
    return true;
}
