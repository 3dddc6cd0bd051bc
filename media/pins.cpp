/*
 * Walks a filter's pins and answers questions about a single pin: its category, direction,
 * partner, owner and media types. FindPin takes the whole list from ListPins and puts the pins
 * through PinMatches, which combines the small tests. Those tests turn a failed call into a plain
 * no, so a pin that cannot answer simply does not match, while the functions returning HRESULT
 * pass the failure on.
 */
#include "media/pins.h"

#include "media/media_types.h"

namespace {
// Keeps a filter that goes on changing its pins from holding the walk forever: the ninth
// out-of-sync answer is returned as the error.
constexpr int kMaxEnumRestarts = 8;
}  // namespace

HRESULT ListPins(IBaseFilter* filter, std::vector<ComPtr<IPin>>& out) {
    out.clear();
    if (!filter) return E_POINTER;
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Put());
    if (FAILED(hr)) return hr;
    if (!pins) return E_UNEXPECTED;
    int restarts = 0;
    for (;;) {
        ComPtr<IPin> pin;
        hr = pins->Next(1, pin.Put(), nullptr);
        if (hr == VFW_E_ENUM_OUT_OF_SYNC && ++restarts <= kMaxEnumRestarts) {
            // The filter changed its pins while we walked: start over.
            out.clear();
            pins->Reset();
            continue;
        }
        // S_FALSE is the normal end of the list and becomes S_OK below; a success that brings no
        // pin ends the walk in the same way.
        if (hr != S_OK || !pin) break;
        out.push_back(std::move(pin));
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT GetPinCategory(IPin* pin, GUID* category) {
    if (!pin || !category) return E_POINTER;
    *category = GUID_NULL;
    ComPtr<IKsPropertySet> properties;
    HRESULT hr = pin->QueryInterface(IID_IKsPropertySet, properties.PutVoid());
    if (FAILED(hr)) return hr;
    GUID value = GUID_NULL;
    DWORD returned = 0;
    hr = properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &value,
                         sizeof value, &returned);
    if (FAILED(hr)) return hr;
    // Drivers differ in the byte count they report for the category; a successful read counts.
    *category = value;
    return S_OK;
}

bool PinHasCategory(IPin* pin, REFGUID category) {
    GUID actual;
    return SUCCEEDED(GetPinCategory(pin, &actual)) && IsEqualGUID(actual, category);
}

bool PinHasDirection(IPin* pin, PIN_DIRECTION direction) {
    PIN_DIRECTION actual;
    return pin && SUCCEEDED(pin->QueryDirection(&actual)) && actual == direction;
}

HRESULT ConnectedPin(IPin* pin, ComPtr<IPin>& out) {
    out.Reset();
    if (!pin) return E_POINTER;
    HRESULT hr = pin->ConnectedTo(out.Put());
    if (FAILED(hr) || !out) {
        out.Reset();
        return FAILED(hr) ? hr : VFW_E_NOT_CONNECTED;
    }
    return S_OK;
}

bool IsPinConnected(IPin* pin) {
    ComPtr<IPin> peer;
    return ConnectedPin(pin, peer) == S_OK;
}

HRESULT OwningFilter(IPin* pin, ComPtr<IBaseFilter>& out) {
    out.Reset();
    if (!pin) return E_POINTER;
    PIN_INFO info{};
    HRESULT hr = pin->QueryPinInfo(&info);
    if (FAILED(hr)) return hr;
    // QueryPinInfo hands over a reference with pFilter. Adopting it adds no second one, so the
    // filter is released once.
    out = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    return out ? S_OK : E_UNEXPECTED;
}

bool PinCarriesMajorType(IPin* pin, REFGUID majorType) {
    if (!pin) return false;
    AM_MEDIA_TYPE connection{};
    if (pin->ConnectionMediaType(&connection) == S_OK) {
        // The answer is taken before the record is freed, since the connection type is a copy this
        // function owns.
        bool match = IsEqualGUID(connection.majortype, majorType);
        FreeMediaType(connection);
        return match;
    }
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types) return false;
    MediaType type;
    while (NextMediaType(types.Get(), type))
        if (IsEqualGUID(type.Get().majortype, majorType)) return true;
    return false;
}

namespace {

bool PinMatches(IPin* pin, const PinQuery& query) {
    // The simple questions come first; the category needs a property read and the major type may
    // need a walk through the offered types, so they are asked last.
    if (!PinHasDirection(pin, query.direction)) return false;
    if (query.connection != PinConnection::Any &&
        IsPinConnected(pin) != (query.connection == PinConnection::Connected)) {
        return false;
    }
    if (query.category && !PinHasCategory(pin, *query.category)) return false;
    if (query.majorType && !PinCarriesMajorType(pin, *query.majorType)) return false;
    return true;
}

}  // namespace

HRESULT FindPin(IBaseFilter* filter, const PinQuery& query, int index, ComPtr<IPin>& out) {
    out.Reset();
    if (index < 0) return E_INVALIDARG;
    std::vector<ComPtr<IPin>> pins;
    HRESULT hr = ListPins(filter, pins);
    if (FAILED(hr)) return hr;
    for (auto& pin : pins) {
        if (!PinMatches(pin.Get(), query)) continue;
        // Counts down over the matching pins: from index 2, the first two matches leave 1 and 0,
        // and the third is returned.
        if (index-- == 0) {
            out = pin;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}
