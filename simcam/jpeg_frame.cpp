/*
 * Compresses one picture per call with libjpeg straight into the caller's buffer, and walks a
 * JPEG's marker segments to strip its tables or find its scan. No state survives a call. A fatal
 * libjpeg error, a full buffer included, jumps back into EncodeJpegFrame and becomes length 0.
 * Tables are cut out in place after encoding, so capacity must hold the frame with them even when
 * they are not wanted.
 */
#include "simcam/jpeg_frame.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace simcam {
namespace {

constexpr int kQuality = 90;
constexpr uint8_t kDht = 0xC4, kSos = 0xDA, kSoi = 0xD8;

struct JumpingErrorManager {
    // Must stay the first member: cinfo->err points here, and ReturnToCaller casts that pointer
    // back to the whole struct.
    jpeg_error_mgr Base;
    std::jmp_buf Return;
};

// libjpeg requires that error_exit does not return; its default would end the process.
void ReturnToCaller(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JumpingErrorManager*>(cinfo->err)->Return, 1); }

// A destination of fixed room: running out of it is an error (the frame does not fit).
void NoRoomLeft(j_compress_ptr) {}
boolean RoomExhausted(j_compress_ptr cinfo) {
    ERREXIT(cinfo, JERR_BUFFER_SIZE);
    return FALSE;
}

// Removes the DHT segments in front of the scan; the frame's new length.
size_t DropHuffmanTables(uint8_t* jpeg, size_t length) {
    // Both start behind the two SOI bytes. out falls behind in by the bytes dropped so far, so
    // source and target may overlap, hence memmove.
    size_t in = 2, out = 2;
    while (in + 4 <= length && jpeg[in] == 0xFF) {
        const uint8_t marker = jpeg[in + 1];
        // The big-endian length counts itself but not the two marker bytes: 0x01 0xA2 is 418, so
        // the segment spans 420.
        const size_t segment = 2 + ((static_cast<size_t>(jpeg[in + 2]) << 8) | jpeg[in + 3]);
        if (marker == kSos || in + segment > length) break;
        if (marker != kDht) {
            memmove(jpeg + out, jpeg + in, segment);
            out += segment;
        }
        in += segment;
    }
    memmove(jpeg + out, jpeg + in, length - in);
    return out + (length - in);
}

}  // namespace

size_t EncodeJpegFrame(const uint8_t* bgr, int width, int height, bool huffmanTables, uint8_t* out,
                       size_t capacity) {
    if (!bgr || !out || width <= 0 || height <= 0) return 0;
    // Rows are rounded up to 4 bytes: width 5 gives 15, padded to 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    // The picture is bottom-up: the JPEG's first row is its last one, handed over in place.
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) rows[r] = const_cast<JSAMPLE*>(bgr + static_cast<size_t>(height - 1 - r) * stride);

    jpeg_compress_struct cinfo;
    JumpingErrorManager errors;
    jpeg_destination_mgr destination;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&errors, 0, sizeof errors);
    std::memset(&destination, 0, sizeof destination);
    cinfo.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = ReturnToCaller;
    // An error anywhere below lands here. The zeroed cinfo lets destroy run even if create itself
    // failed.
    if (setjmp(errors.Return)) {
        jpeg_destroy_compress(&cinfo);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    destination.next_output_byte = out;
    destination.free_in_buffer = capacity;
    destination.init_destination = NoRoomLeft;
    destination.empty_output_buffer = RoomExhausted;
    destination.term_destination = NoRoomLeft;
    cinfo.dest = &destination;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    // Needs in_color_space set before it and resets the other parameters, so quality, coding and
    // sampling must follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    cinfo.optimize_coding = FALSE;  // the standard tables, which a decoder supplies when DHT is missing
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.comp_info[0].h_samp_factor = 2;  // 4:2:2: chroma halved across, whole down
    cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_scanlines(&cinfo, rows.data(), static_cast<JDIMENSION>(height));
    jpeg_finish_compress(&cinfo);
    const size_t length = capacity - destination.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    return huffmanTables ? length : DropHuffmanTables(out, length);
}

// Also gives 0 when a segment runs past length, so a caller can't tell a truncated header from a
// missing scan.
size_t JpegScanDataOffset(const uint8_t* jpeg, size_t length) {
    if (length < 4 || jpeg[0] != 0xFF || jpeg[1] != kSoi) return 0;
    size_t at = 2;
    while (at + 4 <= length && jpeg[at] == 0xFF) {
        const size_t segment = 2 + ((static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
        if (at + segment > length) return 0;
        if (jpeg[at + 1] == kSos) return at + segment;
        at += segment;
    }
    return 0;
}

}  // namespace simcam
