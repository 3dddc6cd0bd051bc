// Times building the thumbnails of 50 pictures of 640 x 480 as the source dialog rebuilds them
// (a new image list; each file read whole, checked and scaled into its tile; the tiles added to
// the list; the buffers kept from the build before) side by side with reading the same 50 files
// whole, in the same run. Usage: thumbnail_bench [rounds [pieces]]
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

// Writes 50 generated BMP files to the temp folder, then has the side-by-side runner time two jobs
// over them: a full thumbnail build, and a plain read of the same files as its baseline. Both jobs
// work through the same path list, so their ratio shows what checking, scaling and the image list
// cost on top of the file reads. One set of tile buffers is shared by the builds and the optional
// breakdown that follows. The files must stay in place until both are done, and the exit code
// reports whether a row failed.
constexpr int kPictures = 50;

// Succeeds only when the whole size was delivered in one read, so a short read counts as a
// failure. The vector keeps its capacity between calls, so reading files of equal size into the
// same one allocates only the first time.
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

// Where a build's time goes, piece by piece: the files read, the tiles drawn from bytes in
// memory, and the image list made, filled from the strip and destroyed.
void PrintPieces(int rounds, const std::vector<std::string>& paths, const imaging::ThumbColours& colours,
                 ThumbnailBuffers& buffers) {
    // Loaded once, ahead of the rounds, so that the drawing time below contains no file access.
    std::vector<std::vector<uint8_t>> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) ReadWhole(paths[i], &files[i]);
    std::vector<uint8_t> bytes;
    std::vector<double> reading, drawing, listing;
    for (int round = 0; round < rounds; ++round) {
        double ms = 0;
        // Timed returns a callable, which is run at once and leaves its time in ms; each of the
        // three pieces overwrites ms, so it is stored before the next one starts.
        bench::Timed([&] {
            for (const auto& path : paths) ReadWhole(path, &bytes);
            return true;
        })(&ms);
        reading.push_back(ms);
        bench::Timed([&] {
            for (const auto& file : files) {
                imaging::Thumbnail thumb;
                imaging::MakeThumbnail(file.data(), file.size(), colours, &thumb);
            }
            return true;
        })(&ms);
        drawing.push_back(ms);
        // The tiles are prepared outside the timed part, which leaves only the image list work in
        // the third figure.
        ThumbnailTiles builder(colours, kPictures, buffers);
        for (const auto& path : paths) {
            imaging::Thumbnail thumb;
            builder.Add(path.c_str(), &thumb);
        }
        bench::Timed([&] {
            HIMAGELIST tiles = ImageList_Create(imaging::kThumbSize, imaging::kThumbSize, ILC_COLOR24, kPictures, 0);
            const bool ok = builder.AddTo(tiles);
            ImageList_Destroy(tiles);
            return ok;
        })(&ms);
        listing.push_back(ms);
    }
    std::printf("pieces of a build, median (min-max) ms of %d rounds: reading the files %.2f (%.2f-%.2f), drawing "
                "the tiles %.2f (%.2f-%.2f), the image list %.2f (%.2f-%.2f)\n",
                rounds, bench::SpreadOf(reading).Median, bench::SpreadOf(reading).Min, bench::SpreadOf(reading).Max,
                bench::SpreadOf(drawing).Median, bench::SpreadOf(drawing).Min, bench::SpreadOf(drawing).Max,
                bench::SpreadOf(listing).Median, bench::SpreadOf(listing).Min, bench::SpreadOf(listing).Max);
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
        // The cast keeps the low 8 bits, so values wrap: j = 40 in picture 3 gives 283, stored as
        // 27. Adding i makes each picture differ from the one before.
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
    // One failed read ends the pass and fails this side. There is no cleanup step, because the
    // files are reused in every round.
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
                          // Once ok is false, the later steps are short-circuited, but the list is
                          // still destroyed below.
                          bool ok = tiles != nullptr && builder.Ready();
                          for (const auto& path : paths) {
                              imaging::Thumbnail thumb;
                              ok = ok && builder.Add(path.c_str(), &thumb) == imaging::ThumbnailResult::Ok;
                          }
                          ok = ok && builder.AddTo(tiles) && ImageList_GetImageCount(tiles) == kPictures;
                          // Destroying the list is inside the timed part, so it counts towards the
                          // build.
                          if (tiles) ImageList_Destroy(tiles);
                          return ok;
                      }),
                      nullptr};
    // The build is measured against the read: with a read of 20 ms, the goal allows a build of up
    // to 24 ms.
    bench::MeasureRow("thumbnails of 50 pictures of 640x480", "ms", rounds, build, read,
                      {bench::GoalKind::RatioAtMost, 1.2});
    // The rounds argument must be given for this one to be seen. It runs before the deletion below
    // because it reads the files again, with buffers already used by the measured builds.
    if (argc > 2 && std::string(argv[2]) == "pieces") PrintPieces(rounds, paths, colours, buffers);
    for (const auto& path : paths) DeleteFileA(path.c_str());
    return bench::FailedRows() ? 1 : 0;
}
