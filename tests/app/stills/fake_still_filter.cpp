/*
 * Implements just enough of a DirectShow capture filter for code that looks for a still pin and
 * lists its formats. A caller goes from the filter through a pin enumerator to its one pin, reads
 * the pin's category from the property set, and then takes the media types one by one from a type
 * enumerator. Filter and pin share a single reference count, while each enumerator has its own.
 * Nothing streams: connections are refused and the filter reports itself as stopped.
 */
#include "tests/app/stills/fake_still_filter.h"

#include <cstring>

namespace {

// Reference counting shared by the small objects below.
template <typename Self>
struct Counted {
    // A new object starts with the reference of whoever created it, so code that hands out a fresh
    // object does not call AddRef on it.
    LONG Refs = 1;
    ULONG Add() { return static_cast<ULONG>(InterlockedIncrement(&Refs)); }
    // The counter is a member of the object being deleted, so the result comes from the local copy
    // and not from Refs. Deleting through Self runs the destructor of the concrete class, as the
    // COM interfaces have no virtual one.
    ULONG Drop(Self* self) {
        const LONG n = InterlockedDecrement(&Refs);
        if (n == 0) delete self;
        return static_cast<ULONG>(n);
    }
};

// Builds one uncompressed 24-bit format. Both the structure and its format block come from
// CoTaskMemAlloc, because by DirectShow convention the receiver frees the two with CoTaskMemFree.
// Zeroing them leaves pUnk null, so there is no interface to release.
AM_MEDIA_TYPE* NewRgbType(long width, long height) {
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    std::memset(mt, 0, sizeof *mt);
    auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    std::memset(vih, 0, sizeof *vih);
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    // Three bytes per pixel: 640 by 480 gives 921600, which is also used as the sample size below.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3);
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = MEDIASUBTYPE_RGB24;
    mt->formattype = FORMAT_VideoInfo;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = vih->bmiHeader.biSizeImage;
    mt->cbFormat = sizeof(VIDEOINFOHEADER);
    mt->pbFormat = reinterpret_cast<BYTE*>(vih);
    return mt;
}

// Walks its own copy of the size list, so several enumerators on one pin keep separate positions
// and can outlive the pin.
class TypeEnum final : public IEnumMediaTypes {
public:
    explicit TypeEnum(std::vector<std::pair<long, long>> sizes, size_t at = 0) : sizes_(std::move(sizes)), at_(at) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumMediaTypes)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.Add(); }
    STDMETHODIMP_(ULONG) Release() override { return count_.Drop(this); }
    // Makes a new media type for each entry, owned by the caller. S_FALSE reports that fewer than
    // n were left: at position 10 of 12, a request for 5 yields 2 and S_FALSE.
    STDMETHODIMP Next(ULONG n, AM_MEDIA_TYPE** out, ULONG* fetched) override {
        ULONG got = 0;
        while (got < n && at_ < sizes_.size()) {
            out[got++] = NewRgbType(sizes_[at_].first, sizes_[at_].second);
            ++at_;
        }
        // Callers that ask for a single item may pass null for the count.
        if (fetched) *fetched = got;
        return got == n ? S_OK : S_FALSE;
    }
    // Landing exactly on the end still succeeds: from 10 of 12, skipping 2 gives S_OK and skipping
    // 3 gives S_FALSE. The position may then lie past the end, which Next handles by comparing
    // with less-than.
    STDMETHODIMP Skip(ULONG n) override {
        at_ += n;
        return at_ <= sizes_.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        at_ = 0;
        return S_OK;
    }
    // The copy starts at the current position, not at the beginning, and its first reference
    // belongs to the caller.
    STDMETHODIMP Clone(IEnumMediaTypes** out) override {
        *out = new TypeEnum(sizes_, at_);
        return S_OK;
    }

private:
    Counted<TypeEnum> count_;
    std::vector<std::pair<long, long>> sizes_;
    size_t at_;
};

class StillFilter;

// The filter's only pin, an output. It is a member of the filter and not a separate heap object,
// so it must never be deleted by itself.
class StillPin final : public IPin, public IKsPropertySet {
public:
    StillPin(IBaseFilter* filter, std::vector<std::pair<long, long>> sizes) : filter_(filter), sizes_(std::move(sizes)) {}
    // The two bases sit at different addresses within the object, so each interface needs its own
    // cast. IUnknown is answered through IPin every time, because COM compares objects by that
    // pointer.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin)) {
            *out = static_cast<IPin*>(this);
        } else if (IsEqualIID(iid, IID_IKsPropertySet)) {
            *out = static_cast<IKsPropertySet*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The pin lives as long as its filter.
    STDMETHODIMP_(ULONG) AddRef() override { return filter_->AddRef(); }
    // A caller that holds only the pin keeps the whole filter alive. Releasing the last such
    // reference deletes the filter, and this pin with it.
    STDMETHODIMP_(ULONG) Release() override { return filter_->Release(); }

    // The pin can be inspected but not connected, so the connection queries below report that it
    // is not connected.
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return S_FALSE; }
    STDMETHODIMP ConnectedTo(IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
        info->pFilter = filter_;
        // The caller of QueryPinInfo has to release pFilter, so a reference is added for it.
        filter_->AddRef();
        info->dir = PINDIR_OUTPUT;
        lstrcpynW(info->achName, L"Still", MAX_PIN_NAME);
        return S_OK;
    }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override {
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof L"Still"));
        // The limit of 6 counts the five letters and the terminator, the same length that sizeof
        // allotted above. The caller frees the string.
        lstrcpynW(*id, L"Still", 6);
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override {
        *out = new TypeEnum(sizes_);
        return S_OK;
    }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    STDMETHODIMP Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    // This is how a caller recognises a still pin: it asks for the pin category and receives the
    // still GUID. Any other property is refused before the buffer is looked at, and a missing or
    // too small buffer is refused before anything is written.
    STDMETHODIMP Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
        if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
        if (!data || size < sizeof(GUID)) return E_UNEXPECTED;
        *static_cast<GUID*>(data) = PIN_CATEGORY_STILL;
        if (returned) *returned = sizeof(GUID);
        return S_OK;
    }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
        // The category can be read but not set, in line with Set above.
        if (support) *support = KSPROPERTY_SUPPORT_GET;
        return S_OK;
    }

private:
    // Not counted: the pin lives inside the filter, and a reference from the pin would keep the
    // filter's count from ever reaching zero.
    IBaseFilter* filter_;
    std::vector<std::pair<long, long>> sizes_;
};

// With a single pin, the position comes down to whether that pin has been handed out yet.
class PinEnum final : public IEnumPins {
public:
    // The reference on the pin counts on the filter, so the filter outlives its enumerators even
    // when the caller has let go of it.
    PinEnum(IPin* pin, bool done = false) : pin_(pin), done_(done) { pin_->AddRef(); }
    ~PinEnum() { pin_->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumPins)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.Add(); }
    STDMETHODIMP_(ULONG) Release() override { return count_.Drop(this); }
    // Hands out the pin once, with a reference for the caller. A request for 3 yields 1 and
    // S_FALSE, while a request for 1 yields S_OK the first time and S_FALSE after that.
    STDMETHODIMP Next(ULONG n, IPin** out, ULONG* fetched) override {
        ULONG got = 0;
        if (n > 0 && !done_) {
            out[got++] = pin_;
            pin_->AddRef();
            done_ = true;
        }
        if (fetched) *fetched = got;
        return got == n ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG n) override {
        if (n) done_ = true;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        done_ = false;
        return S_OK;
    }
    // The constructor takes a separate reference on the pin, so original and copy can be released
    // in any order.
    STDMETHODIMP Clone(IEnumPins** out) override {
        *out = new PinEnum(pin_, done_);
        return S_OK;
    }

private:
    Counted<PinEnum> count_;
    IPin* pin_;
    bool done_;
};

class StillFilter final : public IBaseFilter {
public:
    // The filter is still under construction when it passes itself on, which works because the pin
    // merely stores the pointer.
    explicit StillFilter(const std::vector<std::pair<long, long>>& sizes) : pin_(this, sizes) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer
        // serves all four interfaces.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
            IsEqualIID(iid, IID_IPersist)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.Add(); }
    STDMETHODIMP_(ULONG) Release() override { return count_.Drop(this); }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = GUID_NULL;
        return S_OK;
    }
    // State changes are accepted but not remembered, so GetState reports stopped even after Run.
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Pause() override { return S_OK; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return S_OK; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
        *state = State_Stopped;
        return S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
        *clock = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumPins(IEnumPins** out) override {
        *out = new PinEnum(&pin_);
        return S_OK;
    }
    // No name is looked up, not even the pin's own id, so callers reach the pin only through
    // EnumPins.
    STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        lstrcpynW(info->achName, L"Fake Still", MAX_FILTER_NAME);
        // JoinFilterGraph does not keep the graph, so there is none to report and no reference to
        // add.
        info->pGraph = nullptr;
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    Counted<StillFilter> count_;
    StillPin pin_;
};

}  // namespace

// The filter is created with a count of one, and that reference is what Adopt receives. One more
// without a matching Release would keep the filter from being deleted.
ComPtr<IBaseFilter> MakeFakeStillFilter(const std::vector<std::pair<long, long>>& sizes) {
    return ComPtr<IBaseFilter>::Adopt(new StillFilter(sizes));
}
