#include "twain/protocol/dispatch.h"

#include "twain/protocol/error_box.h"
#include "twain/protocol/failure_texts.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/trace.h"

const DispatchEntry ControlTable[] = {
    {DAT_IDENTITY, IdentityTriplet},
    {DAT_ENTRYPOINT, EntryPointTriplet},
    {DAT_USERINTERFACE, UserInterfaceTriplet},
    {DAT_CAPABILITY, CapabilityTriplet},
    {DAT_STATUS, StatusTriplet},
    {DAT_PENDINGXFERS, PendingXfersTriplet},
    {DAT_SETUPMEMXFER, SetupMemXferTriplet},
    {DAT_SETUPFILEXFER, SetupFileXferTriplet},
    {DAT_XFERGROUP, XferGroupTriplet},
    {0, nullptr},
};

const DispatchEntry ImageTable[] = {
    {DAT_IMAGEINFO, ImageInfoTriplet},
    {DAT_IMAGELAYOUT, ImageLayoutTriplet},
    {DAT_IMAGEMEMXFER, ImageMemXferTriplet},
    {DAT_IMAGENATIVEXFER, ImageNativeXferTriplet},
    {DAT_IMAGEFILEXFER, ImageFileXferTriplet},
    {DAT_PALETTE8, Palette8Triplet},
    {DAT_GRAYRESPONSE, GrayResponseTriplet},
    {DAT_RGBRESPONSE, RgbResponseTriplet},
    {DAT_CIECOLOR, CieColorTriplet},
    {DAT_JPEGCOMPRESSION, JpegCompressionTriplet},
    {0, nullptr},
};

namespace {

using StateSet = unsigned;
// Builds a bit set with one bit per state number, both ends included. States(4, 7) sets bits 4 to
// 7, which is 0xF0; States(3, 3) is 0x08.
constexpr StateSet States(int from, int to) {
    StateSet set = 0;
    for (int s = from; s <= to; ++s) set |= 1u << s;
    return set;
}
constexpr StateSet kAnyState = States(kStateClosed, kStateTransferring);
// A wildcard for the MSG column of kAccepted: such a row fits whatever message comes with its
// type.
constexpr TW_UINT16 kAnyMessage = 0xFFFF;

// The failure text of each triplet, for message refusals, null data and, unless a
// message has its own, state refusals.
struct TripletText {
    TW_UINT16 DAT;
    const char* Text;
};

// The gray response, RGB response and JPEG compression types have no entry and would get the
// general text. It does not come up, because their rows accept any message in any state without
// data.
const TripletText kTripletTexts[] = {
    {DAT_IDENTITY, kIdentityFailure},
    {DAT_USERINTERFACE, kUserInterfaceFailure},
    {DAT_CAPABILITY, kCapsFailure},
    {DAT_STATUS, kStatusFailure},
    {DAT_PENDINGXFERS, kPendingXfersFailure},
    {DAT_SETUPMEMXFER, kSetupMemXferFailure},
    {DAT_SETUPFILEXFER, kSetupFileXferFailure},
    {DAT_XFERGROUP, kXferGroupFailure},
    {DAT_IMAGEINFO, kImageInfoFailure},
    {DAT_IMAGELAYOUT, kImageLayoutFailure},
    {DAT_IMAGEMEMXFER, kMemoryFailure},
    {DAT_IMAGENATIVEXFER, kNativeFailure},
    {DAT_IMAGEFILEXFER, kFileFailure},
    {DAT_PALETTE8, kPalette8Failure},
    {DAT_CIECOLOR, kCieColorFailure},
};

// The accepted triplets: a message outside its data argument type's rows is a
// protocol error, a state outside its row a sequence error, and a null data
// pointer where the triplet reads or writes through it a bad value.
struct AcceptedTriplet {
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    StateSet States;
    // Where this is false a null pointer reaches the handler, which must then allow for it or not
    // use the data.
    bool NeedsData;
    const char* SequenceText;  // null: the triplet's own text
};

const AcceptedTriplet kAccepted[] = {
    {DAT_IDENTITY, MSG_GET, kAnyState, true, nullptr},
    // The identity at MSG_OPENDS is optional (see IdentityTriplet); MSG_CLOSEDS reads nothing.
    {DAT_IDENTITY, MSG_OPENDS, States(3, 3), false, kOpenDsFailure},
    {DAT_IDENTITY, MSG_CLOSEDS, States(4, 7), false, kCloseDsFailure},
    // The manager's entry comes before MSG_OPENDS (from a host not yet connected); its
    // handler checks its data without a box.
    {DAT_ENTRYPOINT, MSG_SET, kAnyState, false, nullptr},
    {DAT_ENTRYPOINT, MSG_GET, kAnyState, false, nullptr},
    {DAT_USERINTERFACE, MSG_ENABLEDS, States(4, 4), true, kEnableDsFailure},
    {DAT_USERINTERFACE, MSG_DISABLEDS, States(5, 7), false, kDisableDsFailure},
    {DAT_CAPABILITY, MSG_GET, kAnyState, true, nullptr},
    {DAT_CAPABILITY, MSG_GETCURRENT, kAnyState, true, nullptr},
    {DAT_CAPABILITY, MSG_GETDEFAULT, kAnyState, true, nullptr},
    {DAT_CAPABILITY, MSG_RESET, kAnyState, true, nullptr},
    {DAT_CAPABILITY, MSG_SET, kAnyState, true, nullptr},
    {DAT_STATUS, MSG_GET, kAnyState, true, nullptr},
    {DAT_PENDINGXFERS, MSG_GET, States(4, 7), true, nullptr},
    {DAT_PENDINGXFERS, MSG_RESET, States(6, 7), true, nullptr},
    {DAT_PENDINGXFERS, MSG_ENDXFER, kAnyState, true, nullptr},
    {DAT_SETUPMEMXFER, MSG_GET, States(4, 6), true, nullptr},
    {DAT_SETUPFILEXFER, MSG_GET, States(4, 6), true, nullptr},
    {DAT_SETUPFILEXFER, MSG_GETCURRENT, States(4, 6), true, nullptr},
    {DAT_SETUPFILEXFER, MSG_GETDEFAULT, States(4, 6), true, nullptr},
    {DAT_SETUPFILEXFER, MSG_SET, States(4, 6), true, nullptr},
    {DAT_XFERGROUP, MSG_GET, States(4, 6), true, nullptr},
    {DAT_XFERGROUP, MSG_GETCURRENT, States(4, 6), true, nullptr},
    {DAT_XFERGROUP, MSG_GETDEFAULT, States(4, 6), true, nullptr},
    {DAT_XFERGROUP, MSG_RESET, States(4, 6), true, nullptr},
    {DAT_XFERGROUP, MSG_SET, States(4, 6), false, nullptr},
    {DAT_IMAGEINFO, MSG_GET, States(6, 6), true, nullptr},
    {DAT_IMAGELAYOUT, MSG_GET, kAnyState, true, nullptr},
    {DAT_IMAGELAYOUT, MSG_GETCURRENT, kAnyState, true, nullptr},
    {DAT_IMAGELAYOUT, MSG_GETDEFAULT, kAnyState, true, nullptr},
    {DAT_IMAGELAYOUT, MSG_SET, kAnyState, true, nullptr},
    {DAT_IMAGELAYOUT, MSG_RESET, kAnyState, false, nullptr},
    // A memory transfer outside states 6 and 7 has no picture; its handler answers that.
    {DAT_IMAGEMEMXFER, MSG_GET, kAnyState, true, nullptr},
    {DAT_IMAGENATIVEXFER, MSG_GET, States(6, 7), true, nullptr},
    {DAT_IMAGEFILEXFER, MSG_GET, kAnyState, false, nullptr},
    {DAT_PALETTE8, MSG_GET, States(4, 6), true, nullptr},
    {DAT_PALETTE8, MSG_GETDEFAULT, States(4, 6), false, nullptr},
    {DAT_PALETTE8, MSG_SET, States(4, 6), false, nullptr},
    {DAT_PALETTE8, MSG_RESET, States(4, 6), false, nullptr},
    {DAT_CIECOLOR, kAnyMessage, kAnyState, true, nullptr},
    {DAT_GRAYRESPONSE, kAnyMessage, kAnyState, false, nullptr},
    {DAT_RGBRESPONSE, kAnyMessage, kAnyState, false, nullptr},
    {DAT_JPEGCOMPRESSION, kAnyMessage, kAnyState, false, nullptr},
};

const char* TripletFailureText(TW_UINT16 dat) {
    for (const auto& entry : kTripletTexts)
        if (entry.DAT == dat) return entry.Text;
    // The fallback keeps the text non-null for a type without an entry.
    return kGeneralFailure;
}

// True when the triplet may run; otherwise it has been refused and *result holds the answer.
bool CheckTriplet(const Triplet& t, TW_UINT16* result) {
    const AcceptedTriplet* rule = nullptr;
    for (const auto& accepted : kAccepted) {
        if (accepted.DAT == t.DAT && (accepted.MSG == t.MSG || accepted.MSG == kAnyMessage)) {
            rule = &accepted;
            break;
        }
    }
    const char* text = TripletFailureText(t.DAT);
    if (!rule) {
        *result = RefuseTriplet(text, TWCC_BADPROTOCOL);
        return false;
    }
    if ((rule->States & (1u << Session.SourceState)) == 0) {
        *result = RefuseTriplet(rule->SequenceText ? rule->SequenceText : text, TWCC_SEQERROR);
        return false;
    }
    if (rule->NeedsData && !t.Data) {
        *result = RefuseTriplet(text, TWCC_BADVALUE);
        return false;
    }
    return true;
}

}  // namespace

TW_UINT16 DispatchTriplet(const Triplet& t) {
    const DispatchEntry* table = nullptr;
    if (t.DG == DG_CONTROL) {
        table = ControlTable;
    } else if (t.DG == DG_IMAGE) {
        table = ImageTable;
    } else {
        Session.ConditionCode = TWCC_BADPROTOCOL;
        return TWRC_FAILURE;
    }
    for (const DispatchEntry* entry = table; entry->Handler; ++entry) {
        if (entry->DAT != t.DAT) continue;
        TraceFormat("\nDispatch Success -> %X", t.DAT);
        TW_UINT16 refused = TWRC_FAILURE;
        if (!CheckTriplet(t, &refused)) return refused;
        return entry->Handler(t);
    }
    Session.ConditionCode = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}
