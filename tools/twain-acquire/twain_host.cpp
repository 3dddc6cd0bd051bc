/*
 * Plays the application's side of a TWAIN session, passing each request through the manager's
 * single entry point with this host's identity. The manager must be open before a source, and the
 * source open before it is enabled and waited on; closing runs the other way. One hidden window
 * serves as parent for the manager and the source's dialog, and its thread's message loop is where
 * notices are picked up. Notices arrive either as processed window messages or through a callback
 * that leaves them in file-wide variables for that loop.
 */
#include "tools/twain-acquire/twain_host.h"

#include <cstring>

namespace {

constexpr char kWindowClass[] = "OrvantaTwainHost";

// Keeps at most 33 characters and always terminates, since strncpy leaves a field without an end
// when the text fills it.
void CopyName(char (&field)[34], const char* text) {
    std::strncpy(field, text, sizeof field - 1);
    field[sizeof field - 1] = '\0';
}

HWND CreateHostWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);  // fails harmlessly when a second host registers it again
    return CreateWindowA(kWindowClass, "TWAIN host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

// The notification a callback received, with the window to wake; one host per process
// registers a callback at a time.
TW_UINT16 CallbackMessage = MSG_NULL;
HWND CallbackWindow = nullptr;

}  // namespace

TW_UINT16 WINAPI TwainHost::Callback(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16 dat, TW_UINT16 msg,
                                     TW_MEMREF) {
    // The source is inside its own call: the host acts on the notice from its message loop.
    if (dat != DAT_NULL) return TWRC_FAILURE;
    // Stored before the wake-up is posted, so that the loop finds it when it runs. There is a
    // single slot, and a later notice replaces one not yet read.
    CallbackMessage = msg;
    // WM_NULL does nothing by itself; it ends the wait in WaitForNotification, which looks at the
    // slot after taking a message.
    if (CallbackWindow) PostMessageA(CallbackWindow, WM_NULL, 0, 0);
    return TWRC_SUCCESS;
}

const char* TwainHost::ManagerFile(ManagerKind manager) {
    return manager == ManagerKind::TwainDsm ? "TWAINDSM.DLL" : "twain_32.dll";
}

// Wine's ntdll.dll exports wine_get_version and the Windows one does not.
bool TwainHost::RunningOnWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TwainHost::TwainHost(ManagerKind manager, bool callback) : manager_(manager), callback_(callback) {
    app_.Version.MajorNum = 1;
    app_.Version.Language = TWLG_USA;
    app_.Version.Country = TWCY_USA;
    CopyName(app_.Version.Info, "1.0");
    // The identity announces protocol 2.0 with the DF_APP2 flag to the TWAIN 2 manager, and 1.9
    // without it to the older one.
    app_.ProtocolMajor = manager == ManagerKind::TwainDsm ? 2 : 1;
    app_.ProtocolMinor = manager == ManagerKind::TwainDsm ? 0 : 9;
    app_.SupportedGroups = DG_CONTROL | DG_IMAGE | (manager == ManagerKind::TwainDsm ? DF_APP2 : 0);
    CopyName(app_.Manufacturer, "Orvanta");
    CopyName(app_.ProductFamily, "Tools");
    CopyName(app_.ProductName, "twain-acquire");
}

// The manager is closed first because that call still needs the window and the loaded library.
TwainHost::~TwainHost() {
    CloseManager();
    if (window_) DestroyWindow(window_);
    if (module_) FreeLibrary(module_);
}

// Can be repeated: an open manager returns at once, and after a failure the library and window
// already obtained are reused.
bool TwainHost::OpenManager() {
    if (managerOpen_) return true;
    if (!module_) module_ = LoadLibraryA(ManagerFile(manager_));
    if (!module_) return false;
    entry_ = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module_, "DSM_Entry")));
    if (!entry_) return false;
    if (!window_) window_ = CreateHostWindow();
    if (!window_) return false;
    // TWAIN managers take a pointer to the window handle; Wine's twain_32.dll takes the handle.
    HWND parent = window_;
    void* data = ParentData(&parent);
    managerOpen_ = entry_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, data) == TWRC_SUCCESS;
    return managerOpen_;
}

// Walks the manager's list until a product family matches exactly, case included, then opens that
// source. An empty family accepts the first entry.
TW_UINT16 TwainHost::OpenSource(const std::string& family) {
    if (!managerOpen_) return TWRC_FAILURE;
    TW_IDENTITY found = {};
    TW_UINT16 rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &found);
    bool match = false;
    while (rc == TWRC_SUCCESS) {
        // The length is bounded by the 34-byte field, so a name without a terminator is not read
        // past its end.
        if (family.empty() || family == std::string(found.ProductFamily, strnlen(found.ProductFamily, 34))) {
            match = true;
            break;
        }
        rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &found);
    }
    if (!match) return TWRC_FAILURE;
    // The member copy is what the manager opens and what every later call passes as the
    // destination, so it must outlive this method.
    source_ = found;
    rc = entry_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
    sourceOpen_ = rc == TWRC_SUCCESS;
    if (sourceOpen_ && callback_) {
        // Clears a notice left from an earlier session and sets the window before registering, as
        // the callback may run from then on.
        CallbackMessage = MSG_NULL;
        CallbackWindow = window_;
        TW_CALLBACK callback = {reinterpret_cast<TW_MEMREF>(&TwainHost::Callback), 0, 0};
        if (Call(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback) != TWRC_SUCCESS) {
            // Without its callback the host could miss the source's notices, so the source is
            // closed again and the opening counts as failed.
            CloseSource();
            return TWRC_FAILURE;
        }
    }
    return rc;
}

// The result can point at the caller's variable, which must therefore live until the manager call
// returns.
void* TwainHost::ParentData(HWND* parent) const {
    if (manager_ == ManagerKind::Twain32 && RunningOnWine()) return *parent;
    return parent;
}

TW_UINT16 TwainHost::CloseSource() {
    if (!sourceOpen_) return TWRC_FAILURE;
    const TW_UINT16 rc = entry_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
    // A refused close leaves the source marked open, so CloseManager tries again.
    if (rc == TWRC_SUCCESS) sourceOpen_ = false;
    return rc;
}

void TwainHost::CloseManager() {
    if (!managerOpen_) return;
    // The source goes first, as a manager is not to be closed while a source is open.
    if (sourceOpen_) CloseSource();
    HWND parent = window_;
    entry_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, ParentData(&parent));
    managerOpen_ = false;
}

// Addresses the opened source, whereas CallManager passes no destination and so speaks to the
// manager itself.
TW_UINT16 TwainHost::Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (!entry_) return TWRC_FAILURE;
    return entry_(&app_, &source_, group, dat, msg, data);
}

TW_UINT16 TwainHost::CallManager(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (!entry_) return TWRC_FAILURE;
    return entry_(&app_, nullptr, group, dat, msg, data);
}

TW_UINT16 TwainHost::SourceCondition() {
    // Filled with 0xFFFF, which also is the answer when the status cannot be read.
    TW_STATUS status = {0xFFFF, 0};
    if (Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) return 0xFFFF;
    return status.ConditionCode;
}

TW_UINT16 TwainHost::Enable(bool showUi) {
    TW_USERINTERFACE ui = {};
    ui.ShowUI = showUi ? TRUE : FALSE;
    // The dialog is asked to be modeless, since the host keeps running its own message loop beside
    // it.
    ui.ModalUI = FALSE;
    ui.hParent = window_;
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
}

TW_UINT16 TwainHost::Disable() {
    TW_USERINTERFACE ui = {};
    ui.hParent = window_;
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
}

// Returns the source's notice, or MSG_NULL at the time-out. The queue is emptied before the time
// is checked, so messages already waiting are handled even with a time-out of 0.
TW_UINT16 TwainHost::WaitForNotification(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TW_EVENT event = {&message, MSG_NULL};
            // While a source is open each message is offered to it first; this is how it handles
            // its dialog's input and reports a notice in TWMessage.
            const TW_UINT16 rc = sourceOpen_ ? Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event)
                                             : TWRC_NOTDSEVENT;
            if (event.TWMessage == MSG_XFERREADY || event.TWMessage == MSG_CLOSEDSREQ) return event.TWMessage;
            // A message the source took as its own must not be dispatched a second time.
            if (rc != TWRC_DSEVENT) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (callback_ && CallbackMessage != MSG_NULL) {
                const TW_UINT16 notice = CallbackMessage;
                CallbackMessage = MSG_NULL;
                return notice;
            }
        }
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100
        // is 512 ms.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return MSG_NULL;
        // Sleeps only for what is left: 50000 ms into a 120000 ms limit it waits at most 70000, or
        // until new input arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    }
}

// Dispatches messages without offering them to the source, so it reports no notices. It makes at
// least one pass, even for 0 ms, and the short sleep keeps the loop from taking a whole processor.
void TwainHost::Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}

const char* ReturnCodeName(TW_UINT16 rc) {
    switch (rc) {
    case TWRC_SUCCESS: return "TWRC_SUCCESS";
    case TWRC_FAILURE: return "TWRC_FAILURE";
    case TWRC_CHECKSTATUS: return "TWRC_CHECKSTATUS";
    case TWRC_CANCEL: return "TWRC_CANCEL";
    case TWRC_DSEVENT: return "TWRC_DSEVENT";
    case TWRC_NOTDSEVENT: return "TWRC_NOTDSEVENT";
    case TWRC_XFERDONE: return "TWRC_XFERDONE";
    case TWRC_ENDOFLIST: return "TWRC_ENDOFLIST";
    default: return "unknown return code";
    }
}
