// The simulated still-image service (sti.dll of our own, for tests only): what a test
// configures before the code under test opens the service, and what the service records.
//
// Environment variables of the process, read at every call:
//   SIMSTI_LAUNCH_EVENT    the event name GetSTILaunchInformation reports; absent: the call
//                          fails as on a process that no event launched
//   SIMSTI_LAUNCH_DEVICE   the device name it reports (default kDefaultLaunchDevice)
//   SIMSTI_CREATE_FAILS    any value: StiCreateInstanceW fails with E_FAIL
//
// Exports beside StiCreateInstanceW, for the tests:
//   SimStiCallLog(buffer, chars)  the calls so far, "Create(version);Launch;CreateDevice(name,mode);
//                                 GetDeviceInfo(name);..." (cut to fit, terminated); returns the full length
//   SimStiLiveObjects()           service instances and devices not yet released
//   SimStiResetLog()              empties the log
#pragma once

#include <windows.h>

namespace simsti {

constexpr wchar_t kLaunchEventVariable[] = L"SIMSTI_LAUNCH_EVENT";
constexpr wchar_t kLaunchDeviceVariable[] = L"SIMSTI_LAUNCH_DEVICE";
constexpr wchar_t kCreateFailsVariable[] = L"SIMSTI_CREATE_FAILS";
constexpr wchar_t kDefaultLaunchDevice[] = L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000";

using CallLogFunction = DWORD(WINAPI*)(wchar_t* buffer, DWORD chars);
using LiveObjectsFunction = LONG(WINAPI*)();
using ResetLogFunction = void(WINAPI*)();

}  // namespace simsti
