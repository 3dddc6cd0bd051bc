/*
 * Implements a capture filter whose pins can be listed, found by name, connected and asked for
 * their category without a device. Filter and pins share one lifetime: a pin forwards AddRef and
 * Release to its filter, and the filter deletes its pins when its count reaches zero. Connect on
 * an output pin passes the type to the receiver's ReceiveConnection and records the peer after
 * that succeeds, so two connected fakes each hold a reference on the other and their own copy of
 * the type. Each pin clears just its own side in Disconnect, so both ends have to be disconnected.
 */
#include "tests/media/fake_capture_filter.h"

#include <amvideo.h>

#include <cwchar>

#include "media/media_types.h"

namespace {

// Hands out the filter's pins; takes its own references.
class PinList final : public IEnumPins {
public:
    // References on the pins count on their filter, so a live list keeps the filter alive too.
    // Clone passes its own position as the start.
    explicit PinList(std::vector<IPin*> pins, size_t at = 0) : pins_(std::move(pins)), at_(at) {
        for (IPin* p : pins_) p->AddRef();
    }
    ~PinList() { for (IPin* p : pins_) p->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IEnumPins) { *out = this; AddRef(); return S_OK; }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    // Stops at the end of the list: asking for 2 with 1 left gives n = 1 and S_FALSE. The caller
    // releases each pin it receives.
    STDMETHODIMP Next(ULONG count, IPin** out, ULONG* fetched) override {
        ULONG n = 0;
        for (; n < count && at_ < pins_.size(); ++n, ++at_) {
            out[n] = pins_[at_];
            out[n]->AddRef();
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // The position may run past the end, where Next finds nothing until Reset. With three pins,
    // Skip(3) from the start gives S_OK and Skip(4) gives S_FALSE.
    STDMETHODIMP Skip(ULONG count) override {
        at_ += count;
        return at_ <= pins_.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override { at_ = 0; return S_OK; }
    STDMETHODIMP Clone(IEnumPins** out) override {
        *out = new PinList(pins_, at_);
        return S_OK;
    }

private:
    LONG refs_ = 1;
    std::vector<IPin*> pins_;
    size_t at_;
};

}  // namespace

void FakeVideoType(AM_MEDIA_TYPE* mt) {
    *mt = AM_MEDIA_TYPE{};
    // The format block of a media type belongs in task memory, because whoever ends up with the
    // type frees it with CoTaskMemFree.
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    // In units of 100 ns: 33.3333 ms a frame, about 30 frames a second.
    info->AvgTimePerFrame = 333333;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 320;
    info->bmiHeader.biHeight = 240;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = BI_RGB;
    // Three bytes a pixel make 230400. A row is 960 bytes, a multiple of four, so it needs no
    // padding.
    info->bmiHeader.biSizeImage = 320 * 240 * 3;
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = MEDIASUBTYPE_RGB24;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = info->bmiHeader.biSizeImage;
    mt->formattype = FORMAT_VideoInfo;
    mt->cbFormat = sizeof(VIDEOINFOHEADER);
    mt->pbFormat = reinterpret_cast<BYTE*>(info);
}

FakePin::~FakePin() {
    if (peer_) peer_->Release();
    FreeMediaType(type_);
}

STDMETHODIMP FakePin::QueryInterface(REFIID iid, void** out) {
    // IKsPropertySet is offered only with a category, which is why Get can read spec_.category
    // without a null check. IUnknown goes through the IPin base each time, so the pin keeps one
    // COM identity.
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
    } else if (iid == IID_IKsPropertySet && spec_.category) {
        *out = static_cast<IKsPropertySet*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}
STDMETHODIMP_(ULONG) FakePin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) FakePin::Release() { return filter_->Release(); }

// A refusal by the receiver leaves this pin unconnected, and its error code goes back to the
// caller.
STDMETHODIMP FakePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) {
    if (spec_.direction != PINDIR_OUTPUT) return E_UNEXPECTED;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    AM_MEDIA_TYPE offered{};
    if (mt) CopyMediaType(&offered, mt);
    else FakeVideoType(&offered);
    HRESULT hr = receiver->ReceiveConnection(this, &offered);
    if (FAILED(hr)) {
        FreeMediaType(offered);
        return hr;
    }
    peer_ = receiver;
    peer_->AddRef();
    // A plain struct copy: type_ takes over the format block of offered, which must not be freed
    // here.
    type_ = offered;
    return S_OK;
}

// Called by the other pin from within its Connect. The type still belongs to the connector, so
// this side makes its own copy.
STDMETHODIMP FakePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (spec_.direction != PINDIR_INPUT) return E_UNEXPECTED;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    peer_ = connector;
    peer_->AddRef();
    CopyMediaType(&type_, mt);
    return S_OK;
}

// Releasing the peer can end the peer's filter, which in turn drops its reference on this one, so
// the caller must hold a reference of its own during the call.
STDMETHODIMP FakePin::Disconnect() {
    if (!peer_) return S_FALSE;
    peer_->Release();
    peer_ = nullptr;
    FreeMediaType(type_);
    return S_OK;
}

STDMETHODIMP FakePin::ConnectedTo(IPin** pin) {
    *pin = peer_;
    if (!peer_) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
}

// Cleared first, so an unconnected pin leaves the caller an empty type.
STDMETHODIMP FakePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    *mt = AM_MEDIA_TYPE{};
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(mt, &type_);
}

// The caller must release pFilter. wcsncpy adds no terminator to a name that fills the buffer,
// hence the explicit one.
STDMETHODIMP FakePin::QueryPinInfo(PIN_INFO* info) {
    info->pFilter = filter_;
    filter_->AddRef();
    info->dir = spec_.direction;
    wcsncpy(info->achName, spec_.name, MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = L'\0';
    return S_OK;
}

STDMETHODIMP FakePin::QueryDirection(PIN_DIRECTION* direction) {
    *direction = spec_.direction;
    return S_OK;
}

// The id is the pin's name, the same text FindPin compares, so an id leads back to its pin. The
// caller frees it with CoTaskMemFree; the + 1 makes room for the terminator.
STDMETHODIMP FakePin::QueryId(LPWSTR* id) {
    size_t bytes = (wcslen(spec_.name) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    memcpy(*id, spec_.name, bytes);
    return S_OK;
}

STDMETHODIMP FakePin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataSize,
                          DWORD* returned) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!data || dataSize < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = *spec_.category;
    if (returned) *returned = sizeof(GUID);
    return S_OK;
}

STDMETHODIMP FakePin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// The pins take no reference on the filter, since that would be a cycle that keeps both alive for
// good. They keep the order of the specs.
FakeCaptureFilter* FakeCaptureFilter::Create(const std::vector<FakePinSpec>& pins) {
    auto* filter = new FakeCaptureFilter;
    for (const auto& spec : pins) filter->pins_.push_back(new FakePin(filter, spec));
    return filter;
}

FakeCaptureFilter::~FakeCaptureFilter() {
    // Deleted directly: Release on a pin would count down the filter, whose count is already zero.
    for (FakePin* pin : pins_) delete pin;
}

STDMETHODIMP FakeCaptureFilter::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter ||
        iid == IID_IBaseFilter) {
        *out = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) FakeCaptureFilter::AddRef() { return InterlockedIncrement(&refs_); }
STDMETHODIMP_(ULONG) FakeCaptureFilter::Release() {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP FakeCaptureFilter::EnumPins(IEnumPins** out) {
    *out = new PinList(std::vector<IPin*>(pins_.begin(), pins_.end()));
    return S_OK;
}

STDMETHODIMP FakeCaptureFilter::FindPin(LPCWSTR id, IPin** pin) {
    *pin = nullptr;
    // The first pin wins when names repeat; the comparison is case-sensitive, and a null id
    // matches nothing.
    for (FakePin* p : pins_) {
        if (id && wcscmp(p->Name(), id) == 0) {
            *pin = p;
            p->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP FakeCaptureFilter::QueryFilterInfo(FILTER_INFO* info) {
    // name_ is terminated within MAX_FILTER_NAME by JoinFilterGraph, so the copy is terminated as
    // well. The caller releases pGraph when it is not null.
    wcsncpy(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

// A graph passes null here when the filter leaves it, which clears the stored pointer; without a
// name the old one is emptied.
STDMETHODIMP FakeCaptureFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    graph_ = graph;
    name_[0] = L'\0';
    if (name) {
        wcsncpy(name_, name, MAX_FILTER_NAME - 1);
        name_[MAX_FILTER_NAME - 1] = L'\0';
    }
    return S_OK;
}
