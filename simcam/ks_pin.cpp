#include "simcam/ks_pin.h"

// One medium: the wiring set when the pin has one, else the standard medium.
STDMETHODIMP KsPinMediums::KsQueryMediums(KsMultipleItem** list) {
    if (!list) return E_POINTER;
    const ULONG size = sizeof(KsMultipleItem) + sizeof(KsMedium);
    auto* header = static_cast<KsMultipleItem*>(CoTaskMemAlloc(size));
    if (!header) return E_OUTOFMEMORY;
    header->Size = size;
    header->Count = 1;
    KsMedium* medium = reinterpret_cast<KsMedium*>(header + 1);
    medium->Set = IsEqualGUID(set_, GUID_NULL) ? kKsMediumSetStandard : set_;
    medium->Id = 0;
    medium->Flags = 0;
    *list = header;
    return S_OK;
}
