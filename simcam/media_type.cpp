/*
 * Gives checked access to the format block of a media type and builds the RGB24 type. The two
 * accessors return a pointer into the caller's type, so it lives no longer than that type.
 */
#include "simcam/media_type.h"

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat < sizeof(WAVEFORMATEX) || !mt.pbFormat)
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

MediaType MakeVideoRgb24(int width, int height, REFERENCE_TIME frameInterval) {
    VIDEOINFOHEADER vih;
    ZeroMemory(&vih, sizeof vih);
    const DWORD stride = ((static_cast<DWORD>(width) * 3) + 3) & ~3u;
    vih.AvgTimePerFrame = frameInterval;
    // frameInterval is in 100 ns units and must not be zero. 8ull widens the product to 64 bits:
    // 640x480 at 333333 gives 921600 bytes a frame, 221184221 bits a second.
    vih.dwBitRate = static_cast<DWORD>(stride * height * 8ull * 10000000ull / frameInterval);
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = BI_RGB;
    vih.bmiHeader.biSizeImage = stride * height;
    return MakeVideoType(MEDIASUBTYPE_RGB24, vih);
}

