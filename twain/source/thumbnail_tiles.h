// Tiles of picture files for an image list, all drawn side by side into one strip bitmap that
// the list takes in one call: adding tiles one by one costs more than reading the files. One
// file buffer serves every file of a build.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "imaging/thumbnail.h"

class ThumbnailTiles {
public:
    ThumbnailTiles(const imaging::ThumbColours& colours, int count);
    ~ThumbnailTiles();
    ThumbnailTiles(const ThumbnailTiles&) = delete;
    ThumbnailTiles& operator=(const ThumbnailTiles&) = delete;

    // False when the strip bitmap could not be made.
    bool Ready() const { return strip_ != nullptr; }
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
    HBITMAP strip_ = nullptr;
    uint8_t* bits_ = nullptr;
    std::vector<uint8_t> buffer_;
};
