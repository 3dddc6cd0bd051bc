// Tiles of picture files for an image list, drawn side by side into one strip that the list
// takes ten at a time: adding tiles one by one costs more than reading the files. One
// file buffer serves every file of a build.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "imaging/thumbnail.h"

// Memory kept from one build to the next while the dialog is open: under Wine the first touch
// of fresh pages costs more than reading the files into pages already in use.
struct ThumbnailBuffers {
    // A bitmap kept for handing tiles to the list, made on first use.
    struct Section {
        HBITMAP Bitmap = nullptr;
        uint8_t* Bits = nullptr;
        size_t Stride = 0;
        bool Make(int tiles);
        void Free();
    };
    static constexpr int kChunkTiles = 10;

    ThumbnailBuffers() = default;
    ~ThumbnailBuffers() { Free(); }
    ThumbnailBuffers(const ThumbnailBuffers&) = delete;
    ThumbnailBuffers& operator=(const ThumbnailBuffers&) = delete;
    void Free();

    std::vector<uint8_t> File;
    std::vector<uint8_t> Strip;  // bottom-up rows of 24-bit pixels, the tiles side by side
    Section Chunk;               // kChunkTiles tiles wide
    Section Single;              // one tile
};

class ThumbnailTiles {
public:
    ThumbnailTiles(const imaging::ThumbColours& colours, int count, ThumbnailBuffers& buffers);
    ~ThumbnailTiles();
    ThumbnailTiles(const ThumbnailTiles&) = delete;
    ThumbnailTiles& operator=(const ThumbnailTiles&) = delete;

    // False when there is no room for the strip.
    bool Ready() const { return !buffers_.Strip.empty(); }
    // Draws the file's tile into the next place of the strip and fills *thumb (its tile bytes are
    // left empty). NotBmp also stands for a file that cannot be read or a full strip.
    imaging::ThumbnailResult Add(const char* path, imaging::Thumbnail* thumb);
    // Hands every tile to the list, in order, once all are drawn; false before that or when the
    // list refuses them.
    bool AddTo(HIMAGELIST tiles);

private:
    imaging::ThumbColours colours_;
    int count_ = 0;
    int drawn_ = 0;
    size_t stripStride_ = 0;
    ThumbnailBuffers& buffers_;
};
