/*
 * Builds the containers that answer capability queries and reads the ones a host sends with
 * MSG_SET. The three builders work out a size and a fill step and leave allocation, locking and
 * clean-up to the Answer template, which stores the handle in the host's structure only once the
 * block is ready. Reading goes the other way: the block is locked, checked by the imaging parser
 * against its real size, and reduced to a few plain numbers before it is unlocked. No state is
 * kept between calls.
 */
#include "twain/protocol/capability_containers.h"

#include <cstring>

#include "imaging/twain_container.h"

// The imaging parser works with its own layout constants, not with the TWAIN structures. These
// checks stop the build if the two drift apart, since the parser would then read fields at wrong
// offsets.
static_assert(imaging::kOneValueBytes == sizeof(TW_ONEVALUE), "one-value layout");
static_assert(imaging::kEnumerationHeadBytes == offsetof(TW_ENUMERATION, ItemList), "enumeration layout");
static_assert(imaging::kTwainOneValue == TWON_ONEVALUE && imaging::kTwainEnumeration == TWON_ENUMERATION,
              "container types");

namespace {

// Allocates a zero-filled movable block, fills it through fill and stores it in cap.
template <typename Fill>
bool Answer(TW_CAPABILITY& cap, TW_UINT16 conType, size_t bytes, Fill fill) {
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    if (!block) return false;
    void* memory = GlobalLock(block);
    if (!memory) {
        GlobalFree(block);
        return false;
    }
    fill(static_cast<TW_UINT8*>(memory));
    // The block goes to the host unlocked; the host locks it by its handle when it reads it.
    GlobalUnlock(block);
    cap.ConType = conType;
    cap.hContainer = block;
    return true;
}

}  // namespace

size_t ItemTypeBytes(TW_UINT16 itemType) { return imaging::TwainItemBytes(itemType); }

// item is the raw 32-bit pattern, so the caller must already have widened or packed it to suit
// itemType.
bool AnswerOneValue(TW_CAPABILITY& cap, TW_UINT16 itemType, TW_UINT32 item) {
    return Answer(cap, TWON_ONEVALUE, sizeof(TW_ONEVALUE), [&](TW_UINT8* memory) {
        auto* one = reinterpret_cast<TW_ONEVALUE*>(memory);
        one->ItemType = itemType;
        one->Item = item;
    });
}

bool AnswerEnumeration(TW_CAPABILITY& cap, TW_UINT16 itemType, const TW_UINT16* items, TW_UINT32 count,
                       TW_UINT32 currentIndex, TW_UINT32 defaultIndex) {
    // Counts from the start of ItemList, since the structure itself declares only a placeholder
    // there. Six 16-bit units add 12 bytes to the head. Items are always copied as 16 bits each,
    // so itemType must name a two-byte type.
    const size_t bytes = offsetof(TW_ENUMERATION, ItemList) + count * sizeof(TW_UINT16);
    return Answer(cap, TWON_ENUMERATION, bytes, [&](TW_UINT8* memory) {
        auto* list = reinterpret_cast<TW_ENUMERATION*>(memory);
        list->ItemType = itemType;
        list->NumItems = count;
        list->CurrentIndex = currentIndex;
        list->DefaultIndex = defaultIndex;
        std::memcpy(memory + offsetof(TW_ENUMERATION, ItemList), items, count * sizeof(TW_UINT16));
    });
}

bool AnswerArray(TW_CAPABILITY& cap, TW_UINT16 itemType, const TW_UINT16* items, TW_UINT32 count) {
    const size_t bytes = offsetof(TW_ARRAY, ItemList) + count * sizeof(TW_UINT16);
    return Answer(cap, TWON_ARRAY, bytes, [&](TW_UINT8* memory) {
        auto* array = reinterpret_cast<TW_ARRAY*>(memory);
        array->ItemType = itemType;
        array->NumItems = count;
        std::memcpy(memory + offsetof(TW_ARRAY, ItemList), items, count * sizeof(TW_UINT16));
    });
}

// out is written only on success, and then only the fields of the type asked for; the others keep
// what they held.
ContainerRead ReadHostContainer(const TW_CAPABILITY& cap, TW_UINT16 asType, HostContainer& out) {
    HGLOBAL block = static_cast<HGLOBAL>(cap.hContainer);
    if (!block) return ContainerRead::Unlockable;
    const void* memory = GlobalLock(block);
    if (!memory) return ContainerRead::Unlockable;
    imaging::ContainerFields fields;
    const imaging::ContainerParse parse =
        imaging::ParseHostContainer(static_cast<const uint8_t*>(memory), GlobalSize(block), asType, fields);
    // From here on only the copied fields are used, so the host's memory need not stay locked.
    GlobalUnlock(block);
    if (parse != imaging::ContainerParse::Ok) return ContainerRead::Malformed;
    if (asType == TWON_ENUMERATION) {
        out.NumItems = fields.NumItems;
        out.CurrentIndex = fields.CurrentIndex;
    } else {
        out.OneValueItem = fields.OneValueItem;
    }
    return ContainerRead::Ok;
}
