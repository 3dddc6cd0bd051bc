// The source's session record: its TWAIN state, the condition code, the two identities,
// the windows it works with, the registry settings, the pictures and their transfer.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/source_device.h"
#include "twain/protocol/transfer_queue.h"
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

constexpr int kCountdownStart = 10;  // seconds of the self-timer

// What the source dialog and its small windows (countdown, viewer) share besides its window.
struct SourceDialogRecord {
    HANDLE CaptureLock = nullptr;  // "CaptureMutex"
    HIMAGELIST Thumbnails = nullptr;
    int CurrentPicture = 0;
    HWND Viewer = nullptr;
};

// The source's one session: everything it keeps while the module stays loaded.
struct SourceSession {
    HINSTANCE ModuleInstance = nullptr;
    int SourceState = kStateClosed;
    TW_UINT16 ConditionCode = TWCC_SUCCESS;
    TW_IDENTITY AppIdentity = {};
    // True from MSG_OPENDS to MSG_CLOSEDS: Wine's manager gives hosts the Id 0, so an Id
    // of 0 does not tell that no host is connected.
    bool HostConnected = false;
    TW_IDENTITY SourceIdentity = {};
    // The entry a TWAIN 2 manager handed over at DAT_ENTRYPOINT MSG_SET, kept until
    // MSG_CLOSEDS; a null DSM_Entry sends the notifications through TWAIN_32.DLL.
    TW_ENTRYPOINT ManagerEntryPoint = {};
    // The source dialog, from its WM_INITDIALOG until it is destroyed.
    HWND DialogWindow = nullptr;
    HWND HostWindow = nullptr;
    char DeviceName[kRegistryStringBytes] = {};
    char DSName[kRegistryStringBytes] = {};
    char OEM[kRegistryStringBytes] = {};

    // The three capability values a host can change; they are stored and reported only.
    TW_INT16 CurrentXferCount = -1;
    TW_UINT16 CurrentUnits = TWUN_INCHES;
    TW_UINT16 CurrentXferMech = TWSX_NATIVE;
    // The host's file for file transfers, set by DAT_SETUPFILEXFER MSG_SET.
    char SetupFileName[sizeof(TW_STR255)] = {};
    MemoryTransferRecord MemoryTransfer = {};

    // The pictures of the picture folder, in list order.
    PictureEntry PictureList[kMaxPictures] = {};
    int PictureCount = 0;
    TransferQueueRecord TransferQueue = {{}, kQueueIdle, kQueueIdle};
    // The picture folder followed by "iTrans.bmp"; empty until a transfer starts.
    char TransferFile[MAX_PATH] = {};

    SourceDialogRecord SourceDialog;
    // The Windows folder, "\twain_32\", the registry value "OEM" and "\" (and the process
    // id and "\" while another dialog holds that folder).
    char PictureFolder[MAX_PATH] = {};
    HANDLE SharedFolderLock = nullptr;  // held while this dialog uses the shared picture folder
    bool InOwnFolder = false;
    std::vector<std::string> KeptLeftovers;  // picture files that could not be deleted
    // Set when the host was started by the camera's button with the request to capture
    // and transfer at once; the camera access in the source sets them.
    bool LaunchedByButton = false;
    bool AutoTransfer = false;
    // Never reset while the module stays loaded.
    int NextPictureNumber = 0;
    bool SelfTimer = false;
    bool CountingDown = false;
    bool ViewerOpen = false;
    int CountdownSeconds = kCountdownStart;

    // The dialog and the camera, installed by the module.
    std::unique_ptr<SourceDevice> Device;
};
extern SourceSession Session;
extern const int ErrorBoxTimeout;

// True when origin is the connected host (or no host is connected).
bool FromConnectedHost(const TW_IDENTITY* origin);
// Fills SourceIdentity from the string table and DSName (module load).
void FillSourceIdentity();
// Copies at most size - 1 characters and always terminates.
void CopyText(char* destination, size_t size, const char* source);
