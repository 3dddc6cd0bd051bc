// Reading BMP and bare DIB files into a packed DIB, including broken and lying files.
#include "imaging/bmp_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using imaging::DibReadResult;

// Fields outside a deliberately short file are left alone.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) return;
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) return;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// A hand-made BMP: optional file header, 40- or 12-byte header, colour table, pixels.
struct BmpShape {
    int32_t Width = 4;
    int32_t Height = 3;
    uint16_t BitCount = 24;
    bool FileHeader = true;
    bool Core = false;
    // Zero stands for the full table of the bit depth, 256 entries at 8 bits.
    uint32_t ClrUsed = 0;
    // Zero leaves the size out, and the reader must then work it out from stride and height.
    uint32_t SizeImage = 0;
    uint32_t ColorsWritten = 0;  // entries in the file's colour table
    uint32_t Gap = 0;            // bytes between the colour table and the pixels
};

// Rounds a row up to whole 32-bit units: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
// units, 16 bytes.
uint32_t StrideOf(uint16_t bits, int32_t width) { return (bits * width + 31) / 32 * 4; }

// The pad bytes get the pattern too, so a memcmp over the pixels also covers the padding. Width
// and height must be positive here; the broken sizes are patched into finished files instead.
std::vector<uint8_t> Pixels(const BmpShape& s) {
    std::vector<uint8_t> p(StrideOf(s.BitCount, s.Width) * s.Height);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 13 + 5);
    return p;
}

std::vector<uint8_t> MakeBmp(const BmpShape& s) {
    const size_t headerSize = s.Core ? 12 : 40;
    // A core colour is blue, green, red; the 40-byte header's entries carry a fourth, reserved
    // byte.
    const size_t entry = s.Core ? 3 : 4;
    const size_t fileHeader = s.FileHeader ? 14 : 0;
    const size_t offBits = fileHeader + headerSize + entry * s.ColorsWritten + s.Gap;
    const auto pixels = Pixels(s);
    // Filled with 0xEE, so bytes that nothing below sets, such as the gap, stand out if the reader
    // copies them.
    std::vector<uint8_t> b(offBits + pixels.size(), 0xEE);
    if (s.FileHeader) {
        b[0] = 'B';
        b[1] = 'M';
        Put32(b, 2, static_cast<uint32_t>(b.size()));
        Put32(b, 6, 0);
        // Counted from the start of the file, so it includes the 14 bytes of the file header.
        Put32(b, 10, static_cast<uint32_t>(offBits));
    }
    const size_t h = fileHeader;
    if (s.Core) {
        Put32(b, h, 12);
        Put16(b, h + 4, static_cast<uint16_t>(s.Width));
        Put16(b, h + 6, static_cast<uint16_t>(s.Height));
        Put16(b, h + 8, 1);
        Put16(b, h + 10, s.BitCount);
    } else {
        // Clears the header first: compression and the other fields not set below must be zero,
        // not the 0xEE fill.
        std::fill(b.begin() + h, b.begin() + h + 40, 0);
        Put32(b, h, 40);
        Put32(b, h + 4, static_cast<uint32_t>(s.Width));
        Put32(b, h + 8, static_cast<uint32_t>(s.Height));
        Put16(b, h + 12, 1);
        Put16(b, h + 14, s.BitCount);
        Put32(b, h + 20, s.SizeImage);
        Put32(b, h + 32, s.ClrUsed);
    }
    for (uint32_t i = 0; i < s.ColorsWritten; ++i) {
        // The three channels follow different formulas, so a swapped channel or a shifted entry
        // shows: entry 200 is blue 200, green 55, red 100.
        uint8_t* e = &b[h + headerSize + entry * i];
        e[0] = static_cast<uint8_t>(i);        // blue
        e[1] = static_cast<uint8_t>(255 - i);  // green
        e[2] = static_cast<uint8_t>(i / 2);    // red
        if (!s.Core) e[3] = 0;
    }
    std::copy(pixels.begin(), pixels.end(), b.begin() + offBits);
    return b;
}

// Hands out one block and remembers the size asked for. The block belongs to the allocator, so the
// pointer holds until the next Allocate or the allocator's end, and tests look at the result
// through block.
class VectorAllocator : public imaging::DibAllocator {
public:
    explicit VectorAllocator(size_t limit = SIZE_MAX) : limit_(limit) {}
    uint8_t* Allocate(size_t bytes) override {
        // Noted before the limit is checked, so a refused request counts as well.
        requested = bytes;
        if (bytes > limit_) return nullptr;
        block.assign(bytes, 0);
        return block.data();
    }
    std::vector<uint8_t> block;
    size_t requested = 0;

private:
    size_t limit_;
};

DibReadResult Read(const std::vector<uint8_t>& file, VectorAllocator& alloc, size_t* size = nullptr) {
    imaging::MemoryInput input(file.data(), file.size());
    size_t ignored = 0;
    // The reader gets a valid place for the size even when the test does not want it.
    return imaging::ReadPackedDib(input, alloc, size ? size : &ignored);
}

TEST(BmpReader, ReadsA24BitFileIntoHeaderAndRowsWithSizesFilledIn) {
    BmpShape shape;
    shape.Width = 5;  // stride 16: one pad byte per row
    const auto file = MakeBmp(shape);
    VectorAllocator alloc;
    size_t size = 0;
    ASSERT_EQ(Read(file, alloc, &size), DibReadResult::Ok);
    const auto pixels = Pixels(shape);
    // No colour table at 24 bits: 40 header bytes and three rows of 16 make 88.
    ASSERT_EQ(size, 40 + pixels.size());
    ASSERT_EQ(alloc.block.size(), size);
    const uint8_t* b = alloc.block.data();
    EXPECT_EQ(Get32(b), 40u);
    EXPECT_EQ(Get32(b + 4), 5u);
    EXPECT_EQ(Get32(b + 8), 3u);
    EXPECT_EQ(Get32(b + 20), pixels.size()) << "SizeImage computed from the rows";
    EXPECT_EQ(Get32(b + 32), 0u) << "ClrUsed of a 24-bit picture";
    EXPECT_EQ(0, std::memcmp(b + 40, pixels.data(), pixels.size()));
}

TEST(BmpReader, ReadsABareDibWithoutFileHeader) {
    BmpShape shape;
    shape.FileHeader = false;
    VectorAllocator alloc;
    // With no file header there is no pixel offset to follow, so the pixels must be found right
    // behind the information header.
    ASSERT_EQ(Read(MakeBmp(shape), alloc), DibReadResult::Ok);
    const auto pixels = Pixels(shape);
    EXPECT_EQ(0, std::memcmp(alloc.block.data() + 40, pixels.data(), pixels.size()));
}

TEST(BmpReader, FollowsThePixelOffsetOfTheFileHeader) {
    BmpShape shape;
    shape.Gap = 10;  // filled with 0xEE, which must not reach the pixels
    VectorAllocator alloc;
    ASSERT_EQ(Read(MakeBmp(shape), alloc), DibReadResult::Ok);
    const auto pixels = Pixels(shape);
    // The gap is dropped on the way: the pixels start at 14 + 40 + 10 = 64 in the file and at 40
    // in the packed DIB.
    EXPECT_EQ(0, std::memcmp(alloc.block.data() + 40, pixels.data(), pixels.size()));
}

TEST(BmpReader, WidensTheThreeByteColoursOfACoreHeaderFile) {
    BmpShape shape;
    shape.Core = true;
    shape.BitCount = 8;
    shape.ColorsWritten = 256;
    VectorAllocator alloc;
    ASSERT_EQ(Read(MakeBmp(shape), alloc), DibReadResult::Ok);
    const uint8_t* b = alloc.block.data();
    EXPECT_EQ(Get32(b), 40u) << "a core header becomes a 40-byte one";
    EXPECT_EQ(Get32(b + 4), 4u);
    EXPECT_EQ(Get32(b + 8), 3u);
    EXPECT_EQ(b[14], 8);
    EXPECT_EQ(Get32(b + 16), 0u);
    EXPECT_EQ(Get32(b + 32), 256u) << "ClrUsed";
    EXPECT_EQ(Get32(b + 36), 256u) << "ClrImportant";
    for (uint32_t i : {0u, 1u, 77u, 255u}) {
        const uint8_t* e = b + 40 + 4 * i;
        EXPECT_EQ(e[0], static_cast<uint8_t>(i));
        EXPECT_EQ(e[1], static_cast<uint8_t>(255 - i));
        EXPECT_EQ(e[2], static_cast<uint8_t>(i / 2));
        EXPECT_EQ(e[3], 0);
    }
    const auto pixels = Pixels(shape);
    // The table grows from 256 * 3 = 768 to 1024 bytes, which moves the pixels to 1064. With three
    // rows of 4 bytes the block has 1076.
    ASSERT_EQ(alloc.block.size(), 40 + 1024 + pixels.size());
    EXPECT_EQ(0, std::memcmp(b + 40 + 1024, pixels.data(), pixels.size()));
}

TEST(BmpReader, AnEightBitFileWithoutClrUsedHas256Colours) {
    BmpShape shape;
    shape.BitCount = 8;
    shape.ColorsWritten = 256;
    VectorAllocator alloc;
    ASSERT_EQ(Read(MakeBmp(shape), alloc), DibReadResult::Ok);
    EXPECT_EQ(Get32(alloc.block.data() + 32), 256u);
    // The green byte of entry 200: 255 - 200 = 55.
    EXPECT_EQ(alloc.block[40 + 4 * 200 + 1], 55);
}

TEST(BmpReader, ReadsFromAFile) {
    BmpShape shape;
    const auto bytes = MakeBmp(shape);
    const std::string path = testing::TempDir() + "bmp_reader_test_file.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing flushes the buffered bytes, so the reader opens a complete file.
    std::fclose(f);
    {
        imaging::FileInput input(path);
        ASSERT_TRUE(input.IsOpen());
        VectorAllocator alloc;
        size_t size = 0;
        EXPECT_EQ(imaging::ReadPackedDib(input, alloc, &size), DibReadResult::Ok);
        EXPECT_EQ(size, 40 + Pixels(shape).size());
    }  // closed here: an open file cannot be removed on Windows
    std::remove(path.c_str());
    EXPECT_FALSE(imaging::FileInput(path).IsOpen());
}

TEST(BmpReader, BlockThatCannotBeHadIsNoMemory) {
    // The default picture needs 40 + 3 * 12 = 76 bytes, so a limit of 16 makes the allocation fail
    // on a file that is otherwise good.
    VectorAllocator alloc(16);
    EXPECT_EQ(Read(MakeBmp(BmpShape{}), alloc), DibReadResult::NoMemory);
}

// Broken, lying and unsupported files: each is refused, nothing is allocated past
// what the file can fill, and nothing is read out of bounds (the sanitizers watch).
struct BadFile {
    const char* Name;
    std::vector<uint8_t> Bytes;
};

// Most cases start from a good 4 x 3 file of 90 bytes and put one defect into it, so a wrong
// result points at its check. Offsets count from the start of the file, 14 more than in the
// information header: width 18, height 22, planes 26, bit count 28, compression 30, image size 34,
// colours used 46.
std::vector<BadFile> BadFiles() {
    std::vector<BadFile> cases;
    const auto good = MakeBmp(BmpShape{});
    auto with = [&](const char* name, auto change) {
        // Each case changes its own copy, so defects do not add up.
        auto b = good;
        change(b);
        cases.push_back({name, b});
    };
    cases.push_back({"empty", {}});
    cases.push_back({"text", std::vector<uint8_t>(std::begin("not a picture at all, just words"),
                                                  std::end("not a picture at all, just words"))});
    with("pixels truncated", [](auto& b) { b.resize(b.size() - 1); });
    // Leaves 16 of the 40 bytes of the information header.
    with("info header truncated", [](auto& b) { b.resize(30); });
    with("file header only", [](auto& b) { b.resize(14); });
    with("unknown header size", [](auto& b) { Put32(b, 14, 64); });
    with("zero width", [](auto& b) { Put32(b, 18, 0); });
    with("negative width", [](auto& b) { Put32(b, 18, static_cast<uint32_t>(-4)); });
    // Would take 30000 * 12 = 360000 bytes of rows where the file has 36.
    with("height lies far beyond the file", [](auto& b) { Put32(b, 22, 30000); });
    with("top-down rows", [](auto& b) { Put32(b, 22, static_cast<uint32_t>(-3)); });
    // The rows would come to about 1.4e19 bytes, past a signed 64-bit number, so a careless
    // product could wrap to something small.
    with("huge dimensions", [](auto& b) { Put32(b, 18, 0x7FFFFFFF); Put32(b, 22, 0x7FFFFFFF); });
    // The three rows need 36 bytes.
    with("image size smaller than the rows", [](auto& b) { Put32(b, 34, 8); });
    with("compressed", [](auto& b) { Put32(b, 30, 1); });
    with("odd bit count", [](auto& b) { Put16(b, 28, 7); });
    with("two planes", [](auto& b) { Put16(b, 26, 2); });
    with("too many colours", [](auto& b) { Put32(b, 46, 300); });
    with("pixel offset past the end", [](auto& b) { Put32(b, 10, 0x10000); });
    {
        BmpShape eight;
        eight.BitCount = 8;
        eight.ColorsWritten = 256;
        auto b = MakeBmp(eight);
        // Cuts the table after 25 of its 256 entries, with no pixels left.
        b.resize(14 + 40 + 100);
        cases.push_back({"colour table truncated", b});
        auto c = MakeBmp(eight);
        // One more than the 256 values an 8-bit pixel can take.
        Put32(c, 46, 257);
        cases.push_back({"more colours than 8 bits index", c});
    }
    {
        BmpShape core;
        core.Core = true;
        core.BitCount = 8;
        core.ColorsWritten = 256;
        auto b = MakeBmp(core);
        // Leaves 100 of the 256 three-byte colours.
        b.resize(14 + 12 + 3 * 100);
        cases.push_back({"core colour table truncated", b});
    }
    return cases;
}

TEST(BmpReader, RefusesBrokenLyingAndUnsupportedFiles) {
    for (const auto& bad : BadFiles()) {
        SCOPED_TRACE(bad.Name);
        VectorAllocator alloc;
        EXPECT_EQ(Read(bad.Bytes, alloc), DibReadResult::NotAPicture);
        // The bound is a header, the largest table of 256 * 4 bytes and the file's own length. For
        // the height of 30000 that is 40 + 1024 + 90 = 1154, so the reader has to compare the
        // claimed rows with the file before it allocates.
        EXPECT_LE(alloc.requested, 40 + 1024 + bad.Bytes.size()) << "asked for more than the file can fill";
    }
}

TEST(BmpReader, HeaderHelpers) {
    imaging::DibHeader h;
    h.BitCount = 8;
    EXPECT_EQ(imaging::DibColorCount(h, false), 256u);
    h.ClrUsed = 17;
    EXPECT_EQ(imaging::DibColorCount(h, false), 17u);
    EXPECT_EQ(imaging::DibColorCount(h, true), 256u) << "a core header counts by bits";
    h.BitCount = 24;
    h.ClrUsed = 0;
    EXPECT_EQ(imaging::DibColorCount(h, false), 0u);
    EXPECT_EQ(imaging::DibStride(24, 640), 1920u);
    EXPECT_EQ(imaging::DibStride(24, 641), 1924u);
    // 33 pixels of one bit need a second 32-bit unit, hence 8 bytes.
    EXPECT_EQ(imaging::DibStride(1, 33), 8u);
    EXPECT_EQ(imaging::DibStride(24, 0), 0u);

    uint8_t bytes[imaging::kInfoHeaderSize];
    imaging::DibHeader in;
    in.Size = 40;
    // A negative width must come back negative after passing through unsigned bytes.
    in.Width = -7;
    in.Height = 123456;
    in.BitCount = 24;
    // The top bit is set, so a byte that is sign-extended on the way back changes the value.
    in.ClrImportant = 0xA1B2C3D4;
    imaging::StoreInfoHeader(in, bytes);
    const imaging::DibHeader out = imaging::ParseInfoHeader(bytes);
    EXPECT_EQ(out.Width, -7);
    EXPECT_EQ(out.Height, 123456);
    EXPECT_EQ(out.ClrImportant, 0xA1B2C3D4u);
}

}  // namespace
