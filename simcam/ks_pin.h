// The kernel-streaming side of a simulated pin (IKsPin): it lists the pin's medium, the one
// thing a graph builder asks of it. Lives inside the pin and shares its reference count.
#pragma once

#include "media/ks_medium.h"

// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E20}: the simulated wiring between a camera and its encoder.
static const GUID kSimCamMediumSet = {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x20}};

class KsPinMediums final : public IKsPinTable {
public:
    // owner: the pin (queries and references go to it); set: GUID_NULL for the standard medium.
    KsPinMediums(IUnknown* owner, const GUID& set) : owner_(owner), set_(set) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return owner_->QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

    IUnknown* Owner() const { return owner_; }
    STDMETHODIMP KsQueryMediums(KsMultipleItem** list) override;
    STDMETHODIMP KsQueryInterfaces(KsMultipleItem** list) override {
        if (list) *list = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP KsCreateSinkPinHandle(void*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP KsGetCurrentCommunication(void*, void*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP KsPropagateAcquire() override { return E_NOTIMPL; }
    STDMETHODIMP KsDeliver(IMediaSample*, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP KsMediaSamplesCompleted(void*) override { return E_NOTIMPL; }
    IMemAllocator* STDMETHODCALLTYPE KsPeekAllocator(int) override { return nullptr; }
    STDMETHODIMP KsReceiveAllocator(IMemAllocator*) override { return E_NOTIMPL; }
    STDMETHODIMP KsRenegotiateAllocator() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE KsIncrementPendingIoCount() override { return 0; }
    LONG STDMETHODCALLTYPE KsDecrementPendingIoCount() override { return 0; }
    STDMETHODIMP KsQualityNotify(ULONG, REFERENCE_TIME) override { return E_NOTIMPL; }

private:
    IUnknown* owner_;
    GUID set_;
};
