#include "imaging/jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace imaging {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back
// into WriteJpegFile, which cleans up.
struct JumpingErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Return;
    char Message[JMSG_LENGTH_MAX];
};

void ReturnToCaller(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->Message);
    std::longjmp(errors->Return, 1);
}

}  // namespace

bool WriteJpegFile(int width, int height, const uint8_t* pixels, size_t pixelBytes, const char* path,
                   int quality, int xDensity, int yDensity) {
    if (!pixels || !path || width <= 0 || height <= 0 || width > kMaxJpegDimension || height > kMaxJpegDimension) {
        return false;
    }
    const size_t stride = FrameRowBytes(width);
    if (pixelBytes / stride < static_cast<size_t>(height)) return false;

    jpeg_compress_struct cinfo;
    JumpingErrorManager errors;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&errors, 0, sizeof errors);
    // Changed after setjmp and read after a jump: volatile keeps its current value.
    FILE* volatile file = nullptr;

    cinfo.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = ReturnToCaller;
    if (setjmp(errors.Return)) {
        jpeg_destroy_compress(&cinfo);
        if (file) {
            std::fclose(file);
            std::remove(path);
        }
        return false;
    }

    jpeg_create_compress(&cinfo);
    file = std::fopen(path, "wb");
    if (!file) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;  // the frame's own byte order: no per-row swap
    jpeg_set_defaults(&cinfo);
    if (xDensity != 0 && yDensity != 0) {
        cinfo.density_unit = 1;  // dots per inch
        cinfo.X_density = static_cast<UINT16>(xDensity);
        cinfo.Y_density = static_cast<UINT16>(yDensity);
    }
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    for (int r = 0; r < height; ++r) {
        // The frame is bottom-up: the first output row is its last row, handed over in place.
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(pixels + static_cast<size_t>(height - 1 - r) * stride)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // A full disk may show only when the last buffered bytes are written.
    const bool written = std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    jpeg_destroy_compress(&cinfo);
    if (!written || !closed) {
        std::remove(path);
        return false;
    }
    return true;
}

}  // namespace imaging
