// Little-endian bytes of RIFF structures, built in memory before they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace avi {

// The first letter goes into the lowest byte, so U32 writes the letters in reading order: "RIFF"
// becomes 0x46464952 and is stored as 52 49 46 46. The array reference of five accepts only four
// letters and their terminator.
constexpr uint32_t Fcc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

class Bytes {
public:
    void U8(uint8_t v) { data_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v & 0xFF));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v & 0xFFFF));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    // With n zero, p is never used and may be null.
    void Raw(const void* p, size_t n) {
        if (n) data_.insert(data_.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    }
    void Zeros(size_t n) { data_.insert(data_.end(), n, 0); }
    // Opens a LIST (or RIFF) and returns where its size goes.
    size_t Open(uint32_t kind, uint32_t name) {
        U32(kind);
        const size_t at = data_.size();
        U32(0);
        U32(name);
        return at;
    }
    // Takes the offset Open returned, which stays valid while the vector grows. The size leaves
    // out the kind and itself but counts the name: an empty LIST gets 12 - 4 - 4 = 4. Call it once
    // the contents, inner lists included, are complete.
    void Close(size_t at) { Set32(at, static_cast<uint32_t>(data_.size() - at - 4)); }
    // Overwrites four bytes that must already exist, as the index is not checked.
    void Set32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t Size() const { return data_.size(); }
    const uint8_t* Data() const { return data_.data(); }

private:
    std::vector<uint8_t> data_;
};

}  // namespace avi
