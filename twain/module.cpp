// Module attach: the source's identity and settings are set up once per process.
#include <windows.h>

#include "twain/protocol/module_release.h"
#include "twain/protocol/source_state.h"
#include "twain/source/camera_source.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) {
        // At process end (reserved set) other threads are gone: drop handles without COM calls.
        ReleaseSourceModule(reserved != nullptr);
        return TRUE;
    }
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    if (!instance) return FALSE;
    Session.ModuleInstance = instance;
    Session.AppIdentity.Id = 0;
    FillSourceIdentity();
    SessionSource();
    return TRUE;
}
