// The module state of the source: its TWAIN state, the condition code, the two
// identities, the windows it works with and the registry settings.
#pragma once

#include <windows.h>

#include "twain/protocol/twain_types.h"

// The TWAIN state as the source tracks it.
enum TwainState : int {
    kStateClosed = 3,
    kStateOpen = 4,
    kStateEnabled = 5,
    kStateTransferReady = 6,
    kStateTransferring = 7,
};

// The five arguments of one DS_Entry call, handed to every handler.
struct Triplet {
    pTW_IDENTITY Origin;
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    TW_MEMREF Data;
};

using TripletHandler = TW_UINT16 (*)(const Triplet&);

constexpr size_t kRegistryStringBytes = 36;  // 35 characters and the terminating zero
constexpr int kNoErrorBoxTimeout = 999;

extern HINSTANCE ModuleInstance;
extern int SourceState;
extern TW_UINT16 ConditionCode;
extern TW_IDENTITY AppIdentity;
// True from MSG_OPENDS to MSG_CLOSEDS: Wine's manager gives hosts the Id 0, so an Id
// of 0 does not tell that no host is connected.
extern bool HostConnected;
extern TW_IDENTITY SourceIdentity;
// The entry a TWAIN 2 manager handed over at DAT_ENTRYPOINT MSG_SET, kept until
// MSG_CLOSEDS; a null DSM_Entry sends the notifications through TWAIN_32.DLL.
extern TW_ENTRYPOINT ManagerEntryPoint;
extern HWND DialogWindow;
extern HWND HostWindow;
extern char DeviceName[kRegistryStringBytes];
extern char DSName[kRegistryStringBytes];
extern char OEM[kRegistryStringBytes];
extern const int ErrorBoxTimeout;

// True when origin is the connected host (or no host is connected).
bool FromConnectedHost(const TW_IDENTITY* origin);
// Fills SourceIdentity from the string table and DSName (module load).
void FillSourceIdentity();
// Copies at most size - 1 characters and always terminates.
void CopyText(char* destination, size_t size, const char* source);
