// The Options menu's run-time entries (property pages, old-style dialogs and video inputs) and
// what choosing one does.
#pragma once

#include <objbase.h>

constexpr int kOptionsFixedItems = 4;

void BuildOptionsMenu();
// Acts on the Options entry at this running position (command identifier minus the first).
void RunOptionEntry(int position);

// True when the object offers at least one property page.
bool HasPropertyPages(IUnknown* object);
