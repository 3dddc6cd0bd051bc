/*
 * Turns a raw webcam frame in one of four formats into a bottom-up 24-bit picture and measures it
 * against the drawn test picture. DecodeWebcamFrame checks the byte count of the uncompressed
 * formats before reading them and leaves MJPG to libjpeg. Every path fills the same padded layout,
 * so the stamp reader and the comparison need not know the format. A wrong length, a wrong size or
 * a libjpeg error comes back through Ok and Error.
 */
#include "tests/simcam/webcam_frames.h"

#include "simcam/test_picture.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// Bytes of a row rounded up to a multiple of 4: width 5 needs 15, and 15 + 3 = 18 masks down to
// 16.
size_t Stride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

// The long literals match what lround returns, so that std::min and std::max deduce one type.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::min(255L, std::max(0L, std::lround(v)))); }

// yTop counts rows from the top while the buffer starts with the bottom one, hence the flip. White
// at y 235 with u and v 128 gives c = 254.9, which rounds to 255 in all three channels; y 16 gives
// 0.
void PutPixel(std::vector<uint8_t>& bgr, int width, int height, int x, int yTop, int y, int u, int v) {
    const double c = 1.164 * (y - 16), d = u - 128, e = v - 128;
    uint8_t* p = bgr.data() + static_cast<size_t>(height - 1 - yTop) * Stride(width) + x * 3;
    p[0] = Clamp(c + 2.018 * d);
    p[1] = Clamp(c - 0.391 * d - 0.813 * e);
    p[2] = Clamp(c + 1.596 * e);
}

// Base has to stay the first member: libjpeg hands back only a pointer to it, which the callbacks
// cast to the whole struct.
struct JpegErrors {
    jpeg_error_mgr Base;
    std::jmp_buf Return;
    int Warnings = 0;
    char Message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in DecodeJpeg
// once the message is stored.
void JpegFails(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->Message);
    std::longjmp(e->Return, 1);
}

// Negative levels are warnings about corrupt data; the others are trace messages and are dropped.
void JpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ++reinterpret_cast<JpegErrors*>(cinfo->err)->Warnings;
}

void DecodeJpeg(const uint8_t* frame, size_t length, int width, int height, DecodedFrame* out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    // Zeroed before setjmp, so that the failure branch can destroy the struct even when creating
    // it is what failed.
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
        JSAMPROW row = out->Bgr.data() + static_cast<size_t>(height - 1 - cinfo.output_scanline) * Stride(width);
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
    out.Bgr.assign(Stride(width) * height, 0);
    const size_t pixels = static_cast<size_t>(width) * height;
    switch (format) {
    case WebcamFormat::Rgb24:
        if (length != out.Bgr.size()) { out.Error = "length"; return out; }
        std::memcpy(out.Bgr.data(), frame, length);
        break;
    case WebcamFormat::Yuy2:
        if (length != pixels * 2) { out.Error = "length"; return out; }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x += 2) {
                // Four bytes, Y0 U Y1 V, describe two neighbouring pixels that share their colour,
                // so the width must be even.
                const uint8_t* q = frame + (static_cast<size_t>(y) * width + x) * 2;
                PutPixel(out.Bgr, width, height, x, y, q[0], q[1], q[3]);
                PutPixel(out.Bgr, width, height, x + 1, y, q[2], q[1], q[3]);
            }
        break;
    case WebcamFormat::Nv12:
        if (length != pixels * 3 / 2) { out.Error = "length"; return out; }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The U and V pairs follow the luma plane at half resolution: x 5, y 3 reads
                // chroma row 1 at byte 4, as do the other pixels of its 2 by 2 block.
                const uint8_t* c = frame + pixels + static_cast<size_t>(y / 2) * width + (x & ~1);
                PutPixel(out.Bgr, width, height, x, y, frame[static_cast<size_t>(y) * width + x], c[0], c[1]);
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
        // The stored length counts its own two bytes but not the marker's: a length of 0x0043
        // moves on by 2 + 67 = 69.
        at += 2 + ((static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return false;
}

bool ReadStampByLuma(const std::vector<uint8_t>& bgr, uint32_t* number) {
    // Four marker pixels and 32 bits, lowest bit first: number 5 lights pixels 4 and 6.
    if (bgr.size() < 36 * 3) return false;
    auto luma = [&](int i) { return (bgr[i * 3] + bgr[i * 3 + 1] + bgr[i * 3 + 2]) / 3; };
    // The marker: red, green, blue then white; of these only white is bright in every channel.
    if (luma(3) < 160) return false;
    uint32_t n = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (luma(4 + bit) >= 128) n |= 1u << bit;
    *number = n;
    return true;
}

double RmseAgainstTestPicture(const std::vector<uint8_t>& bgr, int width, int height, uint32_t number) {
    std::vector<uint8_t> expected(Stride(width) * height);
    DrawTestPicture(expected.data(), expected.size(), width, height, number, 0);
    // Far above 255, the largest difference two bytes can have, so a picture of the wrong size
    // cannot pass for a close match.
    if (expected.size() != bgr.size()) return 1e9;
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            const size_t i = static_cast<size_t>(y) * Stride(width) + x;
            const double d = static_cast<double>(bgr[i]) - expected[i];
            sum += d * d;
        }
    return std::sqrt(sum / (static_cast<double>(width) * height * 3));
}
