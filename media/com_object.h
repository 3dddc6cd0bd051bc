// The IUnknown of a small object of ours that offers one interface: its own reference count
// and deletion at zero. Iid names the interface where the headers give it no __uuidof.
#pragma once

#include <objbase.h>

#include <atomic>

// Objects of ours alive in this module: a COM server may not be unloaded while any is.
extern std::atomic<long> g_objectCount;

template <typename Iface, const IID* Iid = nullptr>
class SingleInterfaceObject : public Iface {
public:
    SingleInterfaceObject() { ++g_objectCount; }
    virtual ~SingleInterfaceObject() { --g_objectCount; }
    SingleInterfaceObject(const SingleInterfaceObject&) = delete;
    SingleInterfaceObject& operator=(const SingleInterfaceObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || IsOwn(riid)) {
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
    static bool IsOwn(REFIID riid) {
        if constexpr (Iid != nullptr) return IsEqualIID(riid, *Iid);
        else return IsEqualIID(riid, __uuidof(Iface));
    }

    std::atomic<ULONG> refs_{1};
};
