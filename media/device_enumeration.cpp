/*
 * Wraps the system device enumerator and device monikers so that callers get owned pointers,
 * bounded text and plain result codes. The path runs from a category to its enumerator, from there
 * to one moniker after another, and from a moniker to its name or its filter; BindDevice walks the
 * whole of it. Where an enumerator or a moniker is asked, the output is emptied first, so a
 * failure leaves nothing stale in it.
 */
#include "media/device_enumeration.h"

#include "media/object_creation.h"
#include "media/text_conversion.h"

HRESULT CreateDeviceEnumerator(ComPtr<ICreateDevEnum>& out) {
    return CreateObject(CLSID_SystemDeviceEnum, out);
}

HRESULT EnumerateCategory(ICreateDevEnum* devEnum, REFCLSID category, ComPtr<IEnumMoniker>& out) {
    out.Reset();
    if (!devEnum) return E_POINTER;
    IEnumMoniker* raw = nullptr;
    HRESULT hr = devEnum->CreateClassEnumerator(category, &raw, 0);
    if (hr == S_OK && raw) {
        out = ComPtr<IEnumMoniker>::Adopt(raw);
        return S_OK;
    }
    // Anything else may still have handed out an enumerator; it is not used.
    if (raw) raw->Release();
    // S_OK without an enumerator is turned into S_FALSE, so callers may use the enumerator exactly
    // when they see S_OK.
    return hr == S_OK ? S_FALSE : hr;
}

HRESULT EnumerateCategory(REFCLSID category, ComPtr<IEnumMoniker>& out) {
    out.Reset();
    ComPtr<ICreateDevEnum> devEnum;
    HRESULT hr = CreateDeviceEnumerator(devEnum);
    if (FAILED(hr)) return hr;
    return EnumerateCategory(devEnum.Get(), category, out);
}

HRESULT NextMoniker(IEnumMoniker* monikers, ComPtr<IMoniker>& out) {
    out.Reset();
    if (!monikers) return E_POINTER;
    HRESULT hr = monikers->Next(1, out.Put(), nullptr);
    // Next reports the end with S_FALSE, which is a success code, so the test is against S_OK and
    // not FAILED.
    if (hr != S_OK) {
        out.Reset();
        return FAILED(hr) ? hr : S_FALSE;
    }
    return out ? S_OK : S_FALSE;
}

HRESULT ReadFriendlyName(IMoniker* moniker, wchar_t* buf, size_t count) {
    if (!buf || count == 0) return E_POINTER;
    buf[0] = L'\0';
    if (!moniker) return E_POINTER;
    ComPtr<IPropertyBag> bag;
    HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
    if (FAILED(hr)) return hr;
    if (!bag) return E_NOINTERFACE;
    VARIANT value;
    VariantInit(&value);
    hr = bag->Read(L"FriendlyName", &value, nullptr);
    if (SUCCEEDED(hr)) {
        // The text has to be copied before VariantClear below, which frees the string.
        if (value.vt == VT_BSTR && value.bstrVal) CopyWide(value.bstrVal, buf, count);
        else hr = DISP_E_TYPEMISMATCH;
    }
    VariantClear(&value);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ReadFriendlyName(IMoniker* moniker, char* buf, size_t size) {
    if (!buf || size == 0) return E_POINTER;
    buf[0] = '\0';
    // Names longer than this are cut anyway by every caller's buffer.
    wchar_t wide[1024];
    HRESULT hr = ReadFriendlyName(moniker, wide, sizeof wide / sizeof wide[0]);
    if (FAILED(hr)) return hr;
    return WideToAnsi(wide, buf, size) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT ReadDisplayName(IMoniker* moniker, wchar_t* buf, size_t count) {
    if (!buf || count == 0) return E_POINTER;
    buf[0] = L'\0';
    if (!moniker) return E_POINTER;
    ComPtr<IBindCtx> context;
    HRESULT hr = CreateBindCtx(0, context.Put());
    if (FAILED(hr)) return hr;
    LPOLESTR name = nullptr;
    hr = moniker->GetDisplayName(context.Get(), nullptr, &name);
    if (SUCCEEDED(hr) && name) CopyWide(name, buf, count);
    // The name is the caller's to free, whatever the call returned.
    if (name) CoTaskMemFree(name);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ParseDisplayName(const wchar_t* name, ComPtr<IMoniker>& out) {
    out.Reset();
    if (!name) return E_POINTER;
    ComPtr<IBindCtx> context;
    HRESULT hr = CreateBindCtx(0, context.Put());
    if (FAILED(hr)) return hr;
    ULONG eaten = 0;
    hr = MkParseDisplayName(context.Get(), name, &eaten, out.Put());
    // A success that brings no moniker is reported as a syntax error, so S_OK means out is set.
    if (FAILED(hr)) out.Reset();
    else if (!out) hr = MK_E_SYNTAX;
    return hr;
}

HRESULT BindToFilter(IMoniker* moniker, ComPtr<IBaseFilter>& out) {
    out.Reset();
    if (!moniker) return E_POINTER;
    HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, out.PutVoid());
    if (FAILED(hr)) out.Reset();
    else if (!out) hr = E_NOINTERFACE;
    return hr;
}

HRESULT BindDevice(REFCLSID category, const wchar_t* name, ComPtr<IBaseFilter>& out) {
    out.Reset();
    ComPtr<IEnumMoniker> monikers;
    HRESULT hr = EnumerateCategory(category, monikers);
    // An empty category gives S_FALSE here; it becomes a failure, because returning it would look
    // like success with no filter.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_NOT_FOUND;
    ComPtr<IMoniker> moniker;
    while (NextMoniker(monikers.Get(), moniker) == S_OK) {
        if (name) {
            wchar_t found[128] = {};
            // The result can be ignored: a name that cannot be read leaves the empty text, which
            // is then compared like any other.
            ReadFriendlyName(moniker.Get(), found, 128);
            if (lstrcmpW(found, name) != 0) continue;
        }
        // The first match decides: if its filter cannot be bound, that failure is returned and no
        // later device is tried.
        return BindToFilter(moniker.Get(), out);
    }
    return VFW_E_NOT_FOUND;
}
