/*
 * Turns a BMP file or bare DIB into one packed block, whatever ByteInput supplies the bytes.
 * ReadPackedDib first has ReadDibLayout check and normalise the headers and colour table, which
 * leaves the input standing at the first pixel row. Only then does it ask the allocator for memory
 * and read the pixels. The order matters: sizes are computed from header fields that
 * IsSupportedDib has already bounded, and the pixel read relies on the position left behind.
 */
#include "imaging/bmp_reader.h"

#include <climits>
#include <cstring>

#include "imaging/little_endian.h"

namespace imaging {

namespace {

constexpr uint32_t kMaxColors = 256;

// Also gives 0 for bit counts the reader does not support; IsSupportedDib refuses those
// afterwards.
uint32_t ColorsForBitCount(uint16_t bitCount) {
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// A short read counts as failure. Asking for 0 bytes succeeds, which pictures without a colour
// table rely on.
bool ReadExactly(ByteInput& input, void* destination, size_t bytes) {
    return input.Read(destination, bytes) == bytes;
}

// Reads the information header, turning a 12-byte core header into a 40-byte one.
bool ReadInfoHeader(ByteInput& input, DibHeader& header, bool& core) {
    uint8_t bytes[kInfoHeaderSize] = {};
    // The first four bytes give the header's own size, which decides how many more to read and how
    // to lay them out.
    if (!ReadExactly(input, bytes, 4)) return false;
    const uint32_t size = Le32(bytes);
    if (size == kCoreHeaderSize) {
        if (!ReadExactly(input, bytes + 4, kCoreHeaderSize - 4)) return false;
        core = true;
        // Resetting everything leaves compression, image size and colour counts at 0, since a core
        // header has no such fields.
        header = DibHeader{};
        header.Size = kInfoHeaderSize;
        // Core dimensions are unsigned 16-bit values, so they widen to 0 to 65535 and never turn
        // negative.
        header.Width = Le16(bytes + 4);
        header.Height = Le16(bytes + 6);
        header.Planes = Le16(bytes + 8);
        header.BitCount = Le16(bytes + 10);
        return true;
    }
    // Longer information headers are refused too, not cut down to their first 40 bytes.
    if (size != kInfoHeaderSize) return false;
    if (!ReadExactly(input, bytes + 4, kInfoHeaderSize - 4)) return false;
    core = false;
    header = ParseInfoHeader(bytes);
    return true;
}

}  // namespace

// Bytes 6 to 9 are reserved and skipped. ReadDibLayout uses only Type and OffBits; the claimed
// file size plays no part in its checks.
BmpFileHeader ParseFileHeader(const uint8_t (&bytes)[kFileHeaderSize]) {
    BmpFileHeader header;
    header.Type = Le16(bytes);
    header.Size = Le32(bytes + 2);
    header.OffBits = Le32(bytes + 10);
    return header;
}

DibHeader ParseInfoHeader(const uint8_t (&bytes)[kInfoHeaderSize]) {
    DibHeader h;
    h.Size = Le32(bytes);
    h.Width = static_cast<int32_t>(Le32(bytes + 4));
    h.Height = static_cast<int32_t>(Le32(bytes + 8));
    h.Planes = Le16(bytes + 12);
    h.BitCount = Le16(bytes + 14);
    h.Compression = Le32(bytes + 16);
    h.SizeImage = Le32(bytes + 20);
    h.XPelsPerMeter = static_cast<int32_t>(Le32(bytes + 24));
    h.YPelsPerMeter = static_cast<int32_t>(Le32(bytes + 28));
    h.ClrUsed = Le32(bytes + 32);
    h.ClrImportant = Le32(bytes + 36);
    return h;
}

// The inverse of ParseInfoHeader: the offsets in the two must stay in step.
void StoreInfoHeader(const DibHeader& h, uint8_t (&bytes)[kInfoHeaderSize]) {
    PutLe32(bytes, h.Size);
    PutLe32(bytes + 4, static_cast<uint32_t>(h.Width));
    PutLe32(bytes + 8, static_cast<uint32_t>(h.Height));
    PutLe16(bytes + 12, h.Planes);
    PutLe16(bytes + 14, h.BitCount);
    PutLe32(bytes + 16, h.Compression);
    PutLe32(bytes + 20, h.SizeImage);
    PutLe32(bytes + 24, static_cast<uint32_t>(h.XPelsPerMeter));
    PutLe32(bytes + 28, static_cast<uint32_t>(h.YPelsPerMeter));
    PutLe32(bytes + 32, h.ClrUsed);
    PutLe32(bytes + 36, h.ClrImportant);
}

// ClrUsed is returned as the file gives it, however large, so the result must pass IsSupportedDib
// before it sizes a read.
uint32_t DibColorCount(const DibHeader& header, bool coreHeader) {
    if (!coreHeader && header.ClrUsed != 0) return header.ClrUsed;
    return ColorsForBitCount(header.BitCount);
}

uint64_t DibStride(uint16_t bitCount, int32_t width) {
    if (width <= 0 || bitCount == 0) return 0;
    // Rounds the row's bits up to whole 32-bit words: 24 bits at width 5 is 120 bits, which takes
    // 4 words, or 16 bytes.
    return (static_cast<uint64_t>(bitCount) * static_cast<uint64_t>(width) + 31) / 32 * 4;
}

bool IsSupportedDib(const DibHeader& h, uint32_t colorCount) {
    switch (h.BitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    if (h.Width <= 0 || h.Height <= 0 || h.Planes != 1 || h.Compression != 0) return false;
    if (colorCount > kMaxColors) return false;
    // A palette may not hold more entries than an index can reach: 4 bits allow 16, so 17 is
    // refused.
    if (h.BitCount <= 8 && colorCount > (1u << h.BitCount)) return false;
    // Cannot wrap: at 32 bits and the largest width and height the product is 4 x (2^31 - 1)^2,
    // just under 2^64.
    const uint64_t pixels = DibStride(h.BitCount, h.Width) * static_cast<uint64_t>(h.Height);
    return pixels != 0 && pixels <= kMaxDibPixelBytes;
}

// A failed open leaves file_ null; reads then give 0 bytes and seeks fail.
FileInput::FileInput(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}

FileInput::~FileInput() {
    if (file_) std::fclose(file_);
}

size_t FileInput::Read(void* destination, size_t bytes) {
    return file_ ? std::fread(destination, 1, bytes, file_) : 0;
}

bool FileInput::SeekTo(uint64_t position) {
    // fseek takes a long, so a larger position would change value in the cast.
    if (!file_ || position > static_cast<uint64_t>(LONG_MAX)) return false;
    return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
}

// Finds the size by seeking to the end, then puts the position back, because ReadDibLayout calls
// this when already standing at the pixels. Failure gives 0, which makes its length check refuse
// the picture.
uint64_t FileInput::Size() {
    if (!file_) return 0;
    const long at = std::ftell(file_);
    if (at < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file_);
    std::fseek(file_, at, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

uint64_t FileInput::Position() {
    if (!file_) return 0;
    const long at = std::ftell(file_);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

size_t MemoryInput::Read(void* destination, size_t bytes) {
    // position_ never exceeds size_, so the subtraction cannot wrap.
    const size_t n = bytes < size_ - position_ ? bytes : size_ - position_;
    if (n) std::memcpy(destination, data_ + position_, n);
    position_ += n;
    return n;
}

bool MemoryInput::SeekTo(uint64_t position) {
    // Like a file, a position past the end is allowed; reads there give nothing.
    position_ = position > size_ ? size_ : static_cast<size_t>(position);
    return true;
}

DibReadResult ReadDibLayout(ByteInput& input, DibLayout& layout) {
    // The picture need not begin at position 0; the rewind and the pixel offset are both counted
    // from here.
    const uint64_t start = input.Position();
    uint8_t fileBytes[kFileHeaderSize];
    if (!ReadExactly(input, fileBytes, sizeof fileBytes)) return DibReadResult::NotAPicture;
    const BmpFileHeader file = ParseFileHeader(fileBytes);
    const bool hasFileHeader = file.Type == kBmpMagic;
    const uint32_t pixelOffset = hasFileHeader ? file.OffBits : 0;
    // Without the magic the 14 bytes just read belong to the DIB itself, so go back and read them
    // as its header.
    if (!hasFileHeader && !input.SeekTo(start)) return DibReadResult::NotAPicture;

    DibHeader& header = layout.Header;
    bool core = false;
    if (!ReadInfoHeader(input, header, core)) return DibReadResult::NotAPicture;
    const uint32_t colors = DibColorCount(header, core);
    if (!IsSupportedDib(header, colors)) return DibReadResult::NotAPicture;

    // A header may leave the image size 0; one that claims less than the rows need lies.
    const uint64_t pixelBytes = DibStride(header.BitCount, header.Width) * static_cast<uint64_t>(header.Height);
    if (header.SizeImage != 0 && header.SizeImage < pixelBytes) return DibReadResult::NotAPicture;
    // Fits 32 bits because IsSupportedDib capped it at kMaxDibPixelBytes. A larger claim in the
    // file is replaced by the exact size as well.
    header.SizeImage = static_cast<uint32_t>(pixelBytes);
    if (core) header.ClrImportant = colors;
    header.ClrUsed = colors;
    layout.ColorCount = colors;

    const size_t entryBytes = core ? 3 : 4;
    uint8_t raw[kMaxColors * 4];
    // raw has room for 256 entries of 4 bytes, and IsSupportedDib has already held colors to 256.
    if (!ReadExactly(input, raw, colors * entryBytes)) return DibReadResult::NotAPicture;
    for (uint32_t i = 0; i < colors; ++i) {
        // Core entries are 3 bytes and get widened to 4: entry 2 moves from raw bytes 6 to 8 into
        // Colors bytes 8 to 10.
        std::memcpy(layout.Colors + 4 * i, raw + entryBytes * i, 3);
        layout.Colors[4 * i + 3] = core ? 0 : raw[entryBytes * i + 3];
    }
    // Offset 0, as for a bare DIB, means the pixels follow the colour table directly.
    if (pixelOffset != 0 && !input.SeekTo(start + pixelOffset)) return DibReadResult::NotAPicture;
    layout.PixelPosition = input.Position();
    // A truncated file or a header lying about its dimensions is refused before a
    // block of the claimed size is asked for.
    if (layout.PixelPosition + pixelBytes > input.Size()) return DibReadResult::NotAPicture;
    return DibReadResult::Ok;
}

DibReadResult ReadPackedDib(ByteInput& input, DibAllocator& allocator, size_t* blockSize) {
    // Cleared first, so a caller sees 0 after any failure.
    if (blockSize) *blockSize = 0;
    DibLayout layout;
    const DibReadResult read = ReadDibLayout(input, layout);
    if (read != DibReadResult::Ok) return read;

    const size_t pixelBytes = layout.Header.SizeImage;
    // For a 4-bit picture with 16 colours this is 40 + 64 = 104 bytes.
    const size_t prefix = kInfoHeaderSize + 4 * layout.ColorCount;
    const size_t total = prefix + pixelBytes;
    // The block stays with the allocator: if the pixel read below fails, nothing here releases it.
    uint8_t* block = allocator.Allocate(total);
    if (!block) return DibReadResult::NoMemory;
    uint8_t headerBytes[kInfoHeaderSize];
    StoreInfoHeader(layout.Header, headerBytes);
    std::memcpy(block, headerBytes, sizeof headerBytes);
    std::memcpy(block + kInfoHeaderSize, layout.Colors, 4 * layout.ColorCount);

    // One read for all the pixels: every read is a call into the system, and a picture of the
    // largest size in small pieces spent more time calling than copying.
    if (!ReadExactly(input, block + prefix, pixelBytes)) return DibReadResult::NotAPicture;
    if (blockSize) *blockSize = total;
    return DibReadResult::Ok;
}

}  // namespace imaging
