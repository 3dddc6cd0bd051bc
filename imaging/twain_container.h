// The capability container a host hands over at MSG_SET, read from its memory block.
// TWAIN structures are packed to 2 bytes, little-endian:
//   TW_ONEVALUE      0 ItemType (16-bit), 2 Item (32-bit)                       6 bytes
//   TW_ENUMERATION   0 ItemType, 2 NumItems, 6 CurrentIndex, 10 DefaultIndex,
//                    14 ItemList (NumItems items of the item type's size)
// The block comes from the host, so nothing in it is trusted: every field is read
// within the block's size and the item count is checked against it. MSG_SET reads a
// container leniently, as hosts expect: the indexes are handed on unchecked (the
// default index is never used) and items of a type it does not know still count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

constexpr uint16_t kTwainOneValue = 5;     // TWON_ONEVALUE
constexpr uint16_t kTwainEnumeration = 4;  // TWON_ENUMERATION
constexpr size_t kOneValueBytes = 6;
constexpr size_t kEnumerationHeadBytes = 14;

// What MSG_SET looks at in a host's container.
struct ContainerFields {
    uint32_t OneValueItem = 0;  // the Item, read as a TW_ONEVALUE
    uint32_t NumItems = 0;      // of an enumeration
    uint32_t CurrentIndex = 0;  // of an enumeration
};

enum class ContainerParse {
    Ok,
    Malformed,  // smaller than its head, or more items than the block can hold
};

// Bytes of one item of a TWTY_ type; 0 for the types a container of ours never holds.
// Items of such a type are taken to need at least one byte each.
size_t TwainItemBytes(uint16_t itemType);

// Reads size bytes at block as a TW_ENUMERATION when asType is TWON_ENUMERATION,
// otherwise as a TW_ONEVALUE. out is written only on Ok.
ContainerParse ParseHostContainer(const uint8_t* block, size_t size, uint16_t asType, ContainerFields& out);

}  // namespace imaging
