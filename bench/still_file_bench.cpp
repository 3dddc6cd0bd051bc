// Times a 1600 x 1200 still frame from the grabber callback to a BMP file and to a JPEG
// file (autosave), each beside its limit measured in the same run: a plain copy and write
// of the same bytes, and the JPEG library encoding the same frame directly.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/shell/app_state.h"
#include "app/stills/still_grabber.h"
#include "imaging/jpeg_file.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

template <typename Work>
double BestMilliseconds(int rounds, Work work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!work()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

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

long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? static_cast<long>(data.nFileSizeLow) : -1;
}

// The limit of a BMP still: the callback's one copy, and the headers and bytes written.
bool CopyAndWrite(const std::vector<uint8_t>& frame, std::vector<uint8_t>& buffer, const std::string& path) {
    std::memcpy(buffer.data(), frame.data(), frame.size());
    uint8_t headers[54] = {'B', 'M'};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(headers, 1, sizeof headers, f) == sizeof headers &&
              std::fwrite(buffer.data(), 1, frame.size(), f) == frame.size();
    return std::fclose(f) == 0 && ok;
}

// The limit of a JPEG still: the copy, and the library encoding the bottom-up BGR rows itself.
bool CopyAndEncode(const std::vector<uint8_t>& frame, std::vector<uint8_t>& buffer, const std::string& path) {
    std::memcpy(buffer.data(), frame.data(), frame.size());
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
        JSAMPROW row = buffer.data() + (kHeight - 1 - cinfo.next_scanline) * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "orvanta_still_bench";
    CreateDirectoryA(folder.c_str(), nullptr);

    const std::vector<uint8_t> frame = Frame();
    std::vector<uint8_t> buffer(frame.size());
    App.CapEnable = 1;
    App.AutosaveImages = 1;
    App.StillWidth = kWidth;
    App.StillHeight = kHeight;
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Still", folder.c_str());

    struct Row { const char* what; int type; const char* ext; };
    int failures = 0;
    for (Row row : {Row{"BMP", 2, "bmp"}, Row{"JPEG", 1, "jpg"}}) {
        App.ImageFileType = row.type;
        App.AutosaveCounter = 0;
        std::vector<std::string> written;
        for (int i = 0; i < rounds; ++i) {
            char name[MAX_PATH];
            snprintf(name, sizeof name, "%s\\Still%04d.%s", folder.c_str(), i, row.ext);
            DeleteFileA(name);  // fresh names: no replace question
            written.push_back(name);
        }
        const double ours = BestMilliseconds(rounds, [&] {
            App.StillGrabberCallback->BufferCB(0.0, const_cast<BYTE*>(frame.data()), static_cast<long>(frame.size()));
            return true;
        });
        for (const auto& name : written) {
            if (FileSize(name) <= 0) {
                std::printf("%s was not written\n", name.c_str());
                return 1;
            }
        }
        // The limit writes fresh files too, so both sides pay the same file creation.
        std::vector<std::string> limitPaths;
        for (int i = 0; i < rounds; ++i) {
            limitPaths.push_back(folder + "\\limit" + std::to_string(i) + "." + row.ext);
            DeleteFileA(limitPaths.back().c_str());
        }
        size_t next = 0;
        const double limit = BestMilliseconds(rounds, [&] {
            const std::string& path = limitPaths[next++];
            return row.type == 2 ? CopyAndWrite(frame, buffer, path) : CopyAndEncode(frame, buffer, path);
        });
        const double ratio = limit > 0 ? ours / limit : 0;
        std::printf("1600x1200 still to %-4s: %8.2f ms   limit (%s): %8.2f ms   ratio %.2f (goal <= 1.20)\n", row.what,
                    ours, row.type == 2 ? "copy and write" : "copy and library encode", limit, ratio);
        if (ours < 0 || limit < 0) ++failures;
        for (const auto& name : written) DeleteFileA(name.c_str());
        for (const auto& path : limitPaths) DeleteFileA(path.c_str());
    }
    RemoveDirectoryA(folder.c_str());
    return failures ? 1 : 0;
}
