// Walking and finding the pins of a filter.
#pragma once

#include <dshow.h>

#include <vector>

#include "media/com_ptr.h"

// The filter's pins in enumeration order, taken as one list before the caller changes the graph
// (a filter may add or drop pins as they connect).
HRESULT ListPins(IBaseFilter* filter, std::vector<ComPtr<IPin>>& out);

enum class PinConnection { Any, Connected, Unconnected };

// What a pin must match; a null category or major type matches every pin.
struct PinQuery {
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    const GUID* category = nullptr;
    const GUID* majorType = nullptr;
    PinConnection connection = PinConnection::Any;
};

// The index-th (from 0) matching pin in enumeration order: S_OK with the pin, or
// VFW_E_NOT_FOUND and none. A connected pin matches a major type by its connection's type,
// an unconnected one by any of the types it offers.
HRESULT FindPin(IBaseFilter* filter, const PinQuery& query, int index, ComPtr<IPin>& out);

// The pin's category (AMPROPSETID_Pin / AMPROPERTY_PIN_CATEGORY through IKsPropertySet).
HRESULT GetPinCategory(IPin* pin, GUID* category);
bool PinHasCategory(IPin* pin, REFGUID category);
bool PinHasDirection(IPin* pin, PIN_DIRECTION direction);
bool IsPinConnected(IPin* pin);
// The pin's connection partner: S_OK with it, VFW_E_NOT_CONNECTED and none.
HRESULT ConnectedPin(IPin* pin, ComPtr<IPin>& out);
// The filter the pin belongs to.
HRESULT OwningFilter(IPin* pin, ComPtr<IBaseFilter>& out);
// True when the pin's connection type (connected) or one of its offered types has the major type.
bool PinCarriesMajorType(IPin* pin, REFGUID majorType);
