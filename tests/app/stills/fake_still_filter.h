// A capture filter with nothing but a still pin offering a chosen list of RGB24 sizes, for
// the still-pin shapes the simulated camera does not have (twelve formats, no 640x480).
#pragma once

#include <dshow.h>

#include <utility>
#include <vector>

#include "media/com_ptr.h"

ComPtr<IBaseFilter> MakeFakeStillFilter(const std::vector<std::pair<long, long>>& sizes);
