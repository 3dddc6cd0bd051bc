// DAT_STATUS: reports the condition code once, then forgets it.
#include "twain/protocol/error_box.h"
#include "twain/protocol/handlers.h"

TW_UINT16 StatusTriplet(const Triplet& t) {
    auto* status = static_cast<TW_STATUS*>(t.Data);
    status->ConditionCode = Session.ConditionCode;
    status->Reserved = 0;
    Session.ConditionCode = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}
