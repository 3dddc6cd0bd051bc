/*
 * Loads a picture file into a packed DIB held in a movable global block, and copies picture files
 * byte for byte. For loading, the imaging reader asks a GlobalAllocator for its memory; the
 * allocator owns the block until Release passes it on, so any failed read frees it on return.
 */
#include "twain/protocol/dib_file.h"

#include <cstdio>

#include "imaging/bmp_reader.h"

namespace {

// Holds one block at a time, locked for as long as block_ is set. Allocate must be called only
// once per object, because a second call would overwrite the first handle.
class GlobalAllocator : public imaging::DibAllocator {
public:
    ~GlobalAllocator() override {
        if (block_) {
            GlobalUnlock(block_);
            GlobalFree(block_);
        }
    }
    // Movable, not zeroed: the reader writes every byte of the block before it is handed on.
    uint8_t* Allocate(size_t bytes) override {
        block_ = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!block_) return nullptr;
        auto* memory = static_cast<uint8_t*>(GlobalLock(block_));
        if (!memory) {
            GlobalFree(block_);
            // Cleared so that the destructor does not free the block a second time.
            block_ = nullptr;
        }
        return memory;
    }
    // Hands the unlocked block to the caller.
    HGLOBAL Release() {
        HGLOBAL block = block_;
        block_ = nullptr;
        if (block) GlobalUnlock(block);
        return block;
    }

private:
    HGLOBAL block_ = nullptr;
};

constexpr size_t kCopyChunk = 2040;

}  // namespace

HGLOBAL ReadDibFile(const char* path) {
    if (!path || !*path) return nullptr;
    imaging::FileInput input(path);
    if (!input.IsOpen()) return nullptr;
    GlobalAllocator allocator;
    const imaging::DibReadResult result = imaging::ReadPackedDib(input, allocator, nullptr);
    if (result == imaging::DibReadResult::NoMemory) {
        MessageBoxA(nullptr, "ReAlloc failed.", "qvcamera", MB_OK);
        return nullptr;
    }
    // After Release the caller owns the block and has to free it.
    return result == imaging::DibReadResult::Ok ? allocator.Release() : nullptr;
}

bool CopyPictureFile(const char* sourcePath, const char* destinationPath) {
    if (!sourcePath || !*sourcePath || !destinationPath || !*destinationPath) return false;
    std::FILE* source = std::fopen(sourcePath, "rb");
    if (!source) return false;
    std::FILE* destination = std::fopen(destinationPath, "wb");
    if (!destination) {
        std::fclose(source);
        return false;
    }
    char chunk[kCopyChunk];
    bool ok = true;
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, source)) > 0) {
        if (std::fwrite(chunk, 1, n, destination) != n) {
            ok = false;
            break;
        }
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(source)) ok = false;
    std::fclose(source);
    // Closing writes out what is still buffered, so a full disk may show up only here. A failed
    // copy leaves the partial destination file behind.
    if (std::fclose(destination) != 0) ok = false;
    return ok;
}
