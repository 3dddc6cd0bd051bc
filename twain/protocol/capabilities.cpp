// DAT_CAPABILITY: nearly every capability has one fixed value; the transfer count,
// the units and the transfer mechanism keep what a host sets.
#include "twain/protocol/source_state.h"

#include "twain/protocol/capability_containers.h"
#include "twain/protocol/error_box.h"
#include "twain/protocol/failure_texts.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/trace.h"

namespace {

// What a capability does with each message.
enum Cell : TW_UINT8 {
    kAnswer,       // answer the capability's value
    kRefused,      // error box, TWCC_BADPROTOCOL
    kUnsupported,  // TWCC_CAPUNSUPPORTED, no box
    kNoEffect,     // MSG_SET accepted, nothing changes
    kOwnRule,      // MSG_SET or MSG_RESET with a rule of the capability's own
};

// One row per known capability, with one cell for each of the five messages. The cell decides only
// the kind of reaction; the value or rule itself sits in AnswerCapability, ResetCapability or
// SetCapability.
struct CapabilityRow {
    TW_UINT16 Cap;
    Cell Get, GetCurrent, GetDefault, Reset, Set;
};

const CapabilityRow kCapabilities[] = {
    {CAP_XFERCOUNT, kAnswer, kAnswer, kAnswer, kOwnRule, kOwnRule},
    {ICAP_COMPRESSION, kAnswer, kAnswer, kAnswer, kRefused, kRefused},
    {ICAP_PIXELTYPE, kAnswer, kAnswer, kAnswer, kAnswer, kOwnRule},
    {ICAP_UNITS, kAnswer, kAnswer, kAnswer, kOwnRule, kOwnRule},
    {ICAP_XFERMECH, kAnswer, kAnswer, kAnswer, kOwnRule, kOwnRule},
    {CAP_FEEDERENABLED, kUnsupported, kUnsupported, kUnsupported, kUnsupported, kUnsupported},
    {CAP_SUPPORTEDCAPS, kAnswer, kAnswer, kAnswer, kRefused, kRefused},
    {CAP_UICONTROLLABLE, kAnswer, kAnswer, kAnswer, kRefused, kRefused},
    {CAP_DEVICEONLINE, kAnswer, kAnswer, kAnswer, kUnsupported, kNoEffect},
    {ICAP_PHYSICALWIDTH, kAnswer, kAnswer, kAnswer, kRefused, kRefused},
    {ICAP_PHYSICALHEIGHT, kAnswer, kAnswer, kAnswer, kRefused, kRefused},
    {ICAP_XNATIVERESOLUTION, kAnswer, kUnsupported, kUnsupported, kUnsupported, kNoEffect},
    {ICAP_YNATIVERESOLUTION, kAnswer, kUnsupported, kUnsupported, kUnsupported, kNoEffect},
    {ICAP_XRESOLUTION, kAnswer, kAnswer, kAnswer, kAnswer, kOwnRule},
    {ICAP_YRESOLUTION, kAnswer, kAnswer, kAnswer, kAnswer, kOwnRule},
    {ICAP_BITORDER, kAnswer, kAnswer, kAnswer, kAnswer, kOwnRule},
    {ICAP_PIXELFLAVOR, kAnswer, kAnswer, kAnswer, kAnswer, kNoEffect},
    {ICAP_PLANARCHUNKY, kAnswer, kAnswer, kAnswer, kRefused, kRefused},
    {ICAP_BITDEPTH, kAnswer, kAnswer, kAnswer, kAnswer, kOwnRule},
    {ICAP_IMAGEFILEFORMAT, kAnswer, kAnswer, kAnswer, kAnswer, kOwnRule},
};

// Only capabilities that answer: CAP_FEEDERENABLED (no feeder) is left out.
const TW_UINT16 kSupportedCaps[] = {
    CAP_DEVICEONLINE,  CAP_XFERCOUNT,       CAP_UICONTROLLABLE, ICAP_COMPRESSION,       ICAP_PLANARCHUNKY,
    ICAP_PHYSICALHEIGHT, ICAP_PHYSICALWIDTH, ICAP_PIXELFLAVOR,  ICAP_BITDEPTH,          ICAP_BITORDER,
    ICAP_PIXELTYPE,    ICAP_UNITS,          ICAP_XFERMECH,      ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION,
    ICAP_XRESOLUTION,  ICAP_YRESOLUTION,    ICAP_IMAGEFILEFORMAT,
};
// The order matters: TWUN_ constants run from 0 in this order, so a unit's value is also its
// index, and CurrentUnits can be passed straight in as the enumeration's CurrentIndex. TWUN_PIXELS
// is 5, the sixth item. The call in AnswerCapability spells out the count 6, so a change in length
// must be made there as well.
const TW_UINT16 kUnitItems[] = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PICAS, TWUN_POINTS, TWUN_TWIPS, TWUN_PIXELS};
// Value and index agree here as well: native 0, file 1, memory 2. SetCapability relies on it when
// it takes a host's CurrentIndex as the mechanism.
const TW_UINT16 kXferMechItems[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};

// Widens through a signed 32-bit step, so that a negative count keeps its sign in the 32-bit Item:
// -1 becomes 0xFFFFFFFF, not 0x0000FFFF.
TW_UINT32 Int16Item(TW_INT16 value) { return static_cast<TW_UINT32>(static_cast<TW_INT32>(value)); }

// Packs a TW_FIX32 into the 32-bit Item as it lies in little-endian memory, Whole in the low half
// and Frac in the high half. 300.0 has Whole 300 and Frac 0, which gives 0x0000012C. The cast to
// TW_UINT16 stops a negative Whole from spreading its sign into the Frac half.
TW_UINT32 Fix32Item(float value) {
    const TW_FIX32 fix = ToFix32(value);
    return static_cast<TW_UINT16>(fix.Whole) | (static_cast<TW_UINT32>(fix.Frac) << 16);
}

// The pointer goes into the constant table and stays valid; null means that the capability has no
// row.
const CapabilityRow* FindCapability(TW_UINT16 cap) {
    for (const auto& row : kCapabilities)
        if (row.Cap == cap) return &row;
    return nullptr;
}

TW_UINT16 Unsupported() {
    Session.ConditionCode = TWCC_CAPUNSUPPORTED;
    return TWRC_FAILURE;
}

// Shows the error box through RefuseTriplet, which also sets ConditionCode, so callers only pass
// the result on.
TW_UINT16 Refused() { return RefuseTriplet(kCapsFailure, TWCC_BADPROTOCOL); }

// A bad host value: the answer says why, without a box.
TW_UINT16 BadValue() {
    Session.ConditionCode = TWCC_BADVALUE;
    return TWRC_FAILURE;
}

// The value as MSG_SET's rules read it: the low 16 bits of a one-value Item.
TW_UINT16 SetValue(const HostContainer& c) { return static_cast<TW_UINT16>(c.OneValueItem & 0xFFFF); }

// Like BadValue, but first shows a box whose caption names the refused message and capability. The
// box is a plain MessageBoxA, so ErrorBoxTimeout does not apply and the call waits until the user
// closes it.
TW_UINT16 NotAllowed(const char* caption) {
    MessageBoxA(nullptr, "IsCapAllowed", caption, MB_OK);
    return BadValue();
}

// Builds the answer container for the capability's current (or default) value, in the
// item type TWAIN publishes for it.
TW_UINT16 AnswerCapability(TW_CAPABILITY& cap, bool defaultValue) {
    bool made = false;
    bool enumeration = false;
    switch (cap.Cap) {
    case CAP_XFERCOUNT:
        made = AnswerOneValue(cap, TWTY_INT16, Int16Item(defaultValue ? -1 : Session.CurrentXferCount));
        break;
    case ICAP_COMPRESSION: made = AnswerOneValue(cap, TWTY_UINT16, TWCP_NONE); break;
    case ICAP_PIXELTYPE: made = AnswerOneValue(cap, TWTY_UINT16, TWPT_RGB); break;
    case ICAP_UNITS:
        enumeration = true;
        made = AnswerEnumeration(cap, TWTY_UINT16, kUnitItems, 6, Session.CurrentUnits, TWUN_PIXELS);
        break;
    case ICAP_XFERMECH:
        enumeration = true;
        made = AnswerEnumeration(cap, TWTY_UINT16, kXferMechItems, 3, Session.CurrentXferMech, TWSX_NATIVE);
        break;
    case CAP_SUPPORTEDCAPS:
        made = AnswerArray(cap, TWTY_UINT16, kSupportedCaps, sizeof kSupportedCaps / sizeof kSupportedCaps[0]);
        break;
    case CAP_UICONTROLLABLE: made = AnswerOneValue(cap, TWTY_BOOL, FALSE); break;
    case CAP_DEVICEONLINE: made = AnswerOneValue(cap, TWTY_BOOL, TRUE); break;
    case ICAP_PHYSICALWIDTH: made = AnswerOneValue(cap, TWTY_FIX32, Fix32Item(6.0f)); break;
    case ICAP_PHYSICALHEIGHT: made = AnswerOneValue(cap, TWTY_FIX32, Fix32Item(4.0f)); break;
    case ICAP_XNATIVERESOLUTION:
    case ICAP_YNATIVERESOLUTION:
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: made = AnswerOneValue(cap, TWTY_FIX32, Fix32Item(300.0f)); break;
    case ICAP_BITORDER: made = AnswerOneValue(cap, TWTY_UINT16, TWBO_MSBFIRST); break;
    case ICAP_PIXELFLAVOR: made = AnswerOneValue(cap, TWTY_UINT16, TWPF_CHOCOLATE); break;
    case ICAP_PLANARCHUNKY: made = AnswerOneValue(cap, TWTY_UINT16, TWPC_CHUNKY); break;
    case ICAP_BITDEPTH: made = AnswerOneValue(cap, TWTY_UINT16, 8); break;
    case ICAP_IMAGEFILEFORMAT: made = AnswerOneValue(cap, TWTY_UINT16, TWFF_BMP); break;
    default: return Unsupported();
    }
    if (!made) {
        Session.ConditionCode = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    if (!enumeration) Session.ConditionCode = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 ResetCapability(TW_CAPABILITY& cap) {
    if (cap.Cap == CAP_XFERCOUNT) Session.CurrentXferCount = -1;
    if (cap.Cap == ICAP_UNITS) Session.CurrentUnits = TWUN_PIXELS;
    if (cap.Cap == ICAP_XFERMECH) Session.CurrentXferMech = TWSX_NATIVE;
    return AnswerCapability(cap, false);
}

// Reads the host's container as asType, whatever its ConType says; on failure *answer
// holds the refusal.
bool ReadSetContainer(const TW_CAPABILITY& cap, TW_UINT16 asType, HostContainer& c, TW_UINT16* answer) {
    // A missing handle, a failed lock and a malformed container all end as TWCC_BADVALUE without a
    // box. The host's block is left to the host in each case.
    const ContainerRead read = ReadHostContainer(cap, asType, c);
    if (read == ContainerRead::Ok) return true;
    *answer = BadValue();
    return false;
}

TW_UINT16 SetCapability(const TW_CAPABILITY& cap) {
    HostContainer c;
    TW_UINT16 answer = TWRC_FAILURE;
    switch (cap.Cap) {
    case CAP_XFERCOUNT: {
        if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
        const auto count = static_cast<TW_INT16>(SetValue(c));
        if (count < -1 || count > 1000) return NotAllowed("MSG_SET - CAP_XFERCOUNT");
        Session.CurrentXferCount = count;
        Session.ConditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    case ICAP_PIXELTYPE:
        if (cap.ConType != TWON_ONEVALUE) return TWRC_SUCCESS;  // a list or any other container: no effect
        if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
        if (SetValue(c) != TWPT_RGB) return NotAllowed("MSG_SET - ICAP_PIXELTYPE");
        Session.ConditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    case ICAP_UNITS:
        if (cap.ConType == TWON_ONEVALUE) {
            if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
            if (SetValue(c) != TWUN_PIXELS) return BadValue();
            Session.CurrentUnits = TWUN_PIXELS;
            Session.ConditionCode = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        if (cap.ConType == TWON_ENUMERATION) {
            if (!ReadSetContainer(cap, TWON_ENUMERATION, c, &answer)) return answer;
            // Whatever the host lists, pixels are the one unit the pictures have.
            if (c.NumItems > 0) Session.CurrentUnits = TWUN_PIXELS;
            return TWRC_SUCCESS;
        }
        return TWRC_SUCCESS;  // any other container: no effect
    case ICAP_XFERMECH: {
        TW_UINT32 mech = 0xFFFFFFFF;
        if (cap.ConType == TWON_ONEVALUE) {
            if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
            mech = SetValue(c);
        } else if (cap.ConType == TWON_ENUMERATION) {
            if (!ReadSetContainer(cap, TWON_ENUMERATION, c, &answer)) return answer;
            mech = c.CurrentIndex;  // the index itself names the mechanism
        } else {
            return TWRC_SUCCESS;  // any other container: no effect
        }
        if (mech <= TWSX_MEMORY) {
            Session.CurrentXferMech = static_cast<TW_UINT16>(mech);
        } else {
            TraceFormat("\nXferMech %d", static_cast<int>(mech));
        }
        return TWRC_SUCCESS;
    }
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
        return TWRC_SUCCESS;
    case ICAP_BITORDER:
        if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
        if (SetValue(c) != TWBO_MSBFIRST) return NotAllowed("MSG_SET - ICAP_BITORDER");
        Session.ConditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    case ICAP_BITDEPTH:
        if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
        if (SetValue(c) != 8) return BadValue();
        Session.ConditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    case ICAP_IMAGEFILEFORMAT:
        // File transfers write BMP files only.
        if (!ReadSetContainer(cap, TWON_ONEVALUE, c, &answer)) return answer;
        if (SetValue(c) != TWFF_BMP) return BadValue();
        Session.ConditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    default:
        return Unsupported();
    }
}

// Picks the column for a message. The default stands for MSG_SET, because the dispatcher's
// accepted rows let only the five capability messages through.
Cell CellFor(const CapabilityRow& row, TW_UINT16 msg) {
    switch (msg) {
    case MSG_GET: return row.Get;
    case MSG_GETCURRENT: return row.GetCurrent;
    case MSG_GETDEFAULT: return row.GetDefault;
    case MSG_RESET: return row.Reset;
    default: return row.Set;
    }
}

void TraceCapabilityMessage(TW_UINT16 msg, TW_UINT16 cap) {
    switch (msg) {
    case MSG_GET: TraceFormat("\nCapabilityMsg - MSG_GET %X", cap); break;
    case MSG_GETCURRENT: TraceFormat("\nCapabilityMsg - MSG_GETCURRENT %X", cap); break;
    case MSG_GETDEFAULT: TraceFormat("\nCapabilityMsg - MSG_GETDEFAULT %X", cap); break;
    case MSG_SET: TraceFormat("\nCapabilityMsg - MSG_SET %X", cap); break;
    default: TraceFormat("\nCapabilityMsg - MSG_RESET %X", cap); break;
    }
}

}  // namespace

// Traces the message, finds the row and acts on the cell. t.Data is used without a null check,
// because the dispatcher refuses a null pointer for each capability message before it calls this
// handler.
TW_UINT16 CapabilityTriplet(const Triplet& t) {
    auto& cap = *static_cast<TW_CAPABILITY*>(t.Data);
    TraceCapabilityMessage(t.MSG, cap.Cap);
    const CapabilityRow* row = FindCapability(cap.Cap);
    if (!row) return Unsupported();
    switch (CellFor(*row, t.MSG)) {
    // Only MSG_GETDEFAULT asks for the default; a MSG_RESET with a kAnswer cell also comes here
    // and gets the current value.
    case kAnswer: return AnswerCapability(cap, t.MSG == MSG_GETDEFAULT);
    case kRefused: return Refused();
    case kUnsupported: return Unsupported();
    // ConditionCode is not touched, so it keeps the code of an earlier call.
    case kNoEffect: return TWRC_SUCCESS;
    // kOwnRule occurs only in the Reset and Set columns, so a message other than MSG_RESET is a
    // set.
    case kOwnRule: return t.MSG == MSG_RESET ? ResetCapability(cap) : SetCapability(cap);
    }
    // Reached only if a cell held a number outside the enumeration; it gives every path a return
    // value.
    return Unsupported();
}
