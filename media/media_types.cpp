/*
 * Manages what an AM_MEDIA_TYPE can own, a task-memory format block and a reference on pUnk, and
 * builds and compares such records. Deep copies go through CopyMediaType, which
 * CreateMediaTypeCopy and the MediaType class build on, and FreeMediaType gives back what it took.
 * MakeVideoType and MakePcm fill a temporary record that borrows its format block, and rely on
 * that copy to give the result a block of its own.
 */
#include "media/media_types.h"

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    mt.formattype = GUID_NULL;
    if (mt.pUnk) mt.pUnk->Release();
    mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source) return E_POINTER;
    if (target == source) return E_INVALIDARG;
    *target = *source;
    // The assignment has just brought over the source's pointer; dropping it at once keeps two
    // records from freeing one block.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    // A size without a block (or a block without a size) carries no format.
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // No reference has been taken yet, so the copied pointer must go, or a later free
            // would release an object the target never held.
            target->pUnk = nullptr;
            target->formattype = GUID_NULL;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk) target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE* source) {
    if (!source) return nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    if (FAILED(CopyMediaType(mt, source))) {
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE& partial) {
    // GUID_NULL is a wildcard on the partial side alone: a partial type that names a subtype does
    // not match a full type whose subtype is GUID_NULL.
    auto agrees = [](const GUID& named, const GUID& actual) {
        return IsEqualGUID(named, GUID_NULL) || IsEqualGUID(named, actual);
    };
    return agrees(partial.majortype, full.majortype) && agrees(partial.subtype, full.subtype) &&
           agrees(partial.formattype, full.formattype);
}

bool SameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return IsEqualGUID(a.majortype, b.majortype) && IsEqualGUID(a.subtype, b.subtype) &&
           IsEqualGUID(a.formattype, b.formattype) && a.cbFormat == b.cbFormat &&
           (a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

bool NextMediaType(IEnumMediaTypes* types, MediaType& type) {
    AM_MEDIA_TYPE* record = nullptr;
    const HRESULT hr = types->Next(1, &record, nullptr);
    const bool handed = record != nullptr;
    // Adopted whatever the call returned, so a record that came along with a failure is freed too.
    type = MediaType::Adopt(record);
    return hr == S_OK && handed;
}

MediaType MakeVideoType(const GUID& subtype, const VIDEOINFOHEADER& vih, bool compressed) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = compressed ? FALSE : TRUE;
    mt.lSampleSize = compressed ? 0 : vih.bmiHeader.biSizeImage;
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof vih;
    // The cast is needed because the field is not const. The record borrows the caller's header
    // and must not be freed here.
    mt.pbFormat = reinterpret_cast<BYTE*>(const_cast<VIDEOINFOHEADER*>(&vih));
    return MediaType(mt);  // copies the format block
}

MediaType MakePcm(int samplesPerSec, int bitsPerSample, int channels) {
    WAVEFORMATEX wfx;
    ZeroMemory(&wfx, sizeof wfx);
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
    wfx.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    // Bytes of one sample across the channels: 2 channels of 16 bits give 4, and at 44100 samples
    // a second the byte rate becomes 176400.
    wfx.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof mt);
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = wfx.nBlockAlign;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof wfx;
    mt.pbFormat = reinterpret_cast<BYTE*>(&wfx);
    return MediaType(mt);
}
