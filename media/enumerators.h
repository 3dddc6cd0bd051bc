// The enumerators our own filters hand out: a filter's pins, and the media types a pin prefers.
#pragma once

#include <dshow.h>

#include <vector>

#include "media/com_ptr.h"
#include "media/media_types.h"

// Enumerates the pins given, in order; every pin handed out carries a reference of its own.
HRESULT CreatePinEnumerator(std::vector<ComPtr<IPin>> pins, IEnumPins** out);
// Enumerates copies of the types given; none for a pin that takes whatever it is offered.
HRESULT CreateTypeEnumerator(const std::vector<const AM_MEDIA_TYPE*>& types, IEnumMediaTypes** out);
// The same over the types a filter of ours keeps.
HRESULT CreateKeptTypeEnumerator(const std::vector<MediaType>& types, IEnumMediaTypes** out);
