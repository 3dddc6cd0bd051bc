/*
 * Wraps a camera's moniker so that property reads on its input pins return a byte count and result
 * chosen by the test, while the rest of the work is done by the real device. The wrapping goes
 * down in steps: binding the moniker gives a CategoryFilter, its pin lookups give CategoryPin
 * objects, and the pin's Get applies the answer. Each level keeps its own copy of the answer and a
 * reference to the real object beneath it.
 */
#include "tests/app/graph/category_count_camera.h"

#include "media/enumerators.h"

#include <utility>
#include <vector>

namespace {

// Reference counting shared by the small objects below.
template <typename Self>
struct Counted {
    // Starts at 1, the reference of whoever creates the object; that is why new objects are handed
    // to Adopt.
    LONG Refs = 1;
    ULONG Add() { return static_cast<ULONG>(InterlockedIncrement(&Refs)); }
    // The count is a member of the object being deleted, so the result is returned from the local
    // copy and no member is touched after the delete.
    ULONG Drop(Self* self) {
        const LONG n = InterlockedDecrement(&Refs);
        if (n == 0) delete self;
        return static_cast<ULONG>(n);
    }
};

// An input pin of the camera; only the category read is answered differently.
class CategoryPin final : public IPin, public IKsPropertySet {
public:
    CategoryPin(ComPtr<IPin> real, const CategoryAnswer& answer) : real_(std::move(real)), answer_(answer) {}

    // The wrapper has two interface bases, and IUnknown is always answered through the IPin one,
    // since COM identity needs the same pointer each time.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin)) {
            *out = static_cast<IPin*>(this);
        } else if (IsEqualIID(iid, IID_IKsPropertySet)) {
            *out = static_cast<IKsPropertySet*>(this);
        } else {
            // Other interfaces belong to the real pin, which counts the reference itself, so the
            // AddRef below is skipped.
            return real_->QueryInterface(iid, out);
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.Add(); }
    STDMETHODIMP_(ULONG) Release() override { return count_.Drop(this); }

    // The real pin makes and holds the connection, so the calls that ask about it later go to the
    // same pin.
    STDMETHODIMP Connect(IPin* pin, const AM_MEDIA_TYPE* mt) override { return real_->Connect(pin, mt); }
    STDMETHODIMP ReceiveConnection(IPin* pin, const AM_MEDIA_TYPE* mt) override {
        return real_->ReceiveConnection(pin, mt);
    }
    STDMETHODIMP Disconnect() override { return real_->Disconnect(); }
    STDMETHODIMP ConnectedTo(IPin** pin) override { return real_->ConnectedTo(pin); }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override { return real_->ConnectionMediaType(mt); }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override { return real_->QueryPinInfo(info); }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override { return real_->QueryDirection(direction); }
    STDMETHODIMP QueryId(LPWSTR* id) override { return real_->QueryId(id); }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override { return real_->QueryAccept(mt); }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override { return real_->EnumMediaTypes(types); }
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* n) override {
        return real_->QueryInternalConnections(pins, n);
    }
    STDMETHODIMP EndOfStream() override { return real_->EndOfStream(); }
    STDMETHODIMP BeginFlush() override { return real_->BeginFlush(); }
    STDMETHODIMP EndFlush() override { return real_->EndFlush(); }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        return real_->NewSegment(start, stop, rate);
    }

    // Writing properties is not offered through the wrapper; only reads and support queries reach
    // the real pin.
    STDMETHODIMP Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    // The real pin is read first, so the caller's buffer holds true data; only the byte count and
    // the result are then replaced. With ReportedBytes at 8, a 16-byte category is still written
    // in full but announced as 8 bytes. The set and id are not examined, so this holds for any
    // property that can be read.
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD size,
                     DWORD* returned) override {
        ComPtr<IKsPropertySet> properties;
        if (FAILED(real_->QueryInterface(IID_IKsPropertySet, properties.PutVoid()))) return E_NOTIMPL;
        DWORD written = 0;
        const HRESULT hr = properties->Get(set, id, instance, instanceSize, data, size, &written);
        // A failure of the real read is passed on as it is; the chosen answer replaces successful
        // reads only.
        if (FAILED(hr)) return hr;
        // The real count in written is dropped, and the caller may pass null when it does not want
        // one.
        if (returned) *returned = answer_.ReportedBytes;
        return answer_.Result;
    }
    // Support is reported as the real pin reports it, so a caller that asks first still goes on to
    // the read.
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        ComPtr<IKsPropertySet> properties;
        if (FAILED(real_->QueryInterface(IID_IKsPropertySet, properties.PutVoid()))) return E_NOTIMPL;
        return properties->QuerySupported(set, id, support);
    }

private:
    Counted<CategoryPin> count_;
    ComPtr<IPin> real_;
    CategoryAnswer answer_;
};

// The camera's filter, handing out its input pins wrapped once (the same wrapper each time).
class CategoryFilter final : public IBaseFilter {
public:
    CategoryFilter(ComPtr<IBaseFilter> real, const CategoryAnswer& answer) : real_(std::move(real)), answer_(answer) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // These four lie on one inheritance line, so a single cast serves them all and the caller
        // keeps holding the wrapper.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
            IsEqualIID(iid, IID_IPersist)) {
            *out = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        // Anything else the camera offers is fetched from the real filter, which adds the
        // reference.
        return real_->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.Add(); }
    STDMETHODIMP_(ULONG) Release() override { return count_.Drop(this); }

    STDMETHODIMP GetClassID(CLSID* clsid) override { return real_->GetClassID(clsid); }
    STDMETHODIMP Stop() override { return real_->Stop(); }
    STDMETHODIMP Pause() override { return real_->Pause(); }
    STDMETHODIMP Run(REFERENCE_TIME start) override { return real_->Run(start); }
    STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override { return real_->GetState(ms, state); }
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override { return real_->SetSyncSource(clock); }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override { return real_->GetSyncSource(clock); }
    // Takes all pins of the real filter at once, wraps the inputs and enumerates over that fixed
    // list in the same order.
    STDMETHODIMP EnumPins(IEnumPins** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        ComPtr<IEnumPins> pins;
        HRESULT hr = real_->EnumPins(pins.Put());
        if (FAILED(hr)) return hr;
        std::vector<ComPtr<IPin>> list;
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.Put(), nullptr) == S_OK) list.push_back(Wrapped(pin));
        return CreatePinEnumerator(std::move(list), out);
    }
    // Goes through the same wrapping as EnumPins, so a pin found by its id is the same object as
    // the one enumerated. Detach passes the reference on to the caller.
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
        if (!pin) return E_POINTER;
        ComPtr<IPin> found;
        HRESULT hr = real_->FindPin(id, found.Put());
        if (FAILED(hr)) return hr;
        *pin = Wrapped(found).Detach();
        return S_OK;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override { return real_->QueryFilterInfo(info); }
    // The real filter joins the graph and keeps its name, which is why QueryFilterInfo above is
    // forwarded as well.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        return real_->JoinFilterGraph(graph, name);
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override { return real_->QueryVendorInfo(info); }

private:
    // Output pins come back unwrapped, and so does a pin whose direction cannot be read. An input
    // pin is looked up first and wrapped only if it is new.
    ComPtr<IPin> Wrapped(const ComPtr<IPin>& pin) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT) return pin;
        // Pins are matched by address. The list holds a reference to each real pin, so an address
        // cannot be reused by another pin while its entry exists.
        for (const auto& known : inputs_) {
            if (known.first.Get() == pin.Get()) return known.second;
        }
        ComPtr<IPin> wrapper = ComPtr<IPin>::Adopt(new CategoryPin(pin, answer_));
        inputs_.emplace_back(pin, wrapper);
        return wrapper;
    }

    Counted<CategoryFilter> count_;
    ComPtr<IBaseFilter> real_;
    CategoryAnswer answer_;
    // Wrappers live at least as long as the filter, which keeps pin pointers equal between calls
    // even when the caller has released them in the meantime.
    std::vector<std::pair<ComPtr<IPin>, ComPtr<IPin>>> inputs_;  // real pin, its wrapper
};

// The entry point of the chain: it passes for the device's moniker and changes only what binding
// to the object returns.
class CategoryMoniker final : public IMoniker {
public:
    CategoryMoniker(ComPtr<IMoniker> real, const CategoryAnswer& answer) : real_(std::move(real)), answer_(answer) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoniker) || IsEqualIID(iid, IID_IPersist) ||
            IsEqualIID(iid, IID_IPersistStream)) {
            *out = static_cast<IMoniker*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.Add(); }
    STDMETHODIMP_(ULONG) Release() override { return count_.Drop(this); }

    STDMETHODIMP GetClassID(CLSID* clsid) override { return real_->GetClassID(clsid); }
    STDMETHODIMP IsDirty() override { return real_->IsDirty(); }
    STDMETHODIMP Load(IStream* stream) override { return real_->Load(stream); }
    STDMETHODIMP Save(IStream* stream, BOOL clear) override { return real_->Save(stream, clear); }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override { return real_->GetSizeMax(size); }

    // The real device is bound as IBaseFilter whatever was asked for, because that is what can be
    // wrapped; the requested interface is then queried from the wrapper.
    STDMETHODIMP BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        ComPtr<IBaseFilter> filter;
        HRESULT hr = real_->BindToObject(context, left, IID_IBaseFilter, filter.PutVoid());
        // A success that brings no filter is turned into E_FAIL, so the wrapper never holds a null
        // filter.
        if (FAILED(hr) || !filter) return FAILED(hr) ? hr : E_FAIL;
        ComPtr<IBaseFilter> wrapper = ComPtr<IBaseFilter>::Adopt(new CategoryFilter(filter, answer_));
        // The query adds the caller's reference before the local one is dropped on return. If the
        // query fails, the local one was the last and the wrapper is deleted.
        return wrapper->QueryInterface(iid, out);
    }
    // The stored properties, such as the friendly name, are read from the real device.
    STDMETHODIMP BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) override {
        return real_->BindToStorage(context, left, iid, out);
    }
    STDMETHODIMP Reduce(IBindCtx* context, DWORD how, IMoniker** left, IMoniker** reduced) override {
        return real_->Reduce(context, how, left, reduced);
    }
    STDMETHODIMP ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) override {
        return real_->ComposeWith(right, onlyIfNotGeneric, composite);
    }
    STDMETHODIMP Enum(BOOL forward, IEnumMoniker** monikers) override { return real_->Enum(forward, monikers); }
    STDMETHODIMP IsEqual(IMoniker* other) override { return real_->IsEqual(other); }
    STDMETHODIMP Hash(DWORD* hash) override { return real_->Hash(hash); }
    STDMETHODIMP IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) override {
        return real_->IsRunning(context, left, newlyRunning);
    }
    STDMETHODIMP GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) override {
        return real_->GetTimeOfLastChange(context, left, time);
    }
    STDMETHODIMP Inverse(IMoniker** inverse) override { return real_->Inverse(inverse); }
    STDMETHODIMP CommonPrefixWith(IMoniker* other, IMoniker** prefix) override {
        return real_->CommonPrefixWith(other, prefix);
    }
    STDMETHODIMP RelativePathTo(IMoniker* other, IMoniker** path) override { return real_->RelativePathTo(other, path); }
    // The display name is the real one too, so the wrapped camera is remembered and compared under
    // the same name as the device itself.
    STDMETHODIMP GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) override {
        return real_->GetDisplayName(context, left, name);
    }
    STDMETHODIMP ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                  IMoniker** out) override {
        return real_->ParseDisplayName(context, left, name, eaten, out);
    }
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override { return real_->IsSystemMoniker(kind); }

private:
    Counted<CategoryMoniker> count_;
    ComPtr<IMoniker> real_;
    CategoryAnswer answer_;
};

}  // namespace

// The new moniker starts with a count of 1, which Adopt takes over for the returned pointer.
ComPtr<IMoniker> CategoryCountMoniker(IMoniker* device, const CategoryAnswer& answer) {
    return ComPtr<IMoniker>::Adopt(new CategoryMoniker(ComPtr<IMoniker>::Share(device), answer));
}
