/*
 * Reads the few fields needed from a host's container, with the size of the block deciding what
 * may be read.
 */
#include "imaging/twain_container.h"

#include "imaging/little_endian.h"

namespace imaging {

size_t TwainItemBytes(uint16_t itemType) {
    switch (itemType) {
    case 0: case 3: return 1;           // TWTY_INT8, TWTY_UINT8
    case 1: case 4: case 6: return 2;   // TWTY_INT16, TWTY_UINT16, TWTY_BOOL
    case 2: case 5: case 7: return 4;   // TWTY_INT32, TWTY_UINT32, TWTY_FIX32
    default: return 0;
    }
}

ContainerParse ParseHostContainer(const uint8_t* block, size_t size, uint16_t asType, ContainerFields& out) {
    if (!block) return ContainerParse::Malformed;
    if (asType == kTwainEnumeration) {
        if (size < kEnumerationHeadBytes) return ContainerParse::Malformed;
        const size_t known = TwainItemBytes(Le16(block));
        const size_t item = known != 0 ? known : 1;
        const uint32_t numItems = Le32(block + 2);
        // Dividing the space avoids the overflow that NumItems x item could have where size_t is
        // 32 bits. With a 22-byte block of 2-byte items, 8 / 2 = 4 items pass and 5 are refused.
        if (numItems > (size - kEnumerationHeadBytes) / item) return ContainerParse::Malformed;
        out.NumItems = numItems;
        out.CurrentIndex = Le32(block + 6);
        return ContainerParse::Ok;
    }
    if (size < kOneValueBytes) return ContainerParse::Malformed;
    out.OneValueItem = Le32(block + 2);
    return ContainerParse::Ok;
}

}  // namespace imaging
