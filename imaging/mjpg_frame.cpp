#include "imaging/mjpg_frame.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace imaging {

namespace {

// libjpeg's fatal errors jump back to the decoding call; so do its warnings (premature end of
// the data, corrupt entropy data), since the picture it would go on to make is not the frame.
struct Decoder {
    jpeg_decompress_struct Info;
    jpeg_error_mgr Errors;
    std::jmp_buf Return;
};

void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Decoder*>(info->client_data)->Return, 1);
}

void JumpBackOnWarning(j_common_ptr info, int level) {
    if (level < 0) JumpBack(info);
}

void SayNothing(j_common_ptr) {}

ConvertStatus DecodeRows(Decoder* decoder, int width, int height, const uint8_t* frame, size_t frameBytes,
                         uint8_t* out, size_t outStride) {
    jpeg_decompress_struct* info = &decoder->Info;
    jpeg_mem_src(info, frame, static_cast<unsigned long>(frameBytes));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return ConvertStatus::Corrupt;
    if (info->image_width != static_cast<JDIMENSION>(width) || info->image_height != static_cast<JDIMENSION>(height))
        return ConvertStatus::SizeMismatch;
    if (info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_GRAYSCALE &&
        info->jpeg_color_space != JCS_RGB)
        return ConvertStatus::Unsupported;
    // Blue-green-red straight into the bottom-up rows: the JPEG's top line is the last row.
    info->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(info);
    if (info->output_width != static_cast<JDIMENSION>(width) || info->output_components != 3)
        return ConvertStatus::Unsupported;
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    while (info->output_scanline < info->output_height) {
        const JDIMENSION first = info->output_scanline;
        const JDIMENSION count =
            info->output_height - first < kBatch ? info->output_height - first : kBatch;
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = out + static_cast<size_t>(info->output_height - 1 - (first + i)) * outStride;
        jpeg_read_scanlines(info, rows, count);
    }
    jpeg_finish_decompress(info);
    return ConvertStatus::Ok;
}

// The only frame of the jump: nothing here has a destructor to skip.
ConvertStatus DecodeGuarded(Decoder* decoder, int width, int height, const uint8_t* frame, size_t frameBytes,
                            uint8_t* out, size_t outStride) {
    if (setjmp(decoder->Return)) return ConvertStatus::Corrupt;
    jpeg_create_decompress(&decoder->Info);
    return DecodeRows(decoder, width, height, frame, frameBytes, out, outStride);
}

}  // namespace

ConvertStatus DecodeMjpgFrame(int width, int height, const uint8_t* frame, size_t frameBytes, uint8_t* out,
                              size_t outStride) {
    if (frameBytes == 0) return ConvertStatus::TooShort;
    if (frameBytes > ULONG_MAX) return ConvertStatus::Unsupported;
    Decoder decoder;
    std::memset(&decoder, 0, sizeof decoder);
    decoder.Info.err = jpeg_std_error(&decoder.Errors);
    decoder.Errors.error_exit = JumpBack;
    decoder.Errors.emit_message = JumpBackOnWarning;
    decoder.Errors.output_message = SayNothing;
    // Set before the object is made (which keeps it), so a failure in making it jumps back too.
    decoder.Info.client_data = &decoder;
    const ConvertStatus status = DecodeGuarded(&decoder, width, height, frame, frameBytes, out, outStride);
    jpeg_destroy_decompress(&decoder.Info);
    return status;
}

}  // namespace imaging
