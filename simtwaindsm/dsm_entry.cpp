// DSM_Entry of the test-side TWAIN 2 manager: one host at a time, the sources found by
// the scan, the manager's entry handed to TWAIN 2 sources before they open, and the
// sources' notifications passed to the host by its callback or at its next DAT_EVENT.
#include <cstring>
#include <vector>

#include "simtwaindsm/source_list.h"

namespace {

constexpr TW_UINT32 kHostId = 1;
constexpr TW_UINT32 kFirstSourceId = 2;

struct ManagerRecord {
    bool Open = false;
    TW_IDENTITY Host = {};
    HWND Window = nullptr;
    std::vector<KnownSource> Sources;
    size_t NextListed = 0;
    TW_UINT16 Condition = TWCC_SUCCESS;
};

ManagerRecord Manager;

TW_HANDLE WINAPI MemAllocate(TW_UINT32 bytes) { return GlobalAlloc(GHND, bytes); }
void WINAPI MemFree(TW_HANDLE handle) { GlobalFree(handle); }
TW_MEMREF WINAPI MemLock(TW_HANDLE handle) { return GlobalLock(handle); }
void WINAPI MemUnlock(TW_HANDLE handle) { GlobalUnlock(handle); }

extern "C" TW_UINT16 WINAPI DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group,
                                      TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

TW_ENTRYPOINT ManagerEntry() {
    return TW_ENTRYPOINT{sizeof(TW_ENTRYPOINT), DSM_Entry, MemAllocate, MemFree, MemLock, MemUnlock};
}

TW_UINT16 Fail(TW_UINT16 code) {
    Manager.Condition = code;
    return TWRC_FAILURE;
}

KnownSource* SourceById(TW_UINT32 id) {
    for (KnownSource& source : Manager.Sources)
        if (source.Identity.Id == id) return &source;
    return nullptr;
}

KnownSource* OpenSourceFor(const TW_IDENTITY* destination) {
    KnownSource* source = destination ? SourceById(destination->Id) : nullptr;
    return source && source->Module ? source : nullptr;
}

bool IsHost(const TW_IDENTITY* identity) { return identity && identity->Id == Manager.Host.Id; }

TW_UINT16 OpenManager(pTW_IDENTITY origin, TW_MEMREF data) {
    if (Manager.Open) return Fail(TWCC_SEQERROR);
    // TWAIN 2 on Windows: the data is a pointer to the host's window handle.
    if (!data) return Fail(TWCC_BADVALUE);
    Manager.Window = *static_cast<HWND*>(data);
    origin->Id = kHostId;
    origin->SupportedGroups |= DF_DSM2;
    Manager.Host = *origin;
    Manager.Sources = ScanSources(&Manager.Host, kFirstSourceId);
    Manager.NextListed = 0;
    Manager.Open = true;
    return TWRC_SUCCESS;
}

TW_UINT16 CloseManager() {
    for (const KnownSource& source : Manager.Sources)
        if (source.Module) return Fail(TWCC_SEQERROR);
    Manager = ManagerRecord{};
    return TWRC_SUCCESS;
}

TW_UINT16 ListSource(TW_UINT16 msg, TW_IDENTITY* identity) {
    if (msg == MSG_GETFIRST) Manager.NextListed = 0;
    if (msg == MSG_GETDEFAULT || msg == MSG_USERSELECT) {
        // No selection dialog: the default is the first source of the scan.
        if (Manager.Sources.empty()) return Fail(TWCC_NODS);
        *identity = Manager.Sources.front().Identity;
        return TWRC_SUCCESS;
    }
    if (Manager.NextListed >= Manager.Sources.size()) return TWRC_ENDOFLIST;
    *identity = Manager.Sources[Manager.NextListed++].Identity;
    return TWRC_SUCCESS;
}

KnownSource* SourceToOpen(const TW_IDENTITY& wanted) {
    if (wanted.Id != 0) return SourceById(wanted.Id);
    for (KnownSource& source : Manager.Sources)
        if (wanted.ProductName[0] == '\0' ||
            strncmp(source.Identity.ProductName, wanted.ProductName, sizeof wanted.ProductName) == 0)
            return &source;
    return nullptr;
}

void Unload(KnownSource* source) {
    if (source->Module) FreeLibrary(source->Module);
    source->Module = nullptr;
    source->Entry = nullptr;
    source->PendingMessage = MSG_NULL;
    source->Callback = nullptr;
}

TW_UINT16 OpenSource(pTW_IDENTITY origin, TW_IDENTITY* identity) {
    KnownSource* source = SourceToOpen(*identity);
    if (!source) return Fail(TWCC_NODS);
    if (source->Module) return Fail(TWCC_SEQERROR);
    source->Module = LoadLibraryA(source->Path.c_str());
    source->Entry = source->Module ? SourceEntry(source->Module) : nullptr;
    if (!source->Entry) {
        Unload(source);
        return Fail(TWCC_NODS);
    }
    if (source->Identity.SupportedGroups & DF_DS2) {
        TW_ENTRYPOINT entry = ManagerEntry();
        if (source->Entry(origin, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry) != TWRC_SUCCESS) {
            Unload(source);
            return Fail(TWCC_OPERATIONERROR);
        }
    }
    TW_IDENTITY opened = source->Identity;
    const TW_UINT16 rc = source->Entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &opened);
    if (rc != TWRC_SUCCESS) {
        Unload(source);
        return Fail(TWCC_OPERATIONERROR);
    }
    *identity = source->Identity;
    return TWRC_SUCCESS;
}

TW_UINT16 CloseSource(pTW_IDENTITY origin, TW_IDENTITY* identity) {
    KnownSource* source = OpenSourceFor(identity);
    if (!source) return Fail(TWCC_NODS);
    const TW_UINT16 rc = source->Entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, identity);
    if (rc == TWRC_SUCCESS) Unload(source);
    return rc;
}

// A notification from a source: from an open source to the connected host, and only
// the four messages a source sends.
TW_UINT16 Notify(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT16 msg) {
    KnownSource* source = origin ? OpenSourceFor(origin) : nullptr;
    if (!source || !IsHost(destination)) return Fail(TWCC_BADDEST);
    if (msg != MSG_XFERREADY && msg != MSG_CLOSEDSREQ && msg != MSG_CLOSEDSOK && msg != MSG_DEVICEEVENT)
        return Fail(TWCC_BADPROTOCOL);
    if (source->Callback) {
        source->Callback(&source->Identity, &Manager.Host, DG_CONTROL, DAT_NULL, msg, nullptr);
        return TWRC_SUCCESS;
    }
    source->PendingMessage = msg;
    // Wakes a host that waits for messages, so that its next DAT_EVENT comes soon.
    if (Manager.Window) PostMessageA(Manager.Window, WM_NULL, 0, 0);
    return TWRC_SUCCESS;
}

TW_UINT16 RegisterCallback(KnownSource* source, TW_MEMREF data) {
    if (!data) return Fail(TWCC_BADVALUE);
    // Both records start with the callback's address.
    source->Callback = reinterpret_cast<DSMENTRYPROC>(static_cast<TW_CALLBACK*>(data)->CallBackProc);
    return TWRC_SUCCESS;
}

TW_UINT16 ProcessEvent(KnownSource* source, pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dat, TW_MEMREF data) {
    if (!data) return Fail(TWCC_BADVALUE);
    TW_UINT16 rc = source->Entry(origin, group, dat, MSG_PROCESSEVENT, data);
    if (source->PendingMessage != MSG_NULL) {
        static_cast<TW_EVENT*>(data)->TWMessage = source->PendingMessage;
        source->PendingMessage = MSG_NULL;
        rc = TWRC_DSEVENT;
    }
    return rc;
}

// Triplets for the manager itself (no destination).
TW_UINT16 ManagerTriplet(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) return OpenManager(origin, data);
    if (!Manager.Open || !IsHost(origin)) return Fail(TWCC_SEQERROR);
    if (dat == DAT_PARENT && msg == MSG_CLOSEDSM) return CloseManager();
    if (dat == DAT_STATUS && msg == MSG_GET) {
        if (!data) return Fail(TWCC_BADVALUE);
        *static_cast<TW_STATUS*>(data) = TW_STATUS{Manager.Condition, 0};
        Manager.Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (dat == DAT_ENTRYPOINT && msg == MSG_GET) {
        auto* entry = static_cast<TW_ENTRYPOINT*>(data);
        if (!entry || entry->Size < sizeof(TW_ENTRYPOINT)) return Fail(TWCC_BADVALUE);
        *entry = ManagerEntry();
        return TWRC_SUCCESS;
    }
    if (dat == DAT_IDENTITY) {
        if (!data) return Fail(TWCC_BADVALUE);
        auto* identity = static_cast<TW_IDENTITY*>(data);
        switch (msg) {
        case MSG_GETFIRST:
        case MSG_GETNEXT:
        case MSG_GETDEFAULT:
        case MSG_USERSELECT: return ListSource(msg, identity);
        case MSG_OPENDS: return OpenSource(origin, identity);
        case MSG_CLOSEDS: return CloseSource(origin, identity);
        default: break;
        }
    }
    return Fail(TWCC_BADPROTOCOL);
}

}  // namespace

extern "C" TW_UINT16 WINAPI DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group,
                                      TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (!origin) return Fail(TWCC_BADVALUE);
    if (dat == DAT_NULL) return Notify(origin, destination, msg);
    // DAT_IDENTITY's MSG_OPENDS and MSG_CLOSEDS name the source in their data.
    if (!destination || (group == DG_CONTROL && dat == DAT_IDENTITY && (msg == MSG_OPENDS || msg == MSG_CLOSEDS)))
        return ManagerTriplet(origin, dat, msg, data);
    if (!Manager.Open || !IsHost(origin)) return Fail(TWCC_SEQERROR);
    KnownSource* source = OpenSourceFor(destination);
    if (!source) return Fail(TWCC_BADDEST);
    if ((dat == DAT_CALLBACK || dat == DAT_CALLBACK2) && msg == MSG_REGISTER_CALLBACK)
        return RegisterCallback(source, data);
    if (msg == MSG_PROCESSEVENT) return ProcessEvent(source, origin, group, dat, data);
    return source->Entry(origin, group, dat, msg, data);
}
