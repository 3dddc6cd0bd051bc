// The IUnknown of a simulated-device object that offers a single interface: its own
// reference count, deletion at zero, and a place in the module's object count.
#pragma once

#include <objbase.h>

#include <atomic>

// Object count of the module, for DllCanUnloadNow.
extern std::atomic<long> g_objectCount;

template <typename Iface>
class SingleInterfaceObject : public Iface {
public:
    SingleInterfaceObject() { ++g_objectCount; }
    virtual ~SingleInterfaceObject() { --g_objectCount; }
    SingleInterfaceObject(const SingleInterfaceObject&) = delete;
    SingleInterfaceObject& operator=(const SingleInterfaceObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(Iface)) {
            *out = static_cast<Iface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

private:
    std::atomic<ULONG> refs_{1};
};
