/*
 * Keeps a pin's connection, the peer and the agreed type, under lock_ and answers the common IPin
 * questions from it. The code here reads or clears that state; a derived pin sets it when it
 * connects. QueryInterface answers for the basic interfaces and leaves the rest to QueryExtra. The
 * two category functions at the end keep no state and take the category from their caller.
 */
#include "media/pin_base.h"

#include <cstring>

HRESULT CopyToTaskMemory(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    // Includes the terminator: a name of 7 characters takes 8 * 2 = 16 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

PinBase::PinBase(FilterBase* filter, PIN_DIRECTION dir, std::wstring name)
    : filter_(filter), dir_(dir), name_(std::move(name)) {}

bool PinBase::Connected() {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<bool>(peer_);
}

ComPtr<IPin> PinBase::Peer() {
    std::lock_guard<std::mutex> g(lock_);
    return peer_;
}

MediaType PinBase::ConnectionType() {
    std::lock_guard<std::mutex> g(lock_);
    return type_;
}

STDMETHODIMP PinBase::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPin) return OfferInterface(static_cast<IPin*>(this), out);
    return QueryExtra(riid, out);
}

STDMETHODIMP PinBase::Disconnect() {
    // Asked before lock_ is taken, just as OnDisconnect runs after it is released: the mutex is
    // not recursive, and overrides may need it.
    if (!MayReconnect()) return VFW_E_NOT_STOPPED;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!peer_) return S_FALSE;
        peer_.Reset();
        type_ = MediaType();
    }
    OnDisconnect();
    return S_OK;
}

STDMETHODIMP PinBase::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    // The lock keeps the peer from being dropped before the copy has added the reference that the
    // caller will release.
    std::lock_guard<std::mutex> g(lock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP PinBase::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    if (!peer_) {
        // Zeroed so that a caller who frees the record despite the error finds no stray pointers
        // in it.
        ZeroMemory(mt, sizeof *mt);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mt, &type_.Get());
}

STDMETHODIMP PinBase::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    filter_->AddRef();
    info->dir = dir_;
    // Cuts a name that does not fit the fixed array and still terminates it; QueryId hands out the
    // whole name.
    lstrcpynW(info->achName, name_.c_str(), MAX_PIN_NAME);
    return S_OK;
}

STDMETHODIMP PinBase::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = dir_;
    return S_OK;
}

STDMETHODIMP PinBase::QueryId(LPWSTR* id) { return CopyToTaskMemory(name_, id); }

HRESULT GetPinCategoryProperty(const GUID& category, REFGUID set, DWORD id, void* data, DWORD size,
                               DWORD* returned) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!data && !returned) return E_POINTER;
    // Set before the buffer is judged, so a caller whose buffer is too small also learns that 16
    // bytes are needed.
    if (returned) *returned = sizeof(GUID);
    if (!data) return S_OK;
    if (size < sizeof(GUID)) return E_UNEXPECTED;
    memcpy(data, &category, sizeof(GUID));
    return S_OK;
}

HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}
