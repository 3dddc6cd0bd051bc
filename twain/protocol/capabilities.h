// The three capability values a host can change; they are stored and reported only.
#pragma once

#include "twain/protocol/twain_types.h"

extern TW_INT16 CurrentXferCount;
extern TW_UINT16 CurrentUnits;
extern TW_UINT16 CurrentXferMech;
