/*
 * Checks that text conversion and copying into fixed buffers cut only at whole characters, end
 * with a terminator and stay within the given size. The narrowing cases run from a table;
 * widening, refused arguments and surrogate pairs have their own tests. Buffers are filled with a
 * marker first where a write too far must show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/text_conversion.h"

namespace {

struct NarrowCase {
    const char* name;
    const wchar_t* text;
    UINT codePage;
    size_t size;
    const char* expected;
};

class MediaTextToAnsi : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(MediaTextToAnsi, CutsAtWholeCharactersAndTerminates) {
    const NarrowCase& c = GetParam();
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_TRUE(WideToAnsi(c.text, buf, c.size, c.codePage));
    EXPECT_STREQ(buf, c.expected);
    // A case of size 16 uses the whole array, so there is no marker byte behind it to look at.
    if (c.size < sizeof buf) {
        EXPECT_EQ(buf[c.size], '#') << "written past the buffer";
    }
}

// The size includes the terminator: "Camera" needs 7. In DoubleByteCutOdd, size 4 leaves 3 bytes
// for text, so one two-byte character fits and the third byte goes unused.
INSTANTIATE_TEST_SUITE_P(Cases, MediaTextToAnsi, ::testing::Values(
    NarrowCase{"Fits", L"Camera", 1252, 16, "Camera"},
    NarrowCase{"ExactFit", L"Camera", 1252, 7, "Camera"},
    NarrowCase{"Cut", L"Camera", 1252, 4, "Cam"},
    NarrowCase{"Latin1", L"Cam\u00e9ra", 1252, 16, "Cam\xe9ra"},
    NarrowCase{"Empty", L"", 1252, 4, ""},
    NarrowCase{"OnlyTerminator", L"Camera", 1252, 1, ""},
    // Two bytes a character in Shift-JIS: a cut never leaves half of one.
    NarrowCase{"DoubleByteFits", L"\u30ab\u30e1\u30e9", 932, 7, "\x83\x4a\x83\x81\x83\x89"},
    NarrowCase{"DoubleByteCutEven", L"\u30ab\u30e1\u30e9", 932, 5, "\x83\x4a\x83\x81"},
    NarrowCase{"DoubleByteCutOdd", L"\u30ab\u30e1\u30e9", 932, 4, "\x83\x4a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaText, AnsiToWideCutsAndTerminates) {
    wchar_t buf[8];
    std::fill(buf, buf + 8, L'#');
    EXPECT_TRUE(AnsiToWide("Microphone", buf, 4, 1252));
    EXPECT_EQ(std::wstring(buf), L"Mic");
    // Size 4 holds "Mic" and the terminator at index 3, so index 4 must keep its marker.
    EXPECT_EQ(buf[4], L'#');
    EXPECT_TRUE(AnsiToWide("\x83\x4a\x83\x81", buf, 8, 932));
    EXPECT_EQ(std::wstring(buf), L"\u30ab\u30e1");
}

TEST(MediaText, RefusesMissingTextOrBufferAndLeavesBufferEmpty) {
    char narrow[4] = "abc";
    EXPECT_FALSE(WideToAnsi(nullptr, narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "");
    // With size 0 there is no room even for a terminator, so the call has to fail.
    EXPECT_FALSE(WideToAnsi(L"x", narrow, 0));
    wchar_t wide[4] = L"abc";
    EXPECT_FALSE(AnsiToWide(nullptr, wide, 4));
    EXPECT_EQ(wide[0], L'\0');
}

TEST(MediaText, CopyWideNeverSplitsASurrogatePair) {
    wchar_t buf[4];
    // "a" then U+1F4F7 (two wide characters) then "b": room for three characters.
    EXPECT_TRUE(CopyWide(L"a\xD83D\xDCF7" L"b", buf, 3));
    // The terminator takes one of the three places. The two left could hold "a" and half of the
    // pair, so the pair is dropped whole.
    EXPECT_EQ(std::wstring(buf), L"a");
    EXPECT_TRUE(CopyWide(L"a\xD83D\xDCF7" L"b", buf, 4));
    EXPECT_EQ(std::wstring(buf), L"a\xD83D\xDCF7");
}

}  // namespace
