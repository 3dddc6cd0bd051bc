// Pin mediums of kernel-streaming pins (IKsPin::KsQueryMediums), declared here because the
// cross compiler's kernel-streaming headers do not build on their own.
#pragma once

#include <dshow.h>

// {4747B320-62CE-11CF-A5D6-28DB04C10000}: the set of ordinary mediums, which names no wiring.
static const GUID kKsMediumSetStandard = {0x4747b320, 0x62ce, 0x11cf, {0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00}};
// {B61178D1-A2D9-11CF-9E53-00AA00A216A1}
static const IID kIID_IKsPin = {0xb61178d1, 0xa2d9, 0x11cf, {0x9e, 0x53, 0x00, 0xaa, 0x00, 0xa2, 0x16, 0xa1}};

struct KsMedium {  // KSPIN_MEDIUM
    GUID Set;
    ULONG Id;
    ULONG Flags;
};

struct KsMultipleItem {  // KSMULTIPLE_ITEM, followed by Count items; Size counts the header too
    ULONG Size;
    ULONG Count;
};

// The IKsPin table in its order; only KsQueryMediums is used by the program.
struct IKsPinTable : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE KsQueryMediums(KsMultipleItem** list) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsQueryInterfaces(KsMultipleItem** list) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsCreateSinkPinHandle(void* pinInterface, void* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsGetCurrentCommunication(void* communication, void* pinInterface,
                                                                void* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsPropagateAcquire() = 0;
    virtual HRESULT STDMETHODCALLTYPE KsDeliver(IMediaSample* sample, ULONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsMediaSamplesCompleted(void* segment) = 0;
    virtual IMemAllocator* STDMETHODCALLTYPE KsPeekAllocator(int operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsReceiveAllocator(IMemAllocator* allocator) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsRenegotiateAllocator() = 0;
    virtual LONG STDMETHODCALLTYPE KsIncrementPendingIoCount() = 0;
    virtual LONG STDMETHODCALLTYPE KsDecrementPendingIoCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE KsQualityNotify(ULONG proportion, REFERENCE_TIME delta) = 0;
};
