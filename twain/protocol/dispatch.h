// The dispatch tables and the one place where triplets are checked against the
// messages, states and data they need.
#pragma once

#include "twain/protocol/source_state.h"

struct DispatchEntry {
    TW_UINT16 DAT;
    TripletHandler Handler;  // null closes a table
};

extern const DispatchEntry ControlTable[];
extern const DispatchEntry ImageTable[];

// Checks the triplet against the accepted triplets and runs its handler.
// Unknown groups and data argument types fail with TWCC_BADPROTOCOL and no box.
TW_UINT16 DispatchTriplet(const Triplet& t);
