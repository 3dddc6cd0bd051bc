// A stand-in capture device for pin tests: its pins report a pin category through
// IKsPropertySet, as capture drivers' pins do (Wine's own filters offer no categories).
// Output pins connect to real downstream input pins with a 320x240 RGB24 video type.
#pragma once

#include <dshow.h>

#include <vector>

struct FakePinSpec {
    const wchar_t* name;
    PIN_DIRECTION direction;
    const GUID* category;  // null: the pin has no IKsPropertySet
};

class FakeCaptureFilter;

// The type output pins offer when the caller names none: 320x240 RGB24 (task memory).
void FakeVideoType(AM_MEDIA_TYPE* mt);

class FakePin final : public IPin, public IKsPropertySet {
public:
    FakePin(FakeCaptureFilter* filter, const FakePinSpec& spec) : filter_(filter), spec_(spec) {}
    const wchar_t* Name() const { return spec_.name; }
    ~FakePin();

    // IUnknown: the pin lives as long as its filter.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                     DWORD dataSize, DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

private:
    FakeCaptureFilter* filter_;
    FakePinSpec spec_;
    IPin* peer_ = nullptr;
    AM_MEDIA_TYPE type_{};
};

class FakeCaptureFilter final : public IBaseFilter {
public:
    // Created with one reference, owned by the caller.
    static FakeCaptureFilter* Create(const std::vector<FakePinSpec>& pins);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetClassID(CLSID* clsid) override { *clsid = GUID_NULL; return S_OK; }
    STDMETHODIMP Stop() override { state_ = State_Stopped; return S_OK; }
    STDMETHODIMP Pause() override { state_ = State_Paused; return S_OK; }
    STDMETHODIMP Run(REFERENCE_TIME) override { state_ = State_Running; return S_OK; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override { *state = state_; return S_OK; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override { *clock = nullptr; return S_OK; }
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    FakeCaptureFilter() = default;
    ~FakeCaptureFilter();

    LONG refs_ = 1;
    FILTER_STATE state_ = State_Stopped;
    IFilterGraph* graph_ = nullptr;  // not owned, as the graph owns its filters
    wchar_t name_[MAX_FILTER_NAME] = {};
    std::vector<FakePin*> pins_;
};
