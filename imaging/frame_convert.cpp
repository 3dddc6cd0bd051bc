#include "imaging/frame_convert.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include "imaging/mjpg_frame.h"

namespace imaging {

namespace {

// libyuv takes sizes and strides as int: anything larger is refused before it gets there.
constexpr size_t kMaxRowBytes = INT_MAX;

bool Multiply(size_t a, size_t b, size_t* product) {
    if (a != 0 && b > SIZE_MAX / a) return false;
    *product = a * b;
    return true;
}

bool Add(size_t a, size_t b, size_t* sum) {
    if (b > SIZE_MAX - a) return false;
    *sum = a + b;
    return true;
}

size_t HalfUp(int n) { return (static_cast<size_t>(n) + 1) / 2; }

// Where the planes of an uncompressed frame lie and how many bytes they take.
struct Planes {
    size_t Stride = 0;        // of the first plane
    size_t ChromaStride = 0;  // 4:2:0 only
    size_t ChromaOffset = 0;  // NV12's UV plane, I420's U plane
    size_t ChromaBytes = 0;   // one chroma plane
    size_t Total = 0;
};

// The bytes of a row of the first plane when the layout does not say.
bool NaturalRowBytes(FrameFormat format, int width, size_t* bytes) {
    const size_t w = static_cast<size_t>(width);
    switch (format) {
        case FrameFormat::Bgr24:
            if (!Multiply(w, 3, bytes) || !Add(*bytes, 3, bytes)) return false;
            *bytes &= ~size_t{3};  // rows end on a 4-byte boundary, as in a BMP
            return true;
        case FrameFormat::Bgr32: return Multiply(w, 4, bytes);
        case FrameFormat::Yuy2:
        case FrameFormat::Uyvy: return Multiply(HalfUp(width), 4, bytes);
        case FrameFormat::Nv12:
        case FrameFormat::I420: *bytes = w; return true;
        case FrameFormat::Mjpg: break;
    }
    return false;
}

bool PlanesOf(const FrameLayout& layout, Planes* planes) {
    if (layout.Width <= 0 || layout.Height <= 0) return false;
    size_t natural = 0;
    if (!NaturalRowBytes(layout.Format, layout.Width, &natural)) return false;
    Planes p;
    p.Stride = layout.Stride ? layout.Stride : natural;
    if (p.Stride < natural || p.Stride > kMaxRowBytes) return false;
    const size_t rows = static_cast<size_t>(layout.Height);
    if (!Multiply(p.Stride, rows, &p.ChromaOffset)) return false;
    const size_t chromaRows = HalfUp(layout.Height);
    if (layout.Format == FrameFormat::Nv12) {
        // The UV rows are as far apart as the Y rows, but never closer than their own bytes
        // (an odd width's natural Y stride is one byte short of them).
        const size_t uvRow = 2 * HalfUp(layout.Width);
        p.ChromaStride = p.Stride < uvRow ? uvRow : p.Stride;
        if (p.ChromaStride > kMaxRowBytes || !Multiply(p.ChromaStride, chromaRows, &p.ChromaBytes) ||
            !Add(p.ChromaOffset, p.ChromaBytes, &p.Total))
            return false;
    } else if (layout.Format == FrameFormat::I420) {
        // U and V rows are half as far apart as the Y rows.
        p.ChromaStride = (p.Stride + 1) / 2;
        size_t both = 0;
        if (!Multiply(p.ChromaStride, chromaRows, &p.ChromaBytes) || !Multiply(p.ChromaBytes, 2, &both) ||
            !Add(p.ChromaOffset, both, &p.Total))
            return false;
    } else {
        p.Total = p.ChromaOffset;
    }
    *planes = p;
    return true;
}

// Packed 4:2:2 has no direct call to 24-bit BGR in libyuv: its two calls (to 32-bit, then to
// 24-bit) go a band of rows at a time through a small buffer that stays in the cache.
ConvertStatus ConvertPacked422(const FrameLayout& layout, const uint8_t* frame, const Planes& planes, uint8_t* out,
                               int outStride) {
    constexpr int kBand = 16;
    const int width = layout.Width, height = layout.Height;
    if (width > INT_MAX / 4) return ConvertStatus::Unsupported;
    const int bandStride = width * 4;
    std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[static_cast<size_t>(bandStride) * kBand]);
    if (!band) return ConvertStatus::Unsupported;
    const int stride = static_cast<int>(planes.Stride);
    for (int top = 0; top < height; top += kBand) {
        const int rows = height - top < kBand ? height - top : kBand;
        const uint8_t* src = frame + static_cast<size_t>(top) * planes.Stride;
        const int failed = layout.Format == FrameFormat::Yuy2
                               ? libyuv::YUY2ToARGB(src, stride, band.get(), bandStride, width, rows)
                               : libyuv::UYVYToARGB(src, stride, band.get(), bandStride, width, rows);
        // The band's top row is the frame's row `top`, which is the output's row height-1-top.
        uint8_t* dst = out + static_cast<size_t>(height - 1 - top) * static_cast<size_t>(outStride);
        if (failed || libyuv::ARGBToRGB24(band.get(), bandStride, dst, -outStride, width, rows))
            return ConvertStatus::Unsupported;
    }
    return ConvertStatus::Ok;
}

ConvertStatus ConvertPlanes(const FrameLayout& layout, const uint8_t* frame, const Planes& planes, uint8_t* out,
                            int outStride) {
    const int width = layout.Width;
    // A negative height makes libyuv write the rows bottom-up.
    const int flip = -layout.Height;
    const int stride = static_cast<int>(planes.Stride);
    int failed = 0;
    switch (layout.Format) {
        case FrameFormat::Bgr24:
            libyuv::CopyPlane(frame, stride, out, outStride, width * 3, layout.TopDown ? flip : layout.Height);
            break;
        case FrameFormat::Bgr32:
            failed = libyuv::ARGBToRGB24(frame, stride, out, outStride, width, layout.TopDown ? flip : layout.Height);
            break;
        case FrameFormat::Yuy2:
        case FrameFormat::Uyvy: return ConvertPacked422(layout, frame, planes, out, outStride);
        case FrameFormat::Nv12:
            failed = libyuv::NV12ToRGB24(frame, stride, frame + planes.ChromaOffset, static_cast<int>(planes.ChromaStride),
                                         out, outStride, width, flip);
            break;
        case FrameFormat::I420: {
            const uint8_t* u = frame + planes.ChromaOffset;
            const int chromaStride = static_cast<int>(planes.ChromaStride);
            failed = libyuv::I420ToRGB24(frame, stride, u, chromaStride, u + planes.ChromaBytes, chromaStride, out,
                                         outStride, width, flip);
            break;
        }
        case FrameFormat::Mjpg: return ConvertStatus::Unsupported;
    }
    return failed ? ConvertStatus::Unsupported : ConvertStatus::Ok;
}

// The bytes past a row's pixels up to its 4-byte boundary, which no library call writes:
// zeroed, so pictures and files never carry stale memory.
void ClearRowPadding(uint8_t* out, int width, int height, size_t outStride) {
    const size_t pixels = static_cast<size_t>(width) * 3;
    if (pixels == outStride) return;
    for (int row = 0; row < height; ++row) std::memset(out + row * outStride + pixels, 0, outStride - pixels);
}

}  // namespace

size_t Bgr24PictureBytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    size_t stride = 0, bytes = 0;
    if (!NaturalRowBytes(FrameFormat::Bgr24, width, &stride) || stride > kMaxRowBytes ||
        !Multiply(stride, static_cast<size_t>(height), &bytes))
        return 0;
    return bytes;
}

size_t MinimumFrameBytes(const FrameLayout& layout) {
    if (Bgr24PictureBytes(layout.Width, layout.Height) == 0) return 0;
    if (layout.Format == FrameFormat::Mjpg) return 1;
    Planes planes;
    return PlanesOf(layout, &planes) ? planes.Total : 0;
}

ConvertStatus ConvertToBgr24(const FrameLayout& layout, const uint8_t* frame, size_t frameBytes, uint8_t* out,
                             size_t outBytes) {
    const size_t picture = Bgr24PictureBytes(layout.Width, layout.Height);
    if (picture == 0 || !out || outBytes < picture) return ConvertStatus::Unsupported;
    if (!frame || frameBytes == 0) return ConvertStatus::TooShort;
    const size_t outStride = picture / static_cast<size_t>(layout.Height);
    ConvertStatus status;
    if (layout.Format == FrameFormat::Mjpg) {
        status = DecodeMjpgFrame(layout.Width, layout.Height, frame, frameBytes, out, outStride);
    } else {
        Planes planes;
        if (!PlanesOf(layout, &planes)) return ConvertStatus::Unsupported;
        if (frameBytes < planes.Total) return ConvertStatus::TooShort;
        status = ConvertPlanes(layout, frame, planes, out, static_cast<int>(outStride));
    }
    if (status == ConvertStatus::Ok) ClearRowPadding(out, layout.Width, layout.Height, outStride);
    return status;
}

}  // namespace imaging
