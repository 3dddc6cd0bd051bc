/*
 * Creates the named shared-memory table, fills it once, and then compares it with a private
 * snapshot of its bytes. Create has to succeed first: without a mapped view, Scan does nothing and
 * AnyHeld answers false. Scan logs the differences and keeps the bytes it compared as the next
 * snapshot, so a lasting change is reported once. AnyHeld reads the live view, not the snapshot.
 */
#include "simcam/companion/device_table.h"

#include "simcam/companion/companion_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace simcam::companion {

DeviceTable::~DeviceTable() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
}

DeviceTable::CreateResult DeviceTable::Create(const std::vector<std::wstring>& names, long count) {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingBytes, kTableName);
    if (!mapping_) return CreateResult::Failed;
    // Windows returns a valid handle for an existing mapping too, so only the last error tells the
    // cases apart, and it must be read before another call replaces it. Going on here would clear
    // a table that is already in use.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mapping_);
        mapping_ = nullptr;
        return CreateResult::Exists;
    }
    view_ = static_cast<BYTE*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kMappingBytes));
    if (!view_) return CreateResult::Failed;
    memset(view_, 0, kMappingBytes);
    const size_t n = std::min(names.size(), kMaxEntries);
    for (size_t i = 0; i < n; ++i) {
        auto* name = reinterpret_cast<wchar_t*>(view_ + kEntryBytes * i);
        const size_t chars = std::min(names[i].size(), kNameChars - 1);
        memcpy(name, names[i].data(), chars * sizeof(wchar_t));
        name[chars] = 0;
        LogLine("entry " + std::to_string(i) + " " + Utf8(std::wstring(name, chars)));
    }
    const DWORD written = count < 0 ? static_cast<DWORD>(n) : static_cast<DWORD>(count);
    memcpy(view_ + kCountOffset, &written, sizeof written);
    // A count of 40 is written as 40, but listed_ stops at 15: entries 0 to 14 fill bytes 0 to
    // 3899, and one more would overlap the count at 3900.
    listed_ = std::min<size_t>(written, kMaxEntries);
    seen_.assign(view_, view_ + kMappingBytes);
    return CreateResult::Created;
}

DWORD DeviceTable::FlagAt(const BYTE* bytes, size_t entry) const {
    DWORD flag = 0;
    memcpy(&flag, bytes + kEntryBytes * entry + kNameBytes, sizeof flag);
    return flag;
}

bool DeviceTable::IsListedFlag(size_t offset) const {
    // Offset 777 is 2 x 260 + 257, the second flag byte of entry 2, so it counts as a flag once at
    // least three entries are listed.
    const size_t entry = offset / kEntryBytes, within = offset % kEntryBytes;
    return entry < listed_ && within >= kNameBytes && within < kNameBytes + sizeof(DWORD);
}

void DeviceTable::Scan() {
    if (!view_) return;
    // Both passes below work on this one copy, so a write that lands during the scan is left for
    // the next one.
    std::vector<BYTE> now(view_, view_ + kMappingBytes);
    for (size_t i = 0; i < listed_; ++i) {
        const DWORD flag = FlagAt(now.data(), i);
        if (flag == FlagAt(seen_.data(), i)) continue;
        char line[48];
        snprintf(line, sizeof line, "flag %u %08lx", static_cast<unsigned>(i), static_cast<unsigned long>(flag));
        LogLine(line);
    }
    // Every run of changed bytes outside those flags is one line.
    size_t runStart = 0, runLength = 0;
    // Runs one step past the last byte, so that a run reaching the end of the table is logged too.
    for (size_t offset = 0; offset <= kMappingBytes; ++offset) {
        const bool stray = offset < kMappingBytes && now[offset] != seen_[offset] && !IsListedFlag(offset);
        if (stray) {
            if (runLength++ == 0) runStart = offset;
        } else if (runLength) {
            LogLine("stray " + std::to_string(runStart) + " " + std::to_string(runLength));
            runLength = 0;
        }
    }
    seen_ = std::move(now);
}

bool DeviceTable::AnyHeld() const {
    if (!view_) return false;
    for (size_t i = 0; i < listed_; ++i)
        if (FlagAt(view_, i) != 0) return true;
    return false;
}

}  // namespace simcam::companion
