// The Options menu's run-time entries: property pages, old-style dialogs and video inputs.
#pragma once

#include <objbase.h>

constexpr int kOptionsFixedItems = 4;

void BuildOptionsMenu();

// True when the object offers at least one property page.
bool HasPropertyPages(IUnknown* object);
