// Times building the thumbnails of 50 pictures of 640 x 480 as the source dialog rebuilds them
// (a new image list; each file read whole, checked and scaled into its tile; the tiles added to
// the list; the buffers kept from the build before) side by side with reading the same 50 files
// whole, in the same run. Usage: thumbnail_bench [rounds]
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "imaging/bmp_file.h"
#include "imaging/thumbnail.h"
#include "twain/source/thumbnail_tiles.h"

namespace {

constexpr int kPictures = 50;

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    const bool ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
                    read == bytes->size();
    CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv);
    InitCommonControls();
    const int32_t width = 640, height = 480;
    std::vector<uint8_t> rows(imaging::Rgb24ImageBytes(width, height));
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::vector<std::string> paths;
    for (int i = 0; i < kPictures; ++i) {
        for (size_t j = 0; j < rows.size(); ++j) rows[j] = static_cast<uint8_t>(j * 7 + i);
        char name[64];
        std::snprintf(name, sizeof name, "thumbnail_bench_%03d.bmp", i);
        paths.push_back(std::string(temp) + name);
        if (!imaging::WriteBmpFile(paths.back(), width, height, rows.data(), rows.size())) {
            std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
    }

    std::vector<uint8_t> bytes;
    bench::Side read{bench::Timed([&] {
                         for (const auto& path : paths)
                             if (!ReadWhole(path, &bytes)) return false;
                         return true;
                     }),
                     nullptr};
    const imaging::ThumbColours colours;
    // Kept from build to build, as the dialog keeps them while it is open.
    ThumbnailBuffers buffers;
    bench::Side build{bench::Timed([&] {
                          HIMAGELIST tiles =
                              ImageList_Create(imaging::kThumbSize, imaging::kThumbSize, ILC_COLOR24, kPictures, 0);
                          ThumbnailTiles builder(colours, kPictures, buffers);
                          bool ok = tiles != nullptr && builder.Ready();
                          for (const auto& path : paths) {
                              imaging::Thumbnail thumb;
                              ok = ok && builder.Add(path.c_str(), &thumb) == imaging::ThumbnailResult::Ok;
                          }
                          ok = ok && builder.AddTo(tiles) && ImageList_GetImageCount(tiles) == kPictures;
                          if (tiles) ImageList_Destroy(tiles);
                          return ok;
                      }),
                      nullptr};
    bench::MeasureRow("thumbnails of 50 pictures of 640x480", "ms", rounds, build, read,
                      {bench::GoalKind::RatioAtMost, 1.2});
    for (const auto& path : paths) DeleteFileA(path.c_str());
    return bench::FailedRows() ? 1 : 0;
}
