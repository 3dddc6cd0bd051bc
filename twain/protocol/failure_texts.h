// The failure texts of the error box, each written once: the dispatcher's refusals and the
// handlers' own answers use the same ones.
#pragma once

#include "twain/protocol/twain_types.h"

// The two spaces that end each failure text set it apart from the condition text, which
// ComposeErrorText appends directly. This text is 46 characters long, so 133 of the 179 that fit
// in the error box remain for the condition text; a longer failure text leaves fewer.
inline constexpr char kIdentityFailure[] = "General failure in response to DAT_IDENTITY.  ";
inline constexpr char kUserInterfaceFailure[] = "General failure in response to DAT_USERINTERFACE.  ";
inline constexpr char kCapsFailure[] = "General failure in response to DAT_CAPS.  ";
inline constexpr char kStatusFailure[] = "General failure in response to DAT_STATUS.  ";
inline constexpr char kPendingXfersFailure[] = "General failure in response to DAT_PENDINGXFER.  ";
// "Not supported" is only wording here: a call that reaches SetupMemXferTriplet gets its buffer
// sizes and TWRC_SUCCESS.
inline constexpr char kSetupMemXferFailure[] = "General failure in response to DAT_SETUPMEMXFER, not supported.  ";
inline constexpr char kSetupFileXferFailure[] = "General failure in response to DAT_SETUPFILEXFER, not supported.  ";
inline constexpr char kXferGroupFailure[] = "General failure in response to DAT_XFERGROUP, not supported.  ";
inline constexpr char kImageInfoFailure[] = "General failure in transfer.  ";
inline constexpr char kImageLayoutFailure[] = "General failure in response to DAT_IMAGELAYOUT.  ";
// ImageMemXferTriplet uses this one text for all its refusals, so only the condition code tells
// them apart: TWCC_BADVALUE for the buffer or pixel format, TWCC_SEQERROR after the last strip,
// TWCC_OPERATIONERROR otherwise.
inline constexpr char kMemoryFailure[] = "General failure in response to DAT_IMAGEMEMXFER.  ";
inline constexpr char kNativeFailure[] = "General failure in response to DAT_IMAGENATIVEXFER.  ";
inline constexpr char kFileFailure[] = "General failure in response to DAT_IMAGEFILEXFER.  ";
// Goes with TWCC_OPERATIONERROR when the picture cannot be read and TWCC_LOWMEMORY when its block
// cannot be locked.
inline constexpr char kPalette8Failure[] = "General failure in response to DAT_PALETTE8.  ";
inline constexpr char kCieColorFailure[] = "General failure in response to DAT_CIECOLOR.  ";
// Triplets without a text of their own.
inline constexpr char kGeneralFailure[] = "General failure.  ";

// Messages with a text of their own.
inline constexpr char kOpenDsFailure[] = "General failure in response to MSG_OPENDS.  ";
inline constexpr char kCloseDsFailure[] = "General failure in response to MSG_CLOSEDS.  ";
inline constexpr char kEnableDsFailure[] = "General failure in response to MSG_ENABLEDS.  ";
inline constexpr char kDisableDsFailure[] = "General failure in response to MSG_DISABLEDS.  ";
