// Devices of a category through the system device enumerator, and what a device moniker tells.
#pragma once

#include <dshow.h>

#include <cstddef>

#include "media/com_ptr.h"

HRESULT CreateDeviceEnumerator(ComPtr<ICreateDevEnum>& out);
// S_OK with an enumerator; S_FALSE and no enumerator when the category is empty; a failure
// otherwise (no enumerator either).
HRESULT EnumerateCategory(ICreateDevEnum* devEnum, REFCLSID category, ComPtr<IEnumMoniker>& out);
// The same with a system device enumerator of its own.
HRESULT EnumerateCategory(REFCLSID category, ComPtr<IEnumMoniker>& out);
// S_OK with the next moniker; S_FALSE (and none) at the end.
HRESULT NextMoniker(IEnumMoniker* monikers, ComPtr<IMoniker>& out);

// "FriendlyName" from the moniker's property bag, cut to fit the buffer and always terminated;
// on failure the buffer holds the empty text.
HRESULT ReadFriendlyName(IMoniker* moniker, wchar_t* buf, size_t count);
// The same converted to narrow text with the thread's ANSI code page.
HRESULT ReadFriendlyName(IMoniker* moniker, char* buf, size_t size);
// The moniker's display name (from GetDisplayName), cut to fit and always terminated.
HRESULT ReadDisplayName(IMoniker* moniker, wchar_t* buf, size_t count);
// A moniker from a display name; a name that does not parse gives a failure and none.
HRESULT ParseDisplayName(const wchar_t* name, ComPtr<IMoniker>& out);
// The device's filter.
HRESULT BindToFilter(IMoniker* moniker, ComPtr<IBaseFilter>& out);
// The first device of the category whose friendly name is name (any, for none), bound to its
// filter; VFW_E_NOT_FOUND when there is none.
HRESULT BindDevice(REFCLSID category, const wchar_t* name, ComPtr<IBaseFilter>& out);
