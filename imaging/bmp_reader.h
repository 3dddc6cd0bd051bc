// Reading BMP files and bare DIB files into a packed DIB: a 40-byte information
// header, the colour table (blue, green, red, 0 entries) and the bottom-up pixel rows.
// Everything read from outside is checked before it is used for a size or an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace imaging {

constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kFileHeaderSize = 14;
constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
// The largest pixel block the reader accepts (far above any camera picture).
constexpr uint64_t kMaxDibPixelBytes = 256u * 1024u * 1024u;

struct BmpFileHeader {
    uint16_t Type = 0;
    uint32_t Size = 0;
    uint32_t OffBits = 0;
};

// The fields of a BITMAPINFOHEADER.
struct DibHeader {
    uint32_t Size = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    uint32_t Compression = 0;
    uint32_t SizeImage = 0;
    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;
    uint32_t ClrUsed = 0;
    uint32_t ClrImportant = 0;
};

BmpFileHeader ParseFileHeader(const uint8_t (&bytes)[kFileHeaderSize]);
// Reads the 40 bytes of an information header (the first 12 of a core header are
// read as such only by ReadPackedDib).
DibHeader ParseInfoHeader(const uint8_t (&bytes)[kInfoHeaderSize]);
void StoreInfoHeader(const DibHeader& header, uint8_t (&bytes)[kInfoHeaderSize]);

// Colour-table entries of a header: by bit count for a core header, otherwise
// ClrUsed when set, otherwise 2, 16 or 256 for 1, 4 or 8 bits per pixel, else 0.
uint32_t DibColorCount(const DibHeader& header, bool coreHeader);

// Bytes of one padded row: ((bits x width + 31) / 32) x 4; 0 when unusable.
uint64_t DibStride(uint16_t bitCount, int32_t width);

// True when the header describes an uncompressed bottom-up picture this reader can
// hand over: positive size, one plane, 1/4/8/16/24/32 bits, at most 256 colours,
// pixel bytes within kMaxDibPixelBytes.
bool IsSupportedDib(const DibHeader& header, uint32_t colorCount);

// Where the bytes come from: a file or memory.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    virtual size_t Read(void* destination, size_t bytes) = 0;
    virtual bool SeekTo(uint64_t position) = 0;
    virtual uint64_t Position() = 0;
    // Bytes in the whole input.
    virtual uint64_t Size() = 0;
};

// Reads a file through stdio.
class FileInput : public ByteInput {
public:
    explicit FileInput(const std::string& path);
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    size_t Read(void* destination, size_t bytes) override;
    bool SeekTo(uint64_t position) override;
    uint64_t Position() override;
    uint64_t Size() override;

private:
    std::FILE* file_ = nullptr;
};

// Reads bytes held in memory.
class MemoryInput : public ByteInput {
public:
    MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(void* destination, size_t bytes) override;
    bool SeekTo(uint64_t position) override;
    uint64_t Position() override { return position_; }
    uint64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Gives the one block the packed DIB is built in (zero-filled), or null.
class DibAllocator {
public:
    virtual ~DibAllocator() = default;
    virtual uint8_t* Allocate(size_t bytes) = 0;
};

enum class DibReadResult {
    Ok,
    NotAPicture,  // unreadable, truncated, lying or unsupported headers or pixels
    NoMemory,     // the block for the pixels could not be had
};

// What the headers of a BMP or DIB file say, checked against each other and the file.
struct DibLayout {
    DibHeader Header;           // as a 40-byte header, SizeImage and ClrUsed filled in
    uint32_t ColorCount = 0;
    uint8_t Colors[256 * 4] = {};  // blue, green, red, 0
    uint64_t PixelPosition = 0;    // where the pixel rows start in the input
};

// Reads and checks the headers and colour table; the input is then at the pixels.
// NotAPicture also when the input is too short for the pixel rows the header claims.
DibReadResult ReadDibLayout(ByteInput& input, DibLayout& layout);

// Reads a BMP file (with its 14-byte header) or a bare DIB (without it) into one
// block: 40-byte header with SizeImage and ClrUsed filled in, colour table widened
// to 4-byte entries, then exactly stride x height pixel bytes. A file whose pixel
// data is shorter than that is refused rather than padded, before the block is had. *blockSize receives the
// block's size.
DibReadResult ReadPackedDib(ByteInput& input, DibAllocator& allocator, size_t* blockSize);

}  // namespace imaging
