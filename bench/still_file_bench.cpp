// A 1600 x 1200 still frame from the grabber callback to a BMP file and to a JPEG file
// (autosave), each side by side with its baseline in the same run: for BMP a copy of the
// frame written as one file, for JPEG libjpeg-turbo encoding the same frame with the same
// settings (quality 90, its default 2x2 subsampling, 64 dpi) into a JFIF file.
// Every round writes a fresh file and removes it before the next.
// Usage: still_file_bench [rounds]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/shell/app_state.h"
#include "app/stills/still_grabber.h"
#include "bench/side_by_side.h"
#include "imaging/bmp_file.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

// A frame with detail everywhere, so the encoder has real work.
std::vector<uint8_t> Frame() {
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = frame.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
            p[0] = static_cast<uint8_t>(x * 3 + y);
            p[1] = static_cast<uint8_t>((x ^ y) * 5);
            p[2] = static_cast<uint8_t>(y * 2 - x);
        }
    }
    return frame;
}

bool Written(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
           (data.nFileSizeLow > 0 || data.nFileSizeHigh > 0);
}

// BMP baseline: the frame copied once, then its headers and bytes written as one file.
bool CopyAndWrite(const std::vector<uint8_t>& frame, std::vector<uint8_t>& copy, const std::string& path) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    uint8_t headers[imaging::kBmpHeadersSize];
    if (!imaging::MakeBmpHeaders(kWidth, kHeight, headers)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(headers, 1, sizeof headers, f) == sizeof headers &&
                    std::fwrite(copy.data(), 1, frame.size(), f) == frame.size();
    return std::fclose(f) == 0 && ok;
}

// JPEG baseline: the library encoding the bottom-up BGR rows itself, as a plain program would.
bool LibraryEncode(const std::vector<uint8_t>& frame, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    cinfo.density_unit = 1;
    cinfo.X_density = 64;
    cinfo.Y_density = 64;
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(kWidth) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(frame.data() + (kHeight - 1 - cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "orvanta_still_bench";
    CreateDirectoryA(folder.c_str(), nullptr);

    const std::vector<uint8_t> frame = Frame();
    std::vector<uint8_t> copy(frame.size());
    App.CapEnable = 1;
    App.AutosaveImages = 1;
    App.StillWidth = kWidth;
    App.StillHeight = kHeight;
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Still", folder.c_str());

    struct Format {
        const char* row;
        int type;
        const char* ext;
    };
    for (Format format : {Format{"still to BMP, 1600x1200", 2, "bmp"}, Format{"still to JPEG, quality 90", 1, "jpg"}}) {
        App.ImageFileType = format.type;
        App.AutosaveCounter = 0;
        std::string ours;  // the file the last round of our side wrote
        bench::Side our{[&](double* ms) {
                            char name[MAX_PATH];
                            snprintf(name, sizeof name, "%s\\Still%04d.%s", folder.c_str(), App.AutosaveCounter,
                                     format.ext);
                            ours = name;
                            DeleteFileA(name);  // a fresh name: no replace question
                            const bool ran = bench::Timed([&] {
                                App.StillGrabberCallback->BufferCB(0.0, const_cast<BYTE*>(frame.data()),
                                                                   static_cast<long>(frame.size()));
                                return true;
                            })(ms);
                            return ran && Written(ours);
                        },
                        [&] { DeleteFileA(ours.c_str()); }};
        std::string basePath;  // a fresh name every round, as our side has
        int baseRound = 0;
        bench::Side base{[&](double* ms) {
                             basePath = folder + "\\Baseline" + std::to_string(baseRound++) + "." + format.ext;
                             DeleteFileA(basePath.c_str());
                             const bool ran = bench::Timed([&] {
                                 return format.type == 2 ? CopyAndWrite(frame, copy, basePath)
                                                         : LibraryEncode(frame, basePath);
                             })(ms);
                             return ran && Written(basePath);
                         },
                         [&] { DeleteFileA(basePath.c_str()); }};
        bench::MeasureRow(format.row, "ms", rounds, our, base, {bench::GoalKind::RatioAtMost, 1.1});
    }
    RemoveDirectoryA(folder.c_str());
    return bench::FailedRows() ? 1 : 0;
}
