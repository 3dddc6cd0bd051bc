/*
 * Builds the format blocks and media types that describe an MPEG-2 video stream and an MPEG audio
 * stream to the demultiplexer. A block function returns the bytes in a vector, and the matching
 * type function wraps that vector in an AM_MEDIA_TYPE through FixedType. The caller makes the
 * block first and keeps it alive and unresized for as long as the media type is in use, because
 * the type only points into it.
 */
#include "app/graph/mpeg2_formats.h"

#include <dvdmedia.h>

#include <cstddef>
#include <cstring>

#include "media/dshow_uuids.h"

namespace {

constexpr DWORD kMainProfile = 2, kMainLevel = 2;  // AM_MPEG2Profile_Main, AM_MPEG2Level_Main

// Main profile at main level, 720x480 at 29.97 frames a second.
const BYTE kSequenceHeader[86] = {
    0x00, 0x00, 0x01, 0xb3, 0x2d, 0x01, 0xe0, 0x24, 0x09, 0xc4, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12,
    0x13, 0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16,
    0x16, 0x16, 0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18,
    0x18, 0x19, 0x1a, 0x1a, 0x1a, 0x1a, 0x19, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1c, 0x1c, 0x1c, 0x1c, 0x1e, 0x1e,
    0x1e, 0x1f, 0x1f, 0x21, 0x00, 0x00, 0x01, 0xb5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};

// The MPEG-1 audio wave format (MPEG1WAVEFORMAT), spelled out for a fixed layout.
#pragma pack(push, 1)
struct Mpeg1AudioFormat {
    WAVEFORMATEX wfx;
    WORD headLayer;
    DWORD headBitrate;
    WORD headMode;
    WORD headModeExt;
    WORD headEmphasis;
    WORD headFlags;
    DWORD ptsLow;
    DWORD ptsHigh;
};
#pragma pack(pop)
// The packing gives 18 bytes of WAVEFORMATEX and 22 bytes of MPEG fields; padding would shift
// fields that a reader of the block finds by offset.
static_assert(sizeof(Mpeg1AudioFormat) == 40, "MPEG-1 audio format block is 40 bytes");

AM_MEDIA_TYPE FixedType(const GUID& major, const GUID& sub, const GUID& format, std::vector<BYTE>& block) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = major;
    mt.subtype = sub;
    mt.bFixedSizeSamples = TRUE;
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = 0;
    mt.formattype = format;
    mt.pUnk = nullptr;
    mt.cbFormat = static_cast<ULONG>(block.size());
    // The vector keeps ownership of these bytes, so the type must not go to a routine that frees
    // pbFormat.
    mt.pbFormat = block.data();
    return mt;
}

}  // namespace

std::vector<BYTE> Mpeg2VideoFormatBlock() {
    // The sequence header takes the place of the one-element array at the end of MPEG2VIDEOINFO,
    // so the block is 132 + 86 = 218 bytes, not the whole structure plus the header.
    const size_t fixed = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    std::vector<BYTE> block(fixed + sizeof kSequenceHeader, 0);
    MPEG2VIDEOINFO info{};
    VIDEOINFOHEADER2& h = info.hdr;
    SetRect(&h.rcSource, 0, 0, 720, 480);
    SetRectEmpty(&h.rcTarget);
    h.dwBitRate = 4000000;
    h.dwBitErrorRate = 0;
    // In units of 100 ns: 10,000,000 / 333,667 gives 29.97 frames a second.
    h.AvgTimePerFrame = 333667;
    h.dwPictAspectRatioX = 4;
    h.dwPictAspectRatioY = 3;
    h.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    h.bmiHeader.biWidth = 720;
    h.bmiHeader.biHeight = 480;
    h.bmiHeader.biXPelsPerMeter = 2000;
    h.bmiHeader.biYPelsPerMeter = 53031;
    info.dwStartTimeCode = 455832;
    info.cbSequenceHeader = sizeof kSequenceHeader;
    info.dwProfile = kMainProfile;
    info.dwLevel = kMainLevel;
    info.dwFlags = 0;
    memcpy(block.data(), &info, fixed);
    memcpy(block.data() + fixed, kSequenceHeader, sizeof kSequenceHeader);
    return block;
}

std::vector<BYTE> Mpeg1AudioFormatBlock() {
    Mpeg1AudioFormat f{};
    f.wfx.wFormatTag = 0x0050;  // MPEG
    f.wfx.nChannels = 2;
    f.wfx.nSamplesPerSec = 48000;
    f.wfx.nAvgBytesPerSec = 32000;
    // One layer II frame holds 1152 samples: 1152 / 48000 s at 32000 bytes a second is 768 bytes.
    f.wfx.nBlockAlign = 768;
    f.wfx.wBitsPerSample = 0;
    f.wfx.cbSize = 22;
    f.headLayer = 2;  // layer II
    f.headBitrate = 256000;
    f.headMode = 1;  // stereo
    f.headModeExt = 1;
    f.headEmphasis = 1;
    f.headFlags = 0x001C;
    const BYTE* p = reinterpret_cast<const BYTE*>(&f);
    return std::vector<BYTE>(p, p + sizeof f);
}

AM_MEDIA_TYPE DemuxVideoType(std::vector<BYTE>& block) {
    return FixedType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, block);
}

AM_MEDIA_TYPE DemuxAudioType(std::vector<BYTE>& block) {
    return FixedType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx, block);
}
