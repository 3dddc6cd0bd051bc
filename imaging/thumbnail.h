// Thumbnails of the source's picture files: a BMP file's bytes checked and scaled into
// one 75 x 75 tile of 24-bit pixels, framed like a raised button.
// Everything read from the file is checked before it is used for a size or an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

constexpr int kThumbSize = 75;
constexpr int kThumbStride = 228;  // 75 x 3 bytes padded to 4
constexpr int kThumbBox = 65;      // the picture's longer side inside the tile
// Larger picture files are not taken for pictures of this camera.
constexpr uint64_t kMaxThumbFileBytes = 64u * 1024u * 1024u;

enum class ThumbnailResult {
    Ok,
    NotBmp,         // shorter than a file header, no "BM", or a header cut short
    UnknownFormat,  // a colour table, not 24 bits, compressed, or sizes the bytes do not hold
};

// 0x00RRGGBB colours of the frame: fill, shadow line and highlight line.
struct ThumbColours {
    uint32_t Face = 0xC0C0C0;
    uint32_t Shadow = 0x808080;
    uint32_t Highlight = 0xFFFFFF;
};

struct Thumbnail {
    int32_t Width = 0;   // biWidth of the picture
    int32_t Height = 0;  // biHeight of the picture
    uint64_t FileSize = 0;
    // kThumbSize rows of kThumbStride bytes, bottom row first, blue-green-red.
    std::vector<uint8_t> Tile;
};

// The picture box inside the tile: [Left, Right) x [Top, Bottom), top-down coordinates.
struct ThumbBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
ThumbBox ThumbPictureBox(int64_t width, int64_t height);

// A file larger than kMaxThumbFileBytes, judged by its first bytes instead of being read:
// NotBmp when they do not start a BMP file header, otherwise UnknownFormat.
ThumbnailResult JudgeOversizedFile(const uint8_t* head, size_t size);

// Builds the tile of a whole BMP file held in memory.
ThumbnailResult MakeThumbnail(const uint8_t* bytes, size_t size, const ThumbColours& colours, Thumbnail* out);

}  // namespace imaging
