// What every pin of ours shares: it answers on its filter's reference count (the filter owns
// it), it has a name and a direction, and it keeps the pin it is connected to and the type of
// that connection. Each kind of pin adds how it connects, the types it lists and its own
// interfaces.
#pragma once

#include <dshow.h>

#include <mutex>
#include <string>

#include "media/com_ptr.h"
#include "media/filter_base.h"
#include "media/media_types.h"

// Hands out one more interface of an object (on the object's count).
template <typename Iface>
HRESULT OfferInterface(Iface* iface, void** out) {
    *out = iface;
    iface->AddRef();
    return S_OK;
}

// A copy of the text in task memory, as out-parameters hand names to the caller.
HRESULT CopyToTaskMemory(const std::wstring& text, LPWSTR* out);

class PinBase : public IPin {
public:
    PinBase(FilterBase* filter, PIN_DIRECTION dir, std::wstring name);
    virtual ~PinBase() = default;
    PinBase(const PinBase&) = delete;
    PinBase& operator=(const PinBase&) = delete;

    const std::wstring& Name() const { return name_; }
    PIN_DIRECTION Direction() const { return dir_; }
    bool Connected();
    ComPtr<IPin> Peer();
    MediaType ConnectionType();

    // IUnknown (the filter's count)
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return filter_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return filter_->Release(); }
    // IPin, the parts every pin shares
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

protected:
    // Interfaces of the pin beyond IPin.
    virtual HRESULT QueryExtra(REFIID, void**) { return E_NOINTERFACE; }
    // Whether connections may change now: pins that stream refuse while their filter runs.
    virtual bool MayReconnect() { return true; }
    // Called after Disconnect broke the connection, outside lock_.
    virtual void OnDisconnect() {}

    FilterBase* const filter_;
    const PIN_DIRECTION dir_;
    const std::wstring name_;
    std::mutex lock_;  // the connection, and what each kind of pin keeps with it
    ComPtr<IPin> peer_;
    MediaType type_;  // of the connection, while connected
};

// A pin that sends: what only a receiving pin takes is refused.
class OutputPinBase : public PinBase {
public:
    OutputPinBase(FilterBase* filter, std::wstring name) : PinBase(filter, PINDIR_OUTPUT, std::move(name)) {}

    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
};

// The read-only pin category of a capture pin (AMPROPSETID_Pin / AMPROPERTY_PIN_CATEGORY), as
// its IKsPropertySet answers it; a size query (no data) is answered with the size.
HRESULT GetPinCategoryProperty(const GUID& category, REFGUID set, DWORD id, void* data, DWORD size,
                               DWORD* returned);
HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support);
