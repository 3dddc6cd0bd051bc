// A pin that carries no samples: the analog video and audio links between the simulated
// TV tuner, the crossbars and the camera's analog video input. It connects directly,
// pin to pin, and reports its category through IKsPropertySet.
#pragma once

#include "simcam/media_type.h"
#include "media/com_ptr.h"
#include "media/pin_base.h"

#include <dshow.h>

#include <string>

class AnalogPin : public PinBase, public IKsPropertySet {
public:
    AnalogPin(FilterBase* owner, std::wstring name, PIN_DIRECTION dir, const GUID& category, MediaType type);

    // Breaks the link from this side only (the graph disconnects both sides itself).
    void DropPeer();

    // IUnknown (the filter's count)
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return PinBase::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return PinBase::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return PinBase::Release(); }

    // IPin, beyond what every pin shares
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    // IKsPropertySet: the pin category only
    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override {
        return GetPinCategoryProperty(category_, set, id, data, size, returned);
    }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        return QueryPinCategorySupport(set, id, support);
    }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override;

private:
    bool Accepts(const AM_MEDIA_TYPE& mt) const;

    const GUID category_;
    const MediaType offered_;  // the one type of the link
};

// The analog media types of the links.
MediaType MakeAnalogVideo();
MediaType MakeAnalogAudio();
