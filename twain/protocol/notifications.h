// The two notifications the source sends its host through the source manager.
#pragma once

// Enters state 6 and tells the host that a transfer is ready (MSG_XFERREADY). False,
// with the state as it was, when the manager refused the notice.
bool SendTransferReady();
// Asks the host to close the source (MSG_CLOSEDSREQ); changes no state.
void SendCloseRequest();
