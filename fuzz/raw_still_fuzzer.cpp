// The camera driver's raw still file, and the BMP files the source and the BMP writer
// make of what it accepts: read back, they must hold exactly the raw picture.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "imaging/bmp_reader.h"
#include "imaging/raw_still.h"

namespace {

class VectorAllocator : public imaging::DibAllocator {
public:
    uint8_t* Allocate(size_t bytes) override {
        block.assign(bytes, 0);
        return block.data();
    }
    std::vector<uint8_t> block;
};

void Require(bool condition) {
    if (!condition) std::abort();
}

// The pixels of a packed DIB read from input; empty when it is refused.
std::vector<uint8_t> ReadBackPixels(imaging::ByteInput& input) {
    VectorAllocator allocator;
    if (imaging::ReadPackedDib(input, allocator, nullptr) != imaging::DibReadResult::Ok) return {};
    const size_t prefix = imaging::kInfoHeaderSize;  // 24-bit: no colour table
    return std::vector<uint8_t>(allocator.block.begin() + prefix, allocator.block.end());
}

const std::string& TempPath() {
    static const std::string path = "/tmp/orvanta-fuzz-raw-" + std::to_string(getpid()) + ".bmp";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so a read past the file's end is caught.
    std::vector<uint8_t> raw(data, data + size);
    const uint8_t* bytes = raw.empty() ? nullptr : raw.data();
    imaging::RawStill still;
    const imaging::RawStillCheck check = imaging::ParseRawStill(bytes, raw.size(), &still);
    std::vector<uint8_t> bmp;
    const bool built = imaging::BuildStillBmp(bytes, raw.size(), bmp);
    Require(built == (check == imaging::RawStillCheck::Ok));
    if (!built) {
        Require(bmp.empty());
        return 0;
    }
    Require(still.Width >= 1 && still.Height >= 1);
    Require(imaging::kRawStillHeaderSize + still.PixelBytes <= raw.size());
    Require(bmp.size() == imaging::kBmpHeadersSize + still.PixelBytes);

    // The source's headers and the BMP writer's agree, except that the writer fills in
    // biSizeImage (bytes 34 to 37) where the source's still leaves 0.
    uint8_t writerHeaders[imaging::kBmpHeadersSize];
    Require(imaging::MakeBmpHeaders(still.Width, still.Height, writerHeaders));
    Require(std::memcmp(writerHeaders, bmp.data(), 34) == 0);
    Require(std::memcmp(writerHeaders + 38, bmp.data() + 38, imaging::kBmpHeadersSize - 38) == 0);
    Require(bmp[34] == 0 && bmp[35] == 0 && bmp[36] == 0 && bmp[37] == 0);
    Require(imaging::Rgb24ImageBytes(still.Width, still.Height) == still.PixelBytes);

    const uint8_t* pixels = bytes + imaging::kRawStillHeaderSize;
    imaging::MemoryInput memory(bmp.data(), bmp.size());
    const std::vector<uint8_t> fromMemory = ReadBackPixels(memory);
    Require(fromMemory.size() == still.PixelBytes && std::memcmp(fromMemory.data(), pixels, still.PixelBytes) == 0);

    // Through a real file as well, for pictures small enough not to slow the run.
    if (still.PixelBytes <= 64 * 1024) {
        Require(imaging::WriteBmpFile(TempPath(), still.Width, still.Height, pixels, still.PixelBytes));
        std::vector<uint8_t> fromFile;
        {
            imaging::FileInput file(TempPath());
            Require(file.IsOpen());
            fromFile = ReadBackPixels(file);
        }
        std::remove(TempPath().c_str());
        Require(fromFile == fromMemory);
    }
    return 0;
}
