#include "simcam/analog_pin.h"

#include "media/enumerators.h"

#include <cstring>

AnalogPin::AnalogPin(FilterBase* owner, std::wstring name, PIN_DIRECTION dir, const GUID& category,
                     MediaType type)
    : PinBase(owner, dir, std::move(name)), category_(category), offered_(std::move(type)) {}

void AnalogPin::DropPeer() {
    ComPtr<IPin> old;
    std::lock_guard<std::mutex> g(lock_);
    old.Swap(peer_);
    type_ = MediaType();
}

HRESULT AnalogPin::QueryExtra(REFIID riid, void** out) {
    return riid == IID_IKsPropertySet ? OfferInterface(static_cast<IKsPropertySet*>(this), out) : E_NOINTERFACE;
}

bool AnalogPin::Accepts(const AM_MEDIA_TYPE& mt) const { return mt.majortype == offered_.Get().majortype; }

STDMETHODIMP AnalogPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    if (!receivePin) return E_POINTER;
    if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
    std::lock_guard<std::mutex> g(lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (pmt && !MediaTypeMatchesPartial(offered_.Get(), *pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = receivePin->ReceiveConnection(this, &offered_.Get());
    if (FAILED(hr)) return hr;
    peer_ = ComPtr<IPin>::Share(receivePin);
    type_ = offered_;
    return S_OK;
}

STDMETHODIMP AnalogPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
    if (!connector || !pmt) return E_POINTER;
    if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
    std::lock_guard<std::mutex> g(lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (!Accepts(*pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
    peer_ = ComPtr<IPin>::Share(connector);
    type_ = offered_;
    return S_OK;
}

STDMETHODIMP AnalogPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    return Accepts(*pmt) ? S_OK : S_FALSE;
}

STDMETHODIMP AnalogPin::EnumMediaTypes(IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    return CreateKeptTypeEnumerator(MediaTypeTable{offered_}, out);
}

MediaType MakeAnalogVideo() {
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof mt);
    mt.majortype = MEDIATYPE_AnalogVideo;
    mt.subtype = MEDIASUBTYPE_AnalogVideo_NTSC_M;
    // No format block goes with this type; the zeroed structure already has a null pointer and a
    // zero length for it.
    mt.formattype = GUID_NULL;
    return MediaType(mt);
}

MediaType MakeAnalogAudio() {
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof mt);
    mt.majortype = MEDIATYPE_AnalogAudio;
    // The subtype stays GUID_NULL from the clearing above, so this type is told apart by its major
    // type alone.
    mt.formattype = GUID_NULL;
    return MediaType(mt);
}
