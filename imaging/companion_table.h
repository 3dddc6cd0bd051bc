// The companion's device table ("MyFileMappingObject"), as the source reads and marks it.
// The source maps the first 4000 bytes:
//   260 x i        entry i: device name, UTF-16 little-endian, ending in a zero (256 bytes)
//   260 x i + 256  entry i: flag, 32-bit; 0xFFFF while a source holds the device, else 0
//   3900           number of entries, unsigned 32-bit (above 15 taken as 15)
// The table belongs to another process, so nothing in it is trusted: the names are read
// from a private copy, each within its 256 bytes (a name without its zero matches
// nothing), the count is read once, and only the flags of matching entries are written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

constexpr size_t kCompanionViewBytes = 4000;
constexpr size_t kCompanionEntryBytes = 260;
constexpr size_t kCompanionNameBytes = 256;
constexpr size_t kCompanionNameUnits = kCompanionNameBytes / 2;
constexpr size_t kCompanionNamesBytes = 3900;
constexpr size_t kCompanionCountOffset = 3900;
constexpr uint32_t kCompanionMaxEntries = 15;
constexpr uint32_t kCompanionHeldFlag = 0xFFFF;

// Bit i set when entry i (below the count, at most 15) holds exactly the device name.
// names is the private copy of the first 3900 bytes. An empty device name, or one of
// 128 units or more (it could not end within an entry), matches nothing.
uint32_t MatchCompanionEntries(const uint8_t (&names)[kCompanionNamesBytes], uint32_t count,
                               const char16_t* deviceName, size_t deviceUnits);

// Marks the device in a mapped view of at least 4000 bytes: copies the names, reads the
// count, and writes the flag (0xFFFF holding, 0 releasing) of every matching entry.
// Returns the matching entries as bits; a view that is too small is left alone (0).
uint32_t MarkCompanionEntries(uint8_t* view, size_t viewBytes, const char16_t* deviceName, size_t deviceUnits,
                              bool hold);

}  // namespace imaging
