/*
 * Builds the BMP headers in memory first, so that refused input leaves an existing file at path
 * untouched, and only then writes headers and frame.
 */
#include "imaging/frame_bmp.h"

#include <cstdio>

#include "imaging/bmp_file.h"

namespace imaging {

bool WriteFrameBmpFile(const char* path, int32_t width, int32_t height, const uint8_t* frame,
                       size_t frameBytes) {
    uint8_t headers[kBmpHeadersSize];
    if (!path || (!frame && frameBytes != 0) || !FillBmpHeaders(width, height, frameBytes, 0, headers)) {
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(headers, 1, sizeof headers, file) == sizeof headers &&
              (frameBytes == 0 || std::fwrite(frame, 1, frameBytes, file) == frameBytes);
    // fclose runs first so that the file is closed even after a failed write.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace imaging
