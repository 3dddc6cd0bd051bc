/*
 * Hands out media types and pins through one COM enumerator template that walks its own copy of
 * the list by index. The store settles ownership: a media type table deep-copies its format blocks
 * and a pin list holds a reference per pin, so later changes to the caller's list don't reach the
 * enumerator. Clone copies store and position, after which the two advance independently.
 */
#include "simcam/enumerators.h"

#include "simcam/com_object.h"
#include "simcam/source_filter.h"

namespace {

// One template for both enumerators: Item is what Next hands out.
template <typename Iface, typename Item, typename Store>
class Enumerator : public CountedObject<Iface> {
public:
    explicit Enumerator(Store items, size_t pos = 0) : items_(std::move(items)), pos_(pos) {}
    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        // Without fetched, a caller asking for several items could not learn how many it got.
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && pos_ < items_.size()) out[n++] = Hand(items_[pos_++]);
        if (fetched) *fetched = n;
        // With 2 items left, Next(3) fills two slots, sets fetched to 2 and returns S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        pos_ += count;
        // Clamped to the end: with 5 items and position 3, Skip(4) reaches 7, goes back to 5 and
        // returns S_FALSE.
        if (pos_ > items_.size()) { pos_ = items_.size(); return S_FALSE; }
        return S_OK;
    }
    STDMETHODIMP Reset() override { pos_ = 0; return S_OK; }
    STDMETHODIMP Clone(Iface** out) override {
        if (!out) return E_POINTER;
        *out = new Enumerator(items_, pos_);
        return S_OK;
    }

private:
    // What Next hands out belongs to the caller: a task-memory type to free, or a pin reference to
    // release.
    static AM_MEDIA_TYPE* Hand(const MediaType& t) { return CreateMediaTypeCopy(t.Get()); }
    static IPin* Hand(IPin* p) { p->AddRef(); return p; }

    Store items_;
    size_t pos_;
};

// Holds its pins for its lifetime.
struct PinList {
    std::vector<IPin*> pins;
    explicit PinList(const std::vector<IPin*>& p) : pins(p) { for (IPin* x : pins) x->AddRef(); }
    // Runs whenever the store is passed into an enumerator or a clone, std::move included, as
    // there is no move constructor. Each copy takes its own references, matching the releases in
    // its destructor.
    PinList(const PinList& o) : PinList(o.pins) {}
    PinList& operator=(const PinList&) = delete;
    ~PinList() { for (IPin* x : pins) x->Release(); }
    size_t size() const { return pins.size(); }
    IPin* operator[](size_t i) const { return pins[i]; }
};

}  // namespace

HRESULT CreateMediaTypeEnumerator(const MediaTypeTable& types, IEnumMediaTypes** out) {
    *out = new Enumerator<IEnumMediaTypes, AM_MEDIA_TYPE*, MediaTypeTable>(types);
    return S_OK;
}

HRESULT CreatePinEnumerator(const std::vector<IPin*>& pins, IEnumPins** out) {
    *out = new Enumerator<IEnumPins, IPin*, PinList>(PinList(pins));
    return S_OK;
}
