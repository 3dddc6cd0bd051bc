// TW_FIX32 from a float: the value x 65536 + 0.5, truncated; whole part in the high
// 16 bits, fraction in the low 16 bits.
#pragma once

#include "twain/protocol/twain_types.h"

inline TW_FIX32 ToFix32(float value) {
    const auto bits = static_cast<TW_INT32>(value * 65536.0f + 0.5f);
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(bits >> 16);
    fix.Frac = static_cast<TW_UINT16>(bits & 0xFFFF);
    return fix;
}
