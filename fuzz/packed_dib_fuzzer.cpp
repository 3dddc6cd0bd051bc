// The transfer picture as the source reads it: a BMP file or bare DIB into one packed
// block, then handed over in strips as a memory transfer does. The block is exactly as
// large as the reader asked for, so every read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/bmp_reader.h"
#include "imaging/dib_strips.h"

namespace {

class ExactAllocator : public imaging::DibAllocator {
public:
    uint8_t* Allocate(size_t bytes) override {
        block.assign(bytes, 0);
        block.shrink_to_fit();
        return block.data();
    }
    std::vector<uint8_t> block;
};

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        imaging::MemoryInput input(data, size);
        imaging::DibLayout layout;
        if (imaging::ReadDibLayout(input, layout) == imaging::DibReadResult::Ok) {
            Require(layout.ColorCount <= 256);
            Require(layout.PixelPosition + layout.Header.SizeImage <= size);
        }
    }

    imaging::MemoryInput input(data, size);
    ExactAllocator allocator;
    size_t blockSize = 0;
    if (imaging::ReadPackedDib(input, allocator, &blockSize) != imaging::DibReadResult::Ok) return 0;
    Require(blockSize == allocator.block.size());

    // What the memory transfer takes from the block's own header.
    uint8_t headerBytes[imaging::kInfoHeaderSize];
    std::memcpy(headerBytes, allocator.block.data(), sizeof headerBytes);
    const imaging::DibHeader header = imaging::ParseInfoHeader(headerBytes);
    Require(header.Size == imaging::kInfoHeaderSize && header.Width > 0 && header.Height > 0);
    Require(header.ClrUsed <= 256);
    const uint64_t stride = imaging::DibStride(header.BitCount, header.Width);
    const size_t prefix = imaging::kInfoHeaderSize + 4 * static_cast<size_t>(header.ClrUsed);
    Require(stride != 0 && header.SizeImage == stride * static_cast<uint64_t>(header.Height));
    Require(prefix + header.SizeImage == blockSize);

    imaging::StripCursor cursor;
    cursor.Pixels = allocator.block.data() + prefix;
    cursor.Stride = static_cast<size_t>(stride);
    cursor.Height = static_cast<uint32_t>(header.Height);
    cursor.BitCount = header.BitCount;

    // A host buffer of a size picked from the input: below one row, a few rows, or odd.
    const size_t pick = size % 4;
    size_t length = pick == 0 ? cursor.Stride - 1 : pick == 1 ? cursor.Stride * 3 + 1 : 65535;
    if (length > 1u << 20) length = 1u << 20;
    std::vector<uint8_t> buffer(length ? length : 1);
    uint64_t delivered = 0;
    bool last = false;
    for (int blocks = 0; blocks < 100000 && !last; ++blocks) {
        imaging::Strip strip;
        if (!imaging::CopyStripRows(cursor, buffer.data(), length, strip)) break;
        Require(strip.BytesWritten <= length && strip.BytesWritten == strip.Rows * cursor.Stride);
        if (strip.Rows == 0) break;
        delivered += strip.Rows;
        last = strip.Last;
    }
    Require(!last || delivered == cursor.Height);
    return 0;
}
