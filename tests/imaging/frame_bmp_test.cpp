// The BMP file of a still frame: headers as the frame length says, bytes as delivered.
#include "imaging/frame_bmp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FrameBmpTest : public ::testing::Test {
protected:
    // The process number keeps test processes that run side by side apart. Tests within one
    // process share the folder name and rely on TearDown to clear it between them.
    fs::path dir_ = fs::temp_directory_path() / ("frame_bmp_test_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir_); }
    // remove_all deletes a symbolic link itself and not its target, so a link left over by a
    // failed test does no harm to the device.
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }
};

TEST_F(FrameBmpTest, WritesHeadersAndExactlyTheFrameBytes) {
    struct Case { const char* name; int32_t width, height; size_t bytes; };
    // The frame's length decides the file size, even where it disagrees with width and height: 2 x
    // 2 would need 16 bytes, yet 5000 are written and the file has 5054.
    const Case cases[] = {
        {"a full 640x480 frame", 640, 480, 921600},
        {"a short frame keeps its own length", 640, 480, 1000},
        {"an empty frame", 320, 240, 0},
        {"a frame longer than its size", 2, 2, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame(c.bytes);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13 + 5);
        const std::string path = PathOf("frame.bmp");
        // The path is the same in each round, so the 1000-byte frame also has to replace the
        // 921654-byte file before it.
        ASSERT_TRUE(imaging::WriteFrameBmpFile(path.c_str(), c.width, c.height, frame.data(), frame.size()));
        const auto file = ReadAll(path);
        // Stops on a short file, because Le16 and Le32 read without a bounds check.
        ASSERT_EQ(file.size(), c.bytes + 54);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), c.bytes + 54);
        EXPECT_EQ(Le16(file, 6), 0u);
        EXPECT_EQ(Le16(file, 8), 0u);
        EXPECT_EQ(Le32(file, 10), 54u);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), static_cast<uint32_t>(c.width));
        EXPECT_EQ(Le32(file, 22), static_cast<uint32_t>(c.height));
        EXPECT_EQ(Le16(file, 26), 1u);
        EXPECT_EQ(Le16(file, 28), 24u);
        // Compression, image size, resolution and colour counts stay zero, so the image size is
        // not filled in even for a full frame.
        for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(Le32(file, at), 0u) << "offset " << at;
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), file.begin() + 54));
    }
}

TEST_F(FrameBmpTest, ReplacesALongerFileCompletely) {
    const std::string path = PathOf("old.bmp");
    { std::ofstream(path, std::ios::binary) << std::string(100000, 'x'); }
    std::vector<uint8_t> frame(300, 7);
    ASSERT_TRUE(imaging::WriteFrameBmpFile(path.c_str(), 10, 10, frame.data(), frame.size()));
    // 300 + 54. Writing over the old file without truncating it would leave 100000 bytes.
    EXPECT_EQ(fs::file_size(path), 354u);
}

TEST_F(FrameBmpTest, FailsWithoutAFileWhenItCannotBeWritten) {
    std::vector<uint8_t> frame(300, 7);
    EXPECT_FALSE(imaging::WriteFrameBmpFile(PathOf("no-folder/x.bmp").c_str(), 10, 10, frame.data(), frame.size()));
    EXPECT_FALSE(imaging::WriteFrameBmpFile(nullptr, 10, 10, frame.data(), frame.size()));
    // The null frame must be refused before the file is created, as the check below shows.
    EXPECT_FALSE(imaging::WriteFrameBmpFile(PathOf("null.bmp").c_str(), 10, 10, nullptr, 300));
    EXPECT_FALSE(fs::exists(PathOf("null.bmp")));
    // A device that refuses the bytes: the link to it is removed, the device stays.
    const std::string link = PathOf("full.bmp");
    std::error_code ec;
    fs::create_symlink("/dev/full", link, ec);
    // Where links cannot be made, the rest is skipped rather than failed.
    if (ec) GTEST_SKIP() << ec.message();
    std::vector<uint8_t> big(921600, 1);
    EXPECT_FALSE(imaging::WriteFrameBmpFile(link.c_str(), 640, 480, big.data(), big.size()));
    // symlink_status looks at the link itself, while a plain exists would follow it to the device.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
