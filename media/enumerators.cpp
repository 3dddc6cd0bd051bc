/*
 * Provides the pin and media type enumerators that filters hand out. ListEnumerator does the
 * counting and keeps the position, and asks the derived class through Count and HandOut for the
 * size of the list and for an item the caller will own. Each enumerator keeps its own list of
 * references or copies, so later changes to the caller's list do not reach it.
 */
#include "media/enumerators.h"

#include <algorithm>
#include <new>

#include "media/com_object.h"
#include "media/media_types.h"

namespace {

// Next/Skip/Reset over a list of items, for both enumerators.
template <typename Iface, typename Item, typename Derived>
class ListEnumerator : public SingleInterfaceObject<Iface> {
public:
    STDMETHODIMP Skip(ULONG count) override {
        // With 5 items and position 3, Skip(4) finds 2 left, moves to 5 and returns S_FALSE;
        // Skip(2) also moves to 5 but returns S_OK.
        const size_t left = Size() - position_;
        position_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }

protected:
    HRESULT NextItems(ULONG count, Item** items, ULONG* fetched) {
        if (!items) return E_POINTER;
        // A caller asking for several items needs the count to know how many slots were filled.
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && position_ < Size()) {
            Item* item = static_cast<Derived*>(this)->HandOut(position_);
            if (!item) break;
            items[n++] = item;
            ++position_;
        }
        if (fetched) *fetched = n;
        // Stopping early with items still left means HandOut could not make one. Running off the
        // end is S_FALSE instead: asking for 3 with 2 left gives 2.
        if (n < count && position_ < Size()) return E_OUTOFMEMORY;
        return n == count ? S_OK : S_FALSE;
    }
    size_t Size() const { return static_cast<const Derived*>(this)->Count(); }

    // Index of the next item. It stays at or below Size(), which keeps the subtraction in Skip
    // from wrapping; a clone takes it over together with the same list.
    size_t position_ = 0;
};

class PinEnumerator final : public ListEnumerator<IEnumPins, IPin, PinEnumerator> {
public:
    PinEnumerator(std::vector<ComPtr<IPin>> pins, size_t position) : pins_(std::move(pins)) { position_ = position; }

    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override { return NextItems(count, pins, fetched); }
    STDMETHODIMP Clone(IEnumPins** out) override {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) PinEnumerator(pins_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    size_t Count() const { return pins_.size(); }
    // The temporary copy adds a reference and Detach passes it to the caller; the list keeps its
    // own.
    IPin* HandOut(size_t i) { return ComPtr<IPin>(pins_[i]).Detach(); }

private:
    std::vector<ComPtr<IPin>> pins_;
};

class TypeEnumerator final : public ListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, TypeEnumerator> {
public:
    explicit TypeEnumerator(size_t position) { position_ = position; }
    ~TypeEnumerator() override {
        for (AM_MEDIA_TYPE* mt : types_) DeleteMediaType(mt);
    }
    // False when a copy cannot be made.
    bool Add(const AM_MEDIA_TYPE* mt) {
        AM_MEDIA_TYPE* copy = CreateMediaTypeCopy(mt);
        if (!copy) return false;
        types_.push_back(copy);
        return true;
    }

    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        return NextItems(count, types, fetched);
    }
    STDMETHODIMP Clone(IEnumMediaTypes** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // These pointers are only borrowed; Create copies what they point to, so the clone shares
        // no format block with this object.
        std::vector<const AM_MEDIA_TYPE*> types(types_.begin(), types_.end());
        return Create(types, position_, out);
    }

    static HRESULT Create(const std::vector<const AM_MEDIA_TYPE*>& types, size_t position, IEnumMediaTypes** out) {
        TypeEnumerator* e = new (std::nothrow) TypeEnumerator(position);
        if (!e) return E_OUTOFMEMORY;
        for (const AM_MEDIA_TYPE* mt : types) {
            if (!mt || !e->Add(mt)) {
                // Dropping the only reference runs the destructor, which frees the copies made so
                // far.
                e->Release();
                return mt ? E_OUTOFMEMORY : E_POINTER;
            }
        }
        *out = e;
        return S_OK;
    }

    size_t Count() const { return types_.size(); }
    // The caller gets a fresh copy and frees it with DeleteMediaType.
    AM_MEDIA_TYPE* HandOut(size_t i) { return CreateMediaTypeCopy(types_[i]); }

private:
    std::vector<AM_MEDIA_TYPE*> types_;
};

}  // namespace

HRESULT CreatePinEnumerator(std::vector<ComPtr<IPin>> pins, IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) PinEnumerator(std::move(pins), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateTypeEnumerator(const std::vector<const AM_MEDIA_TYPE*>& types, IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return TypeEnumerator::Create(types, 0, out);
}

HRESULT CreateKeptTypeEnumerator(const std::vector<MediaType>& types, IEnumMediaTypes** out) {
    std::vector<const AM_MEDIA_TYPE*> list;
    for (const MediaType& t : types) list.push_back(&t.Get());
    return CreateTypeEnumerator(list, out);
}
