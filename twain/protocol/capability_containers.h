// Capability containers in movable global memory: answers that the host owns and
// frees, and the checked reading of the host's containers at MSG_SET.
#pragma once

#include "twain/protocol/twain_types.h"

// Each allocates, fills and stores a new container in cap; false when the memory
// cannot be had (cap is then left as it was).
bool AnswerOneValue(TW_CAPABILITY& cap, TW_UINT16 itemType, TW_UINT32 item);
bool AnswerEnumeration(TW_CAPABILITY& cap, TW_UINT16 itemType, const TW_UINT16* items, TW_UINT32 count,
                       TW_UINT32 currentIndex, TW_UINT32 defaultIndex);
bool AnswerArray(TW_CAPABILITY& cap, TW_UINT16 itemType, const TW_UINT16* items, TW_UINT32 count);

// What a host's container holds, as far as MSG_SET looks at it.
struct HostContainer {
    TW_UINT32 OneValueItem = 0;    // the Item, read as a TW_ONEVALUE
    TW_UINT32 NumItems = 0;        // of an enumeration
    TW_UINT32 CurrentIndex = 0;    // of an enumeration
};

enum class ContainerRead {
    Ok,
    Unlockable,  // no handle, or it cannot be locked
    Malformed,   // smaller than its head, or more items than its block can hold
};

// Reads hContainer as the container type given (TWON_ONEVALUE or TWON_ENUMERATION),
// whatever its ConType says, within the size of its memory block; never frees it.
ContainerRead ReadHostContainer(const TW_CAPABILITY& cap, TW_UINT16 asType, HostContainer& out);

// Bytes of one item of a TWTY_ type; 0 for types that a container of ours never holds.
size_t ItemTypeBytes(TW_UINT16 itemType);
