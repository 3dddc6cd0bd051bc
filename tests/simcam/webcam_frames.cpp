#include "tests/simcam/webcam_frames.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

size_t Stride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::min(255L, std::max(0L, std::lround(v)))); }

void PutPixel(TestPicture& picture, int x, int row, int y, int u, int v) {
    const double c = 1.164 * (y - 16), d = u - 128, e = v - 128;
    uint8_t* p = &picture.Bgr[(static_cast<size_t>(row) * picture.Width + x) * 3];
    p[0] = Clamp(c + 2.018 * d);
    p[1] = Clamp(c - 0.391 * d - 0.813 * e);
    p[2] = Clamp(c + 1.596 * e);
}

struct JpegErrors {
    jpeg_error_mgr Base;
    std::jmp_buf Return;
    int Warnings = 0;
    char Message[JMSG_LENGTH_MAX] = {};
};

void JpegFails(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->Message);
    std::longjmp(e->Return, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ++reinterpret_cast<JpegErrors*>(cinfo->err)->Warnings;
}

void DecodeJpeg(const uint8_t* frame, size_t length, int width, int height, DecodedFrame* out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = JpegFails;
    errors.Base.emit_message = JpegMessage;
    if (setjmp(errors.Return)) {
        jpeg_destroy_decompress(&cinfo);
        out->Ok = false;
        out->Error = errors.Message;
        out->Warnings = errors.Warnings;
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(frame), static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (static_cast<int>(cinfo.output_width) != width || static_cast<int>(cinfo.output_height) != height) {
        out->Error = "picture of another size";
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out->Picture.Bgr[static_cast<size_t>(cinfo.output_scanline) * width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->Warnings = errors.Warnings;
    out->Ok = true;
}

}  // namespace

DecodedFrame DecodeWebcamFrame(WebcamFormat format, const uint8_t* frame, size_t length, int width, int height) {
    DecodedFrame out;
    out.Picture.Width = width;
    out.Picture.Height = height;
    out.Picture.Bgr.assign(static_cast<size_t>(width) * height * 3, 0);
    const size_t pixels = static_cast<size_t>(width) * height;
    switch (format) {
    case WebcamFormat::Rgb24:
        if (length != Stride(width) * height) { out.Error = "length"; return out; }
        PictureFromDibPixels(frame, length, width, height, true, &out.Picture);
        break;
    case WebcamFormat::Yuy2:
        if (length != pixels * 2) { out.Error = "length"; return out; }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x += 2) {
                const uint8_t* q = frame + (static_cast<size_t>(y) * width + x) * 2;
                PutPixel(out.Picture, x, y, q[0], q[1], q[3]);
                PutPixel(out.Picture, x + 1, y, q[2], q[1], q[3]);
            }
        break;
    case WebcamFormat::Nv12:
        if (length != pixels * 3 / 2) { out.Error = "length"; return out; }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* c = frame + pixels + static_cast<size_t>(y / 2) * width + (x & ~1);
                PutPixel(out.Picture, x, y, frame[static_cast<size_t>(y) * width + x], c[0], c[1]);
            }
        break;
    case WebcamFormat::Mjpg:
        DecodeJpeg(frame, length, width, height, &out);
        return out;
    }
    out.Ok = true;
    return out;
}

bool JpegHasHuffmanTables(const uint8_t* jpeg, size_t length) {
    size_t at = 2;
    while (at + 4 <= length && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        if (jpeg[at + 1] == 0xC4) return true;
        at += 2 + ((static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return false;
}
