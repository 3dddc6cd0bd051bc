#include "twain/protocol/twain_types.h"

namespace {
TW_UINT16 ConditionCode = TWCC_SUCCESS;
}

// Every triplet is refused until the dispatch tables are in place.
extern "C" __declspec(dllexport) TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16,
                                                            TW_MEMREF) {
    ConditionCode = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}
