// A pin that carries no samples: the analog video and audio links between the simulated
// TV tuner, the crossbars and the camera's analog video input. It connects directly,
// pin to pin, and reports its category through IKsPropertySet.
#pragma once

#include "simcam/media_type.h"
#include "media/com_ptr.h"

#include <dshow.h>

#include <mutex>
#include <string>

class AnalogPin : public IPin, public IKsPropertySet {
public:
    AnalogPin(IBaseFilter* owner, std::wstring name, PIN_DIRECTION dir, const GUID& category, MediaType type);
    AnalogPin(const AnalogPin&) = delete;
    AnalogPin& operator=(const AnalogPin&) = delete;
    virtual ~AnalogPin() = default;

    const std::wstring& Name() const { return name_; }
    PIN_DIRECTION Direction() const { return dir_; }
    bool Connected();
    // Breaks the link from this side only (the graph disconnects both sides itself).
    void DropPeer();

    // IUnknown (delegated to the owning filter)
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IKsPropertySet: the pin category only
    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

private:
    bool Accepts(const AM_MEDIA_TYPE& mt) const;

    IBaseFilter* owner_;
    std::wstring name_;
    PIN_DIRECTION dir_;
    GUID category_;
    MediaType type_;
    std::mutex lock_;
    ComPtr<IPin> peer_;
};

// The analog media types of the links.
MediaType MakeAnalogVideo();
MediaType MakeAnalogAudio();
