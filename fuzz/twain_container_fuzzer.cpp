// A host's capability container at MSG_SET: the first byte picks how it is read, the
// rest is the container's memory block, copied to a block of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/twain_container.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint16_t asType = (data[0] & 1) ? imaging::kTwainEnumeration : imaging::kTwainOneValue;
    std::vector<uint8_t> block(data + 1, data + size);
    block.shrink_to_fit();
    imaging::ContainerFields fields;
    const imaging::ContainerParse parse =
        imaging::ParseHostContainer(block.empty() ? nullptr : block.data(), block.size(), asType, fields);
    if (parse != imaging::ContainerParse::Ok) return 0;
    if (asType == imaging::kTwainOneValue) {
        Require(block.size() >= imaging::kOneValueBytes);
        return 0;
    }
    // Items of an unknown type take at least a byte each; the indexes are not checked.
    const size_t known = imaging::TwainItemBytes(static_cast<uint16_t>(block[0] | block[1] << 8));
    const size_t item = known != 0 ? known : 1;
    Require(imaging::kEnumerationHeadBytes + static_cast<uint64_t>(fields.NumItems) * item <= block.size());
    return 0;
}
