// One handler per data argument type; the dispatcher has checked message, state and
// data pointer against the accepted triplets before a handler runs.
#pragma once

#include "twain/protocol/source_state.h"

TW_UINT16 IdentityTriplet(const Triplet& t);
TW_UINT16 EntryPointTriplet(const Triplet& t);
TW_UINT16 UserInterfaceTriplet(const Triplet& t);
TW_UINT16 CapabilityTriplet(const Triplet& t);
TW_UINT16 StatusTriplet(const Triplet& t);
TW_UINT16 PendingXfersTriplet(const Triplet& t);
TW_UINT16 SetupMemXferTriplet(const Triplet& t);
TW_UINT16 SetupFileXferTriplet(const Triplet& t);
TW_UINT16 XferGroupTriplet(const Triplet& t);
TW_UINT16 ImageInfoTriplet(const Triplet& t);
TW_UINT16 ImageLayoutTriplet(const Triplet& t);
TW_UINT16 ImageMemXferTriplet(const Triplet& t);
TW_UINT16 ImageNativeXferTriplet(const Triplet& t);
TW_UINT16 ImageFileXferTriplet(const Triplet& t);
TW_UINT16 Palette8Triplet(const Triplet& t);
TW_UINT16 GrayResponseTriplet(const Triplet& t);
TW_UINT16 RgbResponseTriplet(const Triplet& t);
TW_UINT16 CieColorTriplet(const Triplet& t);
TW_UINT16 JpegCompressionTriplet(const Triplet& t);
