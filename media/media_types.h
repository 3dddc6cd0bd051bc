// Media type records: freeing, deleting, copying, comparing, an owner for the ones the platform
// hands out and an owner by value for the ones our filters keep.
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

// Owns one AM_MEDIA_TYPE* in task memory and deletes it once.
class MediaTypePtr {
public:
    MediaTypePtr() = default;
    explicit MediaTypePtr(AM_MEDIA_TYPE* adopted) : mt_(adopted) {}
    MediaTypePtr(const MediaTypePtr&) = delete;
    MediaTypePtr& operator=(const MediaTypePtr&) = delete;
    MediaTypePtr(MediaTypePtr&& other) noexcept : mt_(other.Detach()) {}
    MediaTypePtr& operator=(MediaTypePtr&& other) noexcept {
        if (this != &other) { Reset(); mt_ = other.Detach(); }
        return *this;
    }
    ~MediaTypePtr() { Reset(); }

    AM_MEDIA_TYPE* Get() const { return mt_; }
    AM_MEDIA_TYPE* operator->() const { return mt_; }
    explicit operator bool() const { return mt_ != nullptr; }
    // Deletes what is held and hands out the slot for an out-parameter.
    AM_MEDIA_TYPE** Put() { Reset(); return &mt_; }
    void Reset() { DeleteMediaType(Detach()); }
    AM_MEDIA_TYPE* Detach() { AM_MEDIA_TYPE* mt = mt_; mt_ = nullptr; return mt; }

private:
    AM_MEDIA_TYPE* mt_ = nullptr;
};

// Owns one AM_MEDIA_TYPE by value: copies get their own format block, freed with the record.
// A copy that cannot be made leaves an empty type.
class MediaType {
public:
    MediaType() = default;
    explicit MediaType(const AM_MEDIA_TYPE& source) { Assign(source); }
    MediaType(const MediaType& other) { Assign(other.mt_); }
    MediaType& operator=(const MediaType& other) {
        if (this != &other) { FreeMediaType(mt_); Assign(other.mt_); }
        return *this;
    }
    ~MediaType() { FreeMediaType(mt_); }

    const AM_MEDIA_TYPE& Get() const { return mt_; }
    AM_MEDIA_TYPE& Get() { return mt_; }
    bool Empty() const { return IsEqualGUID(mt_.majortype, GUID_NULL); }

private:
    void Assign(const AM_MEDIA_TYPE& source) {
        if (FAILED(CopyMediaType(&mt_, &source))) ZeroMemory(&mt_, sizeof mt_);
    }

    AM_MEDIA_TYPE mt_{};
};
