#include "twain/source/thumbnail_tiles.h"

#include <cstring>
#include <new>

#include "imaging/bmp_file.h"
#include "twain/source/picture_list.h"

namespace {

// The whole file into the buffer; false with *refusal set when it cannot be read completely,
// cannot be held, or is too large for any picture of this camera (judged by its size and
// its first bytes, without reading it).
bool ReadPictureFile(const char* path, std::vector<uint8_t>* bytes, imaging::ThumbnailResult* refusal) {
    *refusal = imaging::ThumbnailResult::NotBmp;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0;
    DWORD read = 0;
    if (ok && static_cast<ULONGLONG>(size.QuadPart) > imaging::kMaxThumbFileBytes) {
        uint8_t head[14] = {};
        ReadFile(file, head, sizeof head, &read, nullptr);
        *refusal = imaging::JudgeOversizedFile(head, read);
        ok = false;
    } else if (ok) {
        const DWORD wanted = static_cast<DWORD>(size.QuadPart);
        try {
            bytes->resize(wanted);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        ok = ok && (wanted == 0 || (ReadFile(file, bytes->data(), wanted, &read, nullptr) && read == wanted));
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

ThumbnailTiles::ThumbnailTiles(const imaging::ThumbColours& colours, int count, ThumbnailBuffers& buffers)
    : colours_(colours), count_(count), buffers_(buffers) {
    buffers_.Strip.clear();
    if (count <= 0 || count > kMaxPictures) return;
    stripStride_ = imaging::Rgb24RowBytes(imaging::kThumbSize * count);
    try {
        buffers_.Strip.assign(stripStride_ * imaging::kThumbSize, 0);
    } catch (const std::bad_alloc&) {
        buffers_.Strip = std::vector<uint8_t>();  // not Ready: the build stops
    }
}

ThumbnailTiles::~ThumbnailTiles() = default;

imaging::ThumbnailResult ThumbnailTiles::Add(const char* path, imaging::Thumbnail* thumb) {
    if (buffers_.Strip.empty() || drawn_ >= count_ || !thumb) return imaging::ThumbnailResult::NotBmp;
    imaging::ThumbnailResult result = imaging::ThumbnailResult::NotBmp;
    if (!ReadPictureFile(path, &buffers_.File, &result)) return result;
    try {
        result = imaging::MakeThumbnail(buffers_.File.data(), buffers_.File.size(), colours_, thumb);
    } catch (const std::bad_alloc&) {
        return imaging::ThumbnailResult::NotBmp;  // no room for the tile: the build stops quietly
    }
    if (result != imaging::ThumbnailResult::Ok) return result;
    const size_t tileRow = static_cast<size_t>(imaging::kThumbSize) * 3;
    for (int y = 0; y < imaging::kThumbSize; ++y) {
        memcpy(&buffers_.Strip[y * stripStride_ + drawn_ * tileRow], thumb->Tile.data() + y * imaging::kThumbStride,
               tileRow);
    }
    thumb->Tile.clear();
    ++drawn_;
    return result;
}

bool ThumbnailTiles::AddTo(HIMAGELIST tiles) {
    if (buffers_.Strip.empty() || !tiles || drawn_ != count_) return false;
    const int before = ImageList_GetImageCount(tiles);
    // The list takes every whole tile of the bitmap it is given: whole chunks first, then the
    // tiles left over one by one, each through a bitmap kept for that width.
    for (int first = 0; first < count_;) {
        const int width = count_ - first >= ThumbnailBuffers::kChunkTiles ? ThumbnailBuffers::kChunkTiles : 1;
        ThumbnailBuffers::Section& section = width == 1 ? buffers_.Single : buffers_.Chunk;
        if (!section.Make(width)) return false;
        const size_t rowBytes = static_cast<size_t>(imaging::kThumbSize) * 3 * width;
        for (int y = 0; y < imaging::kThumbSize; ++y)
            memcpy(section.Bits + y * section.Stride,
                   &buffers_.Strip[y * stripStride_ + first * imaging::kThumbSize * 3], rowBytes);
        GdiFlush();  // the list reads the section's pixels through GDI
        if (ImageList_Add(tiles, section.Bitmap, nullptr) < 0) return false;
        first += width;
    }
    return ImageList_GetImageCount(tiles) == before + count_;
}

bool ThumbnailBuffers::Section::Make(int tiles) {
    if (Bitmap) return true;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = imaging::kThumbSize * tiles;
    info.bmiHeader.biHeight = imaging::kThumbSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (Bitmap && !bits) Free();
    Bits = static_cast<uint8_t*>(bits);
    Stride = imaging::Rgb24RowBytes(imaging::kThumbSize * tiles);
    return Bitmap != nullptr;
}

void ThumbnailBuffers::Section::Free() {
    if (Bitmap) DeleteObject(Bitmap);
    Bitmap = nullptr;
    Bits = nullptr;
}

void ThumbnailBuffers::Free() {
    File = std::vector<uint8_t>();
    Strip = std::vector<uint8_t>();
    Chunk.Free();
    Single.Free();
}
