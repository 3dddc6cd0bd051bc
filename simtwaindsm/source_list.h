// The sources the manager knows: every *.ds file under the Windows folder's twain_32
// (32-bit) or twain_64 (64-bit) and their subfolders, with the identity each gave.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "twain/protocol/twain_types.h"

struct KnownSource {
    std::string Path;
    TW_IDENTITY Identity;  // as the source gave it, with the Id the manager assigned
    HMODULE Module;        // loaded from MSG_OPENDS to MSG_CLOSEDS
    DSENTRYPROC Entry;
    // Notifications for a host without a callback wait here for its next DAT_EVENT.
    TW_UINT16 PendingMessage;
    DSMENTRYPROC Callback;  // the host's DAT_CALLBACK/DAT_CALLBACK2, or null
};

// Loads each source file once for its identity (DAT_IDENTITY MSG_GET) and unloads it
// again; files without DS_Entry or that refuse MSG_GET are left out. Paths in order, so
// the listing is the same every time. Ids start at firstId.
std::vector<KnownSource> ScanSources(TW_IDENTITY* host, TW_UINT32 firstId);
// The entry of a loaded source module, or null.
DSENTRYPROC SourceEntry(HMODULE module);
