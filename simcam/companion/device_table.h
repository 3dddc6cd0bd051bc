// The companion's shared device table "MyFileMappingObject": created and filled at
// start, then watched for what a source writes into it.
#pragma once

#include "simcam/companion/companion_protocol.h"

#include <windows.h>

#include <string>
#include <vector>

namespace simcam::companion {

class DeviceTable {
public:
    DeviceTable() = default;
    ~DeviceTable();
    DeviceTable(const DeviceTable&) = delete;
    DeviceTable& operator=(const DeviceTable&) = delete;

    // Creates the mapping and writes the names (at most 15; each cut to 127 characters)
    // and the count (count < 0: the number of names). Fails when the table already exists.
    enum class CreateResult { Created, Exists, Failed };
    CreateResult Create(const std::vector<std::wstring>& names, long count);
    // Logs what changed since the last look: flags of the listed entries, other bytes.
    void Scan();
    // True while a listed entry carries a non-zero flag.
    bool AnyHeld() const;

private:
    DWORD FlagAt(const BYTE* bytes, size_t entry) const;
    bool IsListedFlag(size_t offset) const;

    HANDLE mapping_ = nullptr;
    BYTE* view_ = nullptr;
    std::vector<BYTE> seen_;  // the table as last looked at
    size_t listed_ = 0;       // entries whose flags a source may write
};

}  // namespace simcam::companion
