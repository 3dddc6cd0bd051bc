// The simulated devices' DLL itself: its instance handle, for its dialogs and its registration.
#pragma once

#include <windows.h>

extern HINSTANCE g_module;
