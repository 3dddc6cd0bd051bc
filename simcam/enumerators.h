// IEnumMediaTypes over a media type table and IEnumPins over a filter's pins.
#pragma once

#include "simcam/media_type.h"

#include <dshow.h>

#include <vector>

HRESULT CreateMediaTypeEnumerator(const MediaTypeTable& types, IEnumMediaTypes** out);
// The enumerator holds a reference on every pin (and through them on the filter).
HRESULT CreatePinEnumerator(const std::vector<IPin*>& pins, IEnumPins** out);
