// Media type records: freeing, deleting, copying, comparing, and the one owner of a record,
// by value, for the ones our filters keep and the ones the platform hands out.
#pragma once

#include <dshow.h>

// Frees what the record owns (format block, held object) and leaves it with none.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a task-memory record the platform allocated (GetFormat, IEnumMediaTypes::Next), then the record.
void DeleteMediaType(AM_MEDIA_TYPE* mt);
// Deep copy: the target gets its own format block and its own reference on the held object.
// On failure the target holds nothing. The target must not own anything yet.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A new task-memory record holding a deep copy (freed by DeleteMediaType), or null.
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE* source);
// True when every GUID the partial type names agrees with the full one.
bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE& partial);
// Same GUIDs and the same format block, byte for byte.
bool SameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// Owns one AM_MEDIA_TYPE by value: copies get their own format block, freed with the record.
// A copy that cannot be made leaves an empty type. A record the platform allocated in task
// memory is taken over whole (Adopt, Put), without a copy.
class MediaType {
public:
    MediaType() = default;
    explicit MediaType(const AM_MEDIA_TYPE& source) { Assign(source); }
    MediaType(const MediaType& other) { Assign(other.Get()); }
    MediaType& operator=(const MediaType& other) {
        if (this != &other) { Clear(); Assign(other.Get()); }
        return *this;
    }
    // A move takes the format block and the held object along and leaves the source empty.
    MediaType(MediaType&& other) noexcept : mt_(other.Release()) {}
    MediaType& operator=(MediaType&& other) noexcept {
        if (this != &other) { Clear(); mt_ = other.Release(); }
        return *this;
    }
    ~MediaType() { Clear(); }

    // Takes over a task-memory record (GetStreamCaps, IEnumMediaTypes::Next): its format block
    // and held object, then frees the record itself. Null gives an empty type.
    static MediaType Adopt(AM_MEDIA_TYPE* record) {
        MediaType type;
        type.received_ = record;
        type.Settle();
        return type;
    }
    // Frees what is held and hands out the slot of an out-parameter, as in
    // `config->GetFormat(type.Put())`. The record the callee leaves there is taken over at the
    // next look at this type, so a check in the same expression as the call already sees it.
    AM_MEDIA_TYPE** Put() {
        Clear();
        return &received_;
    }

    const AM_MEDIA_TYPE& Get() const { Settle(); return mt_; }
    AM_MEDIA_TYPE& Get() { Settle(); return mt_; }
    bool Empty() const { return IsEqualGUID(Get().majortype, GUID_NULL); }

private:
    void Assign(const AM_MEDIA_TYPE& source) {
        if (FAILED(CopyMediaType(&mt_, &source))) ZeroMemory(&mt_, sizeof mt_);
    }
    // Moves a received record's contents into the value and frees the record.
    void Settle() const {
        if (!received_) return;
        mt_ = *received_;
        CoTaskMemFree(received_);
        received_ = nullptr;
    }
    void Clear() {
        Settle();
        FreeMediaType(mt_);
        ZeroMemory(&mt_, sizeof mt_);
    }
    AM_MEDIA_TYPE Release() {
        Settle();
        AM_MEDIA_TYPE taken = mt_;
        ZeroMemory(&mt_, sizeof mt_);
        return taken;
    }

    // Both change when a received record is taken over, which a const look may do.
    mutable AM_MEDIA_TYPE mt_{};
    mutable AM_MEDIA_TYPE* received_ = nullptr;
};

// Takes the enumerator's next record over into `type`. False at the end of the list, and when
// the enumerator says it handed one out but left none; a record of major type GUID_NULL counts.
bool NextMediaType(IEnumMediaTypes* types, MediaType& type);

// A video type of FORMAT_VideoInfo around the header given: samples of the header's image size,
// or of varying length for compressed frames.
MediaType MakeVideoType(const GUID& subtype, const VIDEOINFOHEADER& vih, bool compressed = false);
// Uncompressed sound of a FORMAT_WaveFormatEx type, as microphones offer it.
MediaType MakePcm(int samplesPerSec, int bitsPerSample, int channels);
