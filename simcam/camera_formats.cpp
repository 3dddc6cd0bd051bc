/*
 * Turns a camera's device flags into frame formats and these into DirectShow media types, then
 * reads such types back for labels and comparison. The subtype alone carries the format on the way
 * back, so the subtypes written here and those recognised must stay in step. The byte counts also
 * size the buffers and length checks of the frame writer.
 */
#include "simcam/camera_formats.h"

#include "simcam/device_config.h"

#include <uuids.h>

#include <cstdlib>
#include <cwchar>

namespace simcam {

std::vector<VideoFormat> VideoFormatsOf(DWORD flags) {
    std::vector<VideoFormat> formats;
    if (flags & kFormatMjpg) formats.push_back(VideoFormat::Mjpg);
    if (flags & kFormatNv12) formats.push_back(VideoFormat::Nv12);
    if (flags & kFormatYuy2) formats.push_back(VideoFormat::Yuy2);
    // RGB24 doubles as the fallback, so the list is never empty, and the single push keeps it from
    // appearing twice.
    if (formats.empty() || (flags & kAlsoRgb24)) formats.push_back(VideoFormat::Rgb24);
    return formats;
}

long LargestFrameBytes(VideoFormat format, int width, int height) {
    const long pixels = static_cast<long>(width) * height;
    switch (format) {
    case VideoFormat::Yuy2: return pixels * 2;
    // Twelve bits a pixel: 640 x 480 gives 307200 * 3 / 2 = 460800 bytes.
    case VideoFormat::Nv12: return pixels * 3 / 2;
    // What webcams announce for their JPEG frames, three bytes a pixel: at quality 90 the
    // test picture takes well under a tenth of it.
    case VideoFormat::Mjpg: return pixels * 3;
    case VideoFormat::Rgb24: break;
    }
    // RGB rows are padded to a multiple of four bytes: a width of 642 needs 1926 bytes and takes
    // 1928.
    return static_cast<long>((static_cast<unsigned long>(width) * 3 + 3) & ~3ul) * height;
}

MediaType MakeVideoType(VideoFormat format, int width, int height, REFERENCE_TIME frameInterval) {
    if (format == VideoFormat::Rgb24) return MakeVideoRgb24(width, height, frameInterval);
    struct Kind { GUID Subtype; DWORD FourCc; WORD BitCount; };
    const Kind kind = format == VideoFormat::Yuy2   ? Kind{MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16}
                      : format == VideoFormat::Nv12 ? Kind{MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12}
                                                    : Kind{MEDIASUBTYPE_MJPG, MAKEFOURCC('M', 'J', 'P', 'G'), 24};
    const long bytes = LargestFrameBytes(format, width, height);
    VIDEOINFOHEADER vih;
    ZeroMemory(&vih, sizeof vih);
    vih.AvgTimePerFrame = frameInterval;
    // The interval counts 100 ns units and must not be zero. The ull factors keep the product in
    // 64 bits: YUY2 at 640 x 480 and an interval of 333333 gives 614400 * 8 * 10000000 / 333333 =
    // 147456147 bits a second.
    vih.dwBitRate = static_cast<DWORD>(bytes * 8ull * 10000000ull / frameInterval);
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = kind.BitCount;
    vih.bmiHeader.biCompression = kind.FourCc;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    return MakeVideoType(kind.Subtype, vih, format == VideoFormat::Mjpg);
}

std::wstring FormatLabel(const AM_MEDIA_TYPE& mt) {
    const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
    if (!vih) return L"?";
    // Indexed by the value of VideoFormat, so the order must follow the enum.
    static const wchar_t* const kNames[] = {L"", L" YUY2", L" NV12", L" MJPG"};
    wchar_t label[40];
    swprintf(label, 40, L"%ld x %ld%ls", vih->bmiHeader.biWidth, std::labs(vih->bmiHeader.biHeight),
             kNames[static_cast<int>(VideoFormatOf(mt))]);
    return label;
}

// The sign of the height, which only tells the row order, and the frame interval are left out of
// the comparison. A type without a video format block equals nothing, not even itself.
bool SameListedFormat(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    const VIDEOINFOHEADER* va = VideoInfoOf(a);
    const VIDEOINFOHEADER* vb = VideoInfoOf(b);
    return va && vb && IsEqualGUID(a.subtype, b.subtype) && va->bmiHeader.biWidth == vb->bmiHeader.biWidth &&
           std::labs(va->bmiHeader.biHeight) == std::labs(vb->bmiHeader.biHeight);
}

VideoFormat VideoFormatOf(const AM_MEDIA_TYPE& mt) {
    if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_YUY2)) return VideoFormat::Yuy2;
    if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_NV12)) return VideoFormat::Nv12;
    if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_MJPG)) return VideoFormat::Mjpg;
    return VideoFormat::Rgb24;
}

}  // namespace simcam
