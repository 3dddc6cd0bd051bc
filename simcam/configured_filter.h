// A simulated device's filter of ours that is bound to its configured device through the
// moniker's property bag, as the cameras are.
#pragma once

#include <dshow.h>

#include <string>

#include "simcam/device_config.h"

template <typename Base>
class ConfiguredFilter : public Base, public IPersistPropertyBag {
public:
    using Base::Base;
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return Base::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return Base::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Base::Release(); }

    STDMETHODIMP GetClassID(CLSID* clsid) override { return Base::GetClassID(clsid); }
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override {
        std::wstring id;
        const HRESULT hr = simcam::ReadDeviceId(bag, log, &id);
        if (FAILED(hr)) return hr;
        return Configure(id);
    }

protected:
    // Takes the configuration of the device the moniker names.
    virtual HRESULT Configure(const std::wstring& id) = 0;
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid != IID_IPersistPropertyBag && riid != IID_IPersist) return E_NOINTERFACE;
        *out = static_cast<IPersistPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
};
