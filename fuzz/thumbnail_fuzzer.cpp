// A picture file of the source's folder made into a thumbnail tile: whatever the file
// holds, the tile is whole and the picture box lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/thumbnail.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so a read past the file's end is caught.
    std::vector<uint8_t> file(data, data + size);
    file.shrink_to_fit();
    imaging::Thumbnail thumb;
    const imaging::ThumbnailResult result =
        imaging::MakeThumbnail(file.empty() ? nullptr : file.data(), file.size(), imaging::ThumbColours{}, &thumb);
    if (result != imaging::ThumbnailResult::Ok) return 0;
    Require(thumb.Tile.size() == static_cast<size_t>(imaging::kThumbSize) * imaging::kThumbStride);
    Require(thumb.Width > 0 && thumb.Height != 0);
    const int64_t rows = thumb.Height < 0 ? -static_cast<int64_t>(thumb.Height) : thumb.Height;
    const imaging::ThumbBox box = imaging::ThumbPictureBox(thumb.Width, rows);
    // A picture more than 130 times wider than high (or the other way) keeps an empty box.
    Require(0 < box.Left && box.Left <= box.Right && box.Right < imaging::kThumbSize);
    Require(0 < box.Top && box.Top <= box.Bottom && box.Bottom < imaging::kThumbSize);
    return 0;
}
