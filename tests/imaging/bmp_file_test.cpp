/*
 * Writes pictures through the 24-bit BMP writer into a temporary folder, reads the files back as
 * raw bytes and compares header fields at fixed offsets and the rows behind them. The fixture
 * makes a folder before a test and removes it afterwards, so tests just ask it for paths. Failure
 * cases expect a false result, and the one for unusable sizes also that no file is left.
 */
#include "imaging/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Built byte by byte, so the host's byte order does not matter. The top byte is cast first because
// it would otherwise be promoted to int, where 0x80 or more shifted by 24 reaches the sign bit.
// There is no bounds check: at + 3 must lie inside b.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class BmpFileTest : public ::testing::Test {
protected:
    // One folder a test: the tests run side by side, each in a process of its own.
    fs::path dir_ = fs::temp_directory_path() /
                    (std::string("bmp_file_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }
};

std::vector<uint8_t> PatternRows(int32_t width, int32_t height) {
    std::vector<uint8_t> rows(imaging::Rgb24ImageBytes(width, height));
    // The factor 7 is odd, so the values repeat only after 256 bytes and a smaller shift of the
    // rows shows up in a comparison.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + 3);
    return rows;
}

TEST_F(BmpFileTest, WritesHeadersAndRowsOfA640x480Picture) {
    auto rows = PatternRows(640, 480);
    const std::string path = PathOf("still.bmp");
    ASSERT_TRUE(imaging::WriteBmpFile(path, 640, 480, rows.data(), rows.size()));

    auto file = ReadAll(path);
    // 640 * 3 = 1920 bytes a row, already a multiple of four, times 480 rows is 921600, plus 54
    // header bytes. Stopping here on a wrong size keeps the offsets below in range.
    ASSERT_EQ(file.size(), 921654u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), 921654u);   // file size
    EXPECT_EQ(Le32(file, 10), 54u);      // offset of the pixels
    EXPECT_EQ(Le32(file, 14), 40u);      // information header size
    EXPECT_EQ(Le32(file, 18), 640u);
    EXPECT_EQ(Le32(file, 22), 480u);     // positive: bottom-up rows
    EXPECT_EQ(Le16(file, 26), 1u);
    EXPECT_EQ(Le16(file, 28), 24u);
    EXPECT_EQ(Le32(file, 30), 0u);       // uncompressed
    EXPECT_EQ(Le32(file, 34), 921600u);
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), file.begin() + 54));
}

TEST_F(BmpFileTest, PadsOddWidthRowsToFourBytes) {
    struct Case { int32_t width; size_t rowBytes; };
    // Width 641 has 1923 pixel bytes and rounds up to 1924; width 75 goes from 225 to 228.
    for (Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{641, 1924}, Case{75, 228}}) {
        EXPECT_EQ(imaging::Rgb24RowBytes(c.width), c.rowBytes) << "width " << c.width;
        auto rows = PatternRows(c.width, 3);
        const std::string path = PathOf("odd.bmp");
        ASSERT_TRUE(imaging::WriteBmpFile(path, c.width, 3, rows.data(), rows.size()));
        EXPECT_EQ(ReadAll(path).size(), 54 + 3 * c.rowBytes) << "width " << c.width;
    }
}

TEST_F(BmpFileTest, RefusesUnusableSizesAndShortRowsWithoutLeavingAFile) {
    std::vector<uint8_t> rows(64 * 64 * 3, 0x55);
    struct Case { int32_t width, height; size_t rowsSize; };
    // 40000 x 40000 needs 4.8 billion bytes, more than a 32-bit size field holds. 64 x 64 needs
    // exactly 12288 bytes, so one byte less must be refused.
    const Case cases[] = {
        {0, 10, rows.size()},          {10, 0, rows.size()},       {-640, 480, rows.size()},
        {640, -480, rows.size()},      {0x7FFFFFFF, 1, rows.size()}, {40000, 40000, rows.size()},
        {64, 64, 64 * 64 * 3 - 1},     {64, 64, 0},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf("refused.bmp");
        EXPECT_FALSE(imaging::WriteBmpFile(path, c.width, c.height, rows.data(), c.rowsSize))
            << c.width << "x" << c.height << " with " << c.rowsSize << " bytes";
        EXPECT_FALSE(fs::exists(path));
    }
    // 16 bytes is just what 2 x 2 needs, two rows of 8, so the null pointer is the one reason to
    // refuse.
    EXPECT_FALSE(imaging::WriteBmpFile(PathOf("null.bmp"), 2, 2, nullptr, 16));
}

TEST_F(BmpFileTest, ReportsAFileThatCannotBeCreated) {
    auto rows = PatternRows(4, 4);
    EXPECT_FALSE(imaging::WriteBmpFile((dir_ / "missing" / "x.bmp").string(), 4, 4, rows.data(), rows.size()));
}

}  // namespace
