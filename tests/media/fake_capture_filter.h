// A stand-in capture device for pin tests: its pins report a pin category through
// IKsPropertySet, as capture drivers' pins do (Wine's own filters offer no categories).
// Output pins connect to real downstream input pins with a 320x240 RGB24 video type.
#pragma once

#include <dshow.h>

#include <memory>
#include <vector>

#include "media/filter_base.h"
#include "media/pin_base.h"

struct FakePinSpec {
    const wchar_t* name;
    PIN_DIRECTION direction;
    const GUID* category;  // null: the pin has no IKsPropertySet
};

class FakeCaptureFilter;

// The type output pins offer when the caller names none: 320x240 RGB24 (task memory).
void FakeVideoType(AM_MEDIA_TYPE* mt);

class FakePin final : public PinBase, public IKsPropertySet {
public:
    FakePin(FakeCaptureFilter* filter, const FakePinSpec& spec);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return PinBase::QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return PinBase::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return PinBase::Release(); }

    // IPin: takes any type, lists none, connects whatever the state
    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataSize, DWORD* returned) override {
        return GetPinCategoryProperty(*category_, set, id, data, dataSize, returned);
    }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        return QueryPinCategorySupport(set, id, support);
    }

protected:
    HRESULT QueryExtra(REFIID iid, void** out) override;

private:
    const GUID* category_;
};

// It streams nothing: it only keeps the state it is told.
class FakeCaptureFilter final : public StreamlessFilter {
public:
    // Created with one reference, owned by the caller.
    static FakeCaptureFilter* Create(const std::vector<FakePinSpec>& pins);

protected:
    std::vector<ComPtr<IPin>> Pins() override;

private:
    FakeCaptureFilter() : StreamlessFilter(GUID_NULL) {}

    std::vector<std::unique_ptr<FakePin>> pins_;
};
