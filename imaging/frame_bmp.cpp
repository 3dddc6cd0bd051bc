#include "imaging/frame_bmp.h"

#include <cstdio>

#include "imaging/little_endian.h"

namespace imaging {

bool MakeFrameBmpHeaders(int32_t width, int32_t height, size_t frameBytes,
                         uint8_t (&headers)[kFrameBmpHeadersSize]) {
    if (frameBytes > 0xFFFFFFFFu - kFrameBmpHeadersSize) return false;
    for (auto& b : headers) b = 0;
    uint8_t* f = headers;
    uint8_t* i = headers + 14;
    f[0] = 'B';
    f[1] = 'M';
    PutLe32(f + 2, static_cast<uint32_t>(frameBytes + kFrameBmpHeadersSize));
    PutLe32(f + 10, static_cast<uint32_t>(kFrameBmpHeadersSize));
    PutLe32(i + 0, 40);
    PutLe32(i + 4, static_cast<uint32_t>(width));
    PutLe32(i + 8, static_cast<uint32_t>(height));
    PutLe16(i + 12, 1);   // planes
    PutLe16(i + 14, 24);  // bits per pixel
    return true;
}

bool WriteFrameBmpFile(const char* path, int32_t width, int32_t height, const uint8_t* frame,
                       size_t frameBytes) {
    uint8_t headers[kFrameBmpHeadersSize];
    if (!path || (!frame && frameBytes != 0) || !MakeFrameBmpHeaders(width, height, frameBytes, headers)) {
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(headers, 1, sizeof headers, file) == sizeof headers &&
              (frameBytes == 0 || std::fwrite(frame, 1, frameBytes, file) == frameBytes);
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace imaging
