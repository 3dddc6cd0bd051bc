#include "simcam/analog_pin.h"

#include "media/enumerators.h"

#include <cstring>

AnalogPin::AnalogPin(IBaseFilter* owner, std::wstring name, PIN_DIRECTION dir, const GUID& category,
                     MediaType type)
    : owner_(owner), name_(std::move(name)), dir_(dir), category_(category), type_(std::move(type)) {}

bool AnalogPin::Connected() {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<bool>(peer_);
}

void AnalogPin::DropPeer() {
    ComPtr<IPin> old;
    std::lock_guard<std::mutex> g(lock_);
    old.Swap(peer_);
}

STDMETHODIMP AnalogPin::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPin) *out = static_cast<IPin*>(this);
    else if (riid == IID_IKsPropertySet) *out = static_cast<IKsPropertySet*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

bool AnalogPin::Accepts(const AM_MEDIA_TYPE& mt) const { return mt.majortype == type_.Get().majortype; }

STDMETHODIMP AnalogPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    if (!receivePin) return E_POINTER;
    if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
    std::lock_guard<std::mutex> g(lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (pmt && !MediaTypeMatchesPartial(type_.Get(), *pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = receivePin->ReceiveConnection(this, &type_.Get());
    if (FAILED(hr)) return hr;
    peer_ = ComPtr<IPin>::Share(receivePin);
    return S_OK;
}

STDMETHODIMP AnalogPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
    if (!connector || !pmt) return E_POINTER;
    if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
    std::lock_guard<std::mutex> g(lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (!Accepts(*pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
    peer_ = ComPtr<IPin>::Share(connector);
    return S_OK;
}

STDMETHODIMP AnalogPin::Disconnect() {
    std::lock_guard<std::mutex> g(lock_);
    if (!peer_) return S_FALSE;
    peer_.Reset();
    return S_OK;
}

STDMETHODIMP AnalogPin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP AnalogPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    if (!peer_) { ZeroMemory(pmt, sizeof *pmt); return VFW_E_NOT_CONNECTED; }
    return CopyMediaType(pmt, &type_.Get());
}

STDMETHODIMP AnalogPin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = owner_;
    owner_->AddRef();
    info->dir = dir_;
    lstrcpynW(info->achName, name_.c_str(), MAX_PIN_NAME);
    return S_OK;
}

STDMETHODIMP AnalogPin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = dir_;
    return S_OK;
}

STDMETHODIMP AnalogPin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    memcpy(*id, name_.c_str(), bytes);
    return S_OK;
}

STDMETHODIMP AnalogPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    return Accepts(*pmt) ? S_OK : S_FALSE;
}

STDMETHODIMP AnalogPin::EnumMediaTypes(IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    return CreateKeptTypeEnumerator(MediaTypeTable{type_}, out);
}

STDMETHODIMP AnalogPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!data && !returned) return E_POINTER;
    if (returned) *returned = sizeof(GUID);
    if (!data) return S_OK;
    if (size < sizeof(GUID)) return E_UNEXPECTED;
    memcpy(data, &category_, sizeof(GUID));
    return S_OK;
}

STDMETHODIMP AnalogPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

MediaType MakeAnalogVideo() {
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof mt);
    mt.majortype = MEDIATYPE_AnalogVideo;
    mt.subtype = MEDIASUBTYPE_AnalogVideo_NTSC_M;
    mt.formattype = GUID_NULL;
    return MediaType(mt);
}

MediaType MakeAnalogAudio() {
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof mt);
    mt.majortype = MEDIATYPE_AnalogAudio;
    mt.formattype = GUID_NULL;
    return MediaType(mt);
}
