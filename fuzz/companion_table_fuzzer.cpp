// The companion's device table, which another process writes. The first byte says
// whether to hold or release and where the device name comes from (from one of the
// table's own entries, so that matches happen, or from the bytes after the view);
// the view is the next 4000 bytes (or fewer), in a block of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/companion_table.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    const bool hold = control & 1;
    const size_t viewBytes = size - 1 < imaging::kCompanionViewBytes ? size - 1 : imaging::kCompanionViewBytes;
    std::vector<uint8_t> view(data + 1, data + 1 + viewBytes);
    view.shrink_to_fit();
    const uint8_t* rest = data + 1 + viewBytes;
    const size_t restBytes = size - 1 - viewBytes;

    std::vector<char16_t> name;
    if ((control & 2) && viewBytes >= imaging::kCompanionNamesBytes) {
        // The name of entry k, up to its zero (or all 128 units when it has none).
        const size_t k = (control >> 2) % imaging::kCompanionMaxEntries;
        const uint8_t* entry = view.data() + k * imaging::kCompanionEntryBytes;
        for (size_t u = 0; u < imaging::kCompanionNameUnits; ++u) {
            const char16_t c = static_cast<char16_t>(entry[2 * u] | entry[2 * u + 1] << 8);
            if (c == u'\0') break;
            name.push_back(c);
        }
    } else {
        for (size_t i = 0; i + 1 < restBytes && name.size() < 200; i += 2)
            name.push_back(static_cast<char16_t>(rest[i] | rest[i + 1] << 8));
    }

    const std::vector<uint8_t> before(view);
    const uint32_t matches = imaging::MarkCompanionEntries(view.empty() ? nullptr : view.data(), view.size(),
                                                           name.empty() ? nullptr : name.data(), name.size(), hold);
    if (view.size() < imaging::kCompanionViewBytes) {
        Require(matches == 0 && view == before);
        return 0;
    }
    Require(matches < (1u << imaging::kCompanionMaxEntries));
    // Only the flags of matching entries change, and they become the flag asked for.
    const uint32_t flag = hold ? imaging::kCompanionHeldFlag : 0;
    for (size_t at = 0; at < view.size(); ++at) {
        const size_t entry = at / imaging::kCompanionEntryBytes;
        const size_t within = at % imaging::kCompanionEntryBytes;
        const bool flagByte = at < imaging::kCompanionNamesBytes && within >= imaging::kCompanionNameBytes;
        if (flagByte && (matches & (1u << entry))) {
            Require(view[at] == static_cast<uint8_t>(flag >> (8 * (within - imaging::kCompanionNameBytes))));
        } else {
            Require(view[at] == before[at]);
        }
    }
    return 0;
}
