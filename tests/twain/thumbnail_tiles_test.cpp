// The tiles reach the image list in picture order, whatever the count, and the memory kept
// between builds carries nothing of an earlier build into a later one.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <new>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "tests/twain/failing_allocations.h"
#include "twain/source/thumbnail_tiles.h"

namespace {

// A solid picture in a colour of its own.
COLORREF ColourOf(int index) { return RGB(20 + 4 * index, 250 - 3 * index, (index * 37) & 0xFF); }

std::string WritePicture(int index) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string path = std::string(temp) + "thumbnail-tiles-" + std::to_string(index) + ".bmp";
    const int32_t width = 40, height = 30;
    std::vector<uint8_t> rows(imaging::Rgb24ImageBytes(width, height));
    const size_t stride = imaging::Rgb24RowBytes(width);
    const COLORREF c = ColourOf(index);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &rows[y * stride + x * 3];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    EXPECT_TRUE(imaging::WriteBmpFile(path, width, height, rows.data(), rows.size()));
    return path;
}

// The colour at the middle of image i of the list, drawn as the list view draws it.
COLORREF MiddleOf(HIMAGELIST list, int i) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, imaging::kThumbSize, imaging::kThumbSize);
    HGDIOBJ old = SelectObject(dc, canvas);
    ImageList_Draw(list, i, dc, 0, 0, ILD_NORMAL);
    const COLORREF c = GetPixel(dc, imaging::kThumbSize / 2, imaging::kThumbSize / 2);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
}

TEST(ThumbnailTiles, EveryTileLandsAtItsPictureIndex) {
    std::vector<std::string> paths;
    for (int i = 0; i < 27; ++i) paths.push_back(WritePicture(i));
    ThumbnailBuffers kept;  // one set for every build, as the dialog keeps it
    // Fewer than a chunk, a chunk and some, several chunks and some, then fewer again.
    for (const int count : {3, 13, 23, 10, 1, 7}) {
        SCOPED_TRACE(count);
        HIMAGELIST list = ImageList_Create(imaging::kThumbSize, imaging::kThumbSize, ILC_COLOR24, count, 0);
        ASSERT_NE(list, nullptr);
        ThumbnailTiles builder(imaging::ThumbColours{}, count, kept);
        ASSERT_TRUE(builder.Ready());
        // A later build starts at a later picture, so a stale tile shows.
        const int first = count % 5;
        for (int i = 0; i < count; ++i) {
            imaging::Thumbnail thumb;
            ASSERT_EQ(builder.Add(paths[first + i].c_str(), &thumb), imaging::ThumbnailResult::Ok);
        }
        ASSERT_TRUE(builder.AddTo(list));
        ASSERT_EQ(ImageList_GetImageCount(list), count);
        for (int i = 0; i < count; ++i) EXPECT_EQ(MiddleOf(list, i), ColourOf(first + i)) << "tile " << i;
        ImageList_Destroy(list);
    }
    for (const auto& path : paths) DeleteFileA(path.c_str());
}

TEST(ThumbnailTiles, AnUnfinishedStripIsNotHandedOver) {
    const std::string path = WritePicture(0);
    ThumbnailBuffers kept;
    HIMAGELIST list = ImageList_Create(imaging::kThumbSize, imaging::kThumbSize, ILC_COLOR24, 2, 0);
    ThumbnailTiles builder(imaging::ThumbColours{}, 2, kept);
    imaging::Thumbnail thumb;
    ASSERT_EQ(builder.Add(path.c_str(), &thumb), imaging::ThumbnailResult::Ok);
    EXPECT_FALSE(builder.AddTo(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(builder.Add("Z:\\no\\such\\picture.bmp", &thumb), imaging::ThumbnailResult::NotBmp);
    ImageList_Destroy(list);
    DeleteFileA(path.c_str());
}

// A picture file too large for this camera is judged by its size, not read: a file of
// 80 MB (sparse, so it costs no disk) that starts like a BMP is refused as an unknown
// format, one that does not is no BMP, and the kept file buffer never grows for either.
TEST(ThumbnailTiles, AFileOverTheSizeLimitIsRefusedWithoutReadingIt) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string path = std::string(temp) + "thumbnail-tiles-huge.bmp";
    struct Case {
        const char* What;
        const char* Head;
        imaging::ThumbnailResult Result;
    } cases[] = {
        {"BMP head", "BM", imaging::ThumbnailResult::UnknownFormat},
        {"no BMP head", "XX", imaging::ThumbnailResult::NotBmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        uint8_t head[54] = {};
        head[0] = static_cast<uint8_t>(c.Head[0]);
        head[1] = static_cast<uint8_t>(c.Head[1]);
        head[10] = 54;
        head[14] = 40;
        WriteFile(file, head, sizeof head, &written, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = 80ll * 1024 * 1024;
        SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        CloseHandle(file);

        ThumbnailBuffers kept;
        ThumbnailTiles builder(imaging::ThumbColours{}, 1, kept);
        imaging::Thumbnail thumb;
        EXPECT_EQ(builder.Add(path.c_str(), &thumb), c.Result);
        EXPECT_LT(kept.File.capacity(), 1024u * 1024u) << "the file was read into memory";
    }
    DeleteFileA(path.c_str());
}

// Memory that cannot be had stops the build quietly, with nothing thrown at the dialog.
TEST(ThumbnailTiles, AllocationsThatFailStopTheBuild) {
    const std::string path = WritePicture(1);
    ThumbnailBuffers kept;
    try {
        ScopedFailingAllocations failing;
        ThumbnailTiles builder(imaging::ThumbColours{}, 3, kept);
        EXPECT_FALSE(builder.Ready());
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "std::bad_alloc thrown by the strip";
    }
    {
        ThumbnailTiles builder(imaging::ThumbColours{}, 1, kept);
        ASSERT_TRUE(builder.Ready());
        kept.File = std::vector<uint8_t>();
        imaging::Thumbnail thumb;
        try {
            ScopedFailingAllocations failing;
            EXPECT_EQ(builder.Add(path.c_str(), &thumb), imaging::ThumbnailResult::NotBmp);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown by the file buffer";
        }
        // With memory again the same builder goes on.
        EXPECT_EQ(builder.Add(path.c_str(), &thumb), imaging::ThumbnailResult::Ok);
    }
    DeleteFileA(path.c_str());
}

}  // namespace
