#include "twain/protocol/capability_containers.h"

#include <cstring>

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
    GlobalUnlock(block);
    cap.ConType = conType;
    cap.hContainer = block;
    return true;
}

}  // namespace

size_t ItemTypeBytes(TW_UINT16 itemType) {
    switch (itemType) {
    case TWTY_INT8: case TWTY_UINT8: return 1;
    case TWTY_INT16: case TWTY_UINT16: case TWTY_BOOL: return 2;
    case TWTY_INT32: case TWTY_UINT32: case TWTY_FIX32: return 4;
    default: return 0;
    }
}

bool AnswerOneValue(TW_CAPABILITY& cap, TW_UINT16 itemType, TW_UINT32 item) {
    return Answer(cap, TWON_ONEVALUE, sizeof(TW_ONEVALUE), [&](TW_UINT8* memory) {
        auto* one = reinterpret_cast<TW_ONEVALUE*>(memory);
        one->ItemType = itemType;
        one->Item = item;
    });
}

bool AnswerEnumeration(TW_CAPABILITY& cap, TW_UINT16 itemType, const TW_UINT16* items, TW_UINT32 count,
                       TW_UINT32 currentIndex, TW_UINT32 defaultIndex) {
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

ContainerRead ReadHostContainer(const TW_CAPABILITY& cap, TW_UINT16 asType, HostContainer& out) {
    HGLOBAL block = static_cast<HGLOBAL>(cap.hContainer);
    if (!block) return ContainerRead::Unlockable;
    const void* memory = GlobalLock(block);
    if (!memory) return ContainerRead::Unlockable;
    const size_t size = GlobalSize(block);
    ContainerRead result = ContainerRead::Malformed;
    if (asType == TWON_ENUMERATION) {
        TW_ENUMERATION head;
        if (size >= offsetof(TW_ENUMERATION, ItemList)) {
            std::memcpy(&head, memory, offsetof(TW_ENUMERATION, ItemList));
            const size_t item = ItemTypeBytes(head.ItemType);
            const bool fits = item != 0 && head.NumItems <= (size - offsetof(TW_ENUMERATION, ItemList)) / item;
            const bool indexOk = head.NumItems == 0 || (head.CurrentIndex < head.NumItems &&
                                                        head.DefaultIndex < head.NumItems);
            if (fits && indexOk) {
                out.NumItems = head.NumItems;
                out.CurrentIndex = head.CurrentIndex;
                result = ContainerRead::Ok;
            }
        }
    } else if (size >= sizeof(TW_ONEVALUE)) {
        TW_ONEVALUE one;
        std::memcpy(&one, memory, sizeof one);
        out.OneValueItem = one.Item;
        result = ContainerRead::Ok;
    }
    GlobalUnlock(block);
    return result;
}
