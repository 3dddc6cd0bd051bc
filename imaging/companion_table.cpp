/*
 * Finds a device by name in a table shared with another process and sets or clears its flag.
 * MarkCompanionEntries takes private copies of the names and the count, has MatchCompanionEntries
 * turn them into a bit mask, and writes to the shared view only for the bits set.
 */
#include "imaging/companion_table.h"

#include <cstring>

namespace imaging {

namespace {

char16_t NameUnit(const uint8_t* entry, size_t index) {
    return static_cast<char16_t>(entry[2 * index] | entry[2 * index + 1] << 8);
}

// Compares up to and including the terminating zero; what follows it is ignored. Past its end the
// name counts as zero, so "AB" fails against "ABC" at the third unit.
bool EntryHoldsName(const uint8_t* entry, const char16_t* name, size_t units) {
    for (size_t k = 0; k < kCompanionNameUnits; ++k) {
        const char16_t e = NameUnit(entry, k);
        const char16_t d = k < units ? name[k] : u'\0';
        if (e != d) return false;
        if (e == u'\0') return true;
    }
    return false;  // no terminating zero within the entry
}

}  // namespace

uint32_t MatchCompanionEntries(const uint8_t (&names)[kCompanionNamesBytes], uint32_t count,
                               const char16_t* deviceName, size_t deviceUnits) {
    if (!deviceName || deviceUnits == 0 || deviceUnits >= kCompanionNameUnits) return 0;
    // A name must not hold a zero of its own: it could match a shorter entry.
    for (size_t k = 0; k < deviceUnits; ++k)
        if (deviceName[k] == u'\0') return 0;
    // The cap keeps reads inside the names, as 15 x 260 is 3900, and the shift below 15.
    const uint32_t entries = count > kCompanionMaxEntries ? kCompanionMaxEntries : count;
    // Several entries may hold the same name; each gets its bit.
    uint32_t matches = 0;
    for (uint32_t i = 0; i < entries; ++i)
        if (EntryHoldsName(names + kCompanionEntryBytes * i, deviceName, deviceUnits)) matches |= 1u << i;
    return matches;
}

uint32_t MarkCompanionEntries(uint8_t* view, size_t viewBytes, const char16_t* deviceName, size_t deviceUnits,
                              bool hold) {
    if (!view || viewBytes < kCompanionViewBytes) return 0;
    uint8_t names[kCompanionNamesBytes];
    std::memcpy(names, view, sizeof names);
    uint8_t countBytes[4];
    std::memcpy(countBytes, view + kCompanionCountOffset, sizeof countBytes);
    const uint32_t count = static_cast<uint32_t>(countBytes[0]) | static_cast<uint32_t>(countBytes[1]) << 8 |
                           static_cast<uint32_t>(countBytes[2]) << 16 | static_cast<uint32_t>(countBytes[3]) << 24;
    const uint32_t matches = MatchCompanionEntries(names, count, deviceName, deviceUnits);
    const uint32_t flag = hold ? kCompanionHeldFlag : 0;
    // Little-endian by hand: the held flag becomes FF FF 00 00.
    const uint8_t flagBytes[4] = {static_cast<uint8_t>(flag), static_cast<uint8_t>(flag >> 8),
                                  static_cast<uint8_t>(flag >> 16), static_cast<uint8_t>(flag >> 24)};
    // Entry 14's flag takes bytes 3896 to 3899, ending just before the count.
    for (uint32_t i = 0; i < kCompanionMaxEntries; ++i)
        if (matches & (1u << i))
            std::memcpy(view + kCompanionEntryBytes * i + kCompanionNameBytes, flagBytes, sizeof flagBytes);
    return matches;
}

}  // namespace imaging
