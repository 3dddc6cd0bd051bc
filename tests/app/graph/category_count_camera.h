// A simulated camera seen through a moniker of its own, whose input pins answer the
// pin-category read with a chosen result and byte count, as some drivers do. Everything else
// is the simulated camera's: its filter joins the graph with its crossbars and its pins connect.
#pragma once

#include <dshow.h>

#include "media/com_ptr.h"

struct CategoryAnswer {
    HRESULT Result = S_OK;  // what the read returns
    DWORD ReportedBytes = sizeof(GUID);  // what it says it wrote (the category is always written)
};

// A moniker that binds to the device of `device`, with its input pins answering as given.
ComPtr<IMoniker> CategoryCountMoniker(IMoniker* device, const CategoryAnswer& answer);
