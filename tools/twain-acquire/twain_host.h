// A small TWAIN host: talks to the platform's source manager (twain_32.dll) from a
// window of its own, as an imaging program would. Used by twain-acquire and the tests.
#pragma once

#include <windows.h>

#include <string>

#include "twain/protocol/twain_types.h"

class TwainHost {
public:
    TwainHost();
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

private:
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
