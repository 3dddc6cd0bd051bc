// Media types owned by value: the format block is deep-copied and freed with the record.
#pragma once

#include <dshow.h>

#include <vector>

void FreeMediaTypeContents(AM_MEDIA_TYPE& mt);
HRESULT CopyMediaTypeTo(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src);
// A task-memory copy for callers that free it with DeleteMediaType semantics.
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& src);
// True when every non-null field of the partial type agrees with the full one.
bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE& partial);
bool SameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

class MediaType {
public:
    MediaType() { ZeroMemory(&mt_, sizeof mt_); }
    explicit MediaType(const AM_MEDIA_TYPE& src) : MediaType() { CopyMediaTypeTo(mt_, src); }
    MediaType(const MediaType& o) : MediaType(o.mt_) {}
    MediaType& operator=(const MediaType& o) {
        if (this != &o) { FreeMediaTypeContents(mt_); CopyMediaTypeTo(mt_, o.mt_); }
        return *this;
    }
    ~MediaType() { FreeMediaTypeContents(mt_); }
    const AM_MEDIA_TYPE& Get() const { return mt_; }
    AM_MEDIA_TYPE& Get() { return mt_; }

private:
    AM_MEDIA_TYPE mt_;
};

using MediaTypeTable = std::vector<MediaType>;

MediaType MakeVideoRgb24(int width, int height, REFERENCE_TIME frameInterval);
MediaType MakePcm(int samplesPerSec, int bitsPerSample, int channels);
// Video frame geometry of a FORMAT_VideoInfo type, or null.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt);
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt);
