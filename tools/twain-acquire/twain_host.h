// A small TWAIN host: talks to a source manager from a window of its own, as an imaging
// program would: the platform's TWAIN 1.x twain_32.dll, or a TWAIN 2 TWAINDSM.DLL with or
// without a callback for the source's notifications. Used by twain-acquire and the tests.
#pragma once

#include <windows.h>

#include <string>

#include "twain/protocol/twain_types.h"

enum class ManagerKind { Twain32, TwainDsm };

class TwainHost {
public:
    // callback: a TWAIN 2 host registers DAT_CALLBACK for the source's notifications.
    explicit TwainHost(ManagerKind manager = ManagerKind::Twain32, bool callback = false);
    ~TwainHost();
    TwainHost(const TwainHost&) = delete;
    TwainHost& operator=(const TwainHost&) = delete;

    // Loads the source manager and opens it with the host's window (state 3).
    bool OpenManager();
    // Finds a source whose ProductFamily is family (any source when empty) and opens it.
    TW_UINT16 OpenSource(const std::string& family);
    TW_UINT16 CloseSource();
    void CloseManager();

    // A triplet to the open source, through the manager.
    TW_UINT16 Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, void* data);
    // A triplet to the manager itself.
    TW_UINT16 CallManager(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, void* data);
    // The condition code of the source (DAT_STATUS MSG_GET); 0xFFFF when it cannot be read.
    TW_UINT16 SourceCondition();

    TW_UINT16 Enable(bool showUi);
    TW_UINT16 Disable();

    // Runs the message loop, passing every message through MSG_PROCESSEVENT, until the
    // source notifies (MSG_XFERREADY or MSG_CLOSEDSREQ, returned) or the time is up (MSG_NULL).
    TW_UINT16 WaitForNotification(DWORD timeoutMs);
    // Dispatches pending messages for a while without waiting for a notification.
    void Pump(DWORD milliseconds);

    HWND Window() const { return window_; }
    const TW_IDENTITY& AppIdentity() const { return app_; }
    const TW_IDENTITY& SourceIdentity() const { return source_; }
    bool ManagerOpen() const { return managerOpen_; }
    bool SourceOpen() const { return sourceOpen_; }
    static bool RunningOnWine();

    static const char* ManagerFile(ManagerKind manager);

private:
    void* ParentData(HWND* parent) const;
    static TW_UINT16 WINAPI Callback(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group,
                                     TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    ManagerKind manager_;
    bool callback_;
    HMODULE module_ = nullptr;
    DSMENTRYPROC entry_ = nullptr;
    HWND window_ = nullptr;
    TW_IDENTITY app_ = {};
    TW_IDENTITY source_ = {};
    bool managerOpen_ = false;
    bool sourceOpen_ = false;
};

// Text of a return code or message for reports.
const char* ReturnCodeName(TW_UINT16 rc);
