#include "media/frame_layout.h"

#include <dvdmedia.h>

#include <climits>
#include <cstdlib>


namespace {

// Subtypes made from a four-character code share this tail (XXXXXXXX-0000-0010-8000-00AA00389B71).
bool IsFourCc(const GUID& subtype, DWORD* code) {
    static const GUID kTail = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    if (subtype.Data2 != kTail.Data2 || subtype.Data3 != kTail.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (subtype.Data4[i] != kTail.Data4[i]) return false;
    *code = subtype.Data1;
    return true;
}

constexpr DWORD FourCc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

bool FormatOfSubtype(const GUID& subtype, imaging::FrameFormat* format) {
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) {
        *format = imaging::FrameFormat::Bgr24;
        return true;
    }
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB32)) {
        *format = imaging::FrameFormat::Bgr32;
        return true;
    }
    DWORD code = 0;
    if (!IsFourCc(subtype, &code)) return false;
    if (code == FourCc('Y', 'U', 'Y', '2') || code == FourCc('Y', 'U', 'Y', 'V')) *format = imaging::FrameFormat::Yuy2;
    else if (code == FourCc('U', 'Y', 'V', 'Y')) *format = imaging::FrameFormat::Uyvy;
    else if (code == FourCc('N', 'V', '1', '2')) *format = imaging::FrameFormat::Nv12;
    else if (code == FourCc('I', '4', '2', '0') || code == FourCc('I', 'Y', 'U', 'V')) *format = imaging::FrameFormat::I420;
    else if (code == FourCc('M', 'J', 'P', 'G')) *format = imaging::FrameFormat::Mjpg;
    else return false;
    return true;
}

// The picture header of either video information block; null when the block is too short.
const BITMAPINFOHEADER* PictureHeaderOf(const AM_MEDIA_TYPE& mt) {
    if (!mt.pbFormat) return nullptr;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

}  // namespace

bool FrameLayoutOf(const AM_MEDIA_TYPE& mt, imaging::FrameLayout* layout) {
    if (!layout || !IsEqualGUID(mt.majortype, MEDIATYPE_Video)) return false;
    imaging::FrameFormat format;
    if (!FormatOfSubtype(mt.subtype, &format)) return false;
    const BITMAPINFOHEADER* header = PictureHeaderOf(mt);
    if (!header || header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == LONG_MIN) return false;
    imaging::FrameLayout out;
    out.Format = format;
    out.Width = header->biWidth;
    out.Height = std::abs(header->biHeight);
    // RGB rows go bottom-up unless the height is negative; YUV is always stored top row first.
    out.TopDown = (format == imaging::FrameFormat::Bgr24 || format == imaging::FrameFormat::Bgr32) && header->biHeight < 0;
    out.Stride = 0;
    *layout = out;
    return true;
}

bool IsRgbVideo(const AM_MEDIA_TYPE& mt) {
    return IsEqualGUID(mt.majortype, MEDIATYPE_Video) &&
           (IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24) || IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB32));
}

const GUID* const kPreferredSubtypes[kPreferredSubtypeCount] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2,
                                                                &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_MJPG};

int SubtypePreference(const GUID& subtype) {
    for (int i = 0; i < kPreferredSubtypeCount; ++i)
        if (IsEqualGUID(subtype, *kPreferredSubtypes[i])) return i;
    return kPreferredSubtypeCount;
}
