// DAT_USERINTERFACE: enabling shows the source dialog, disabling hides it.
#include "twain/protocol/error_box.h"
#include "twain/protocol/failure_texts.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/resource_ids.h"
#include "twain/protocol/source_state.h"

namespace {

TW_UINT16 EnableSource(const TW_USERINTERFACE& ui) {
    Session.HostWindow = static_cast<HWND>(ui.hParent);
    if (Session.HostWindow) EnableWindow(Session.HostWindow, FALSE);
    // A dialog left from an earlier enable (disabled, never closed) gives way to the new one.
    if (!Session.Device || !Session.Device->OpenDialog(Session.HostWindow)) {
        // Nothing is enabled, so the host keeps its window.
        if (Session.HostWindow) EnableWindow(Session.HostWindow, TRUE);
        return RefuseTriplet(kEnableDsFailure, TWCC_LOWMEMORY);
    }
    HWND dialog = Session.DialogWindow;
    const bool buttonTransfer = Session.LaunchedByButton && Session.AutoTransfer;
    if (buttonTransfer) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CAPTURE, 0), 0);
    // Pictures are taken in the dialog only (CAP_UICONTROLLABLE is FALSE): a host that asks
    // for no dialog gets it all the same, and TWRC_CHECKSTATUS says so.
    if (!buttonTransfer) ShowWindow(dialog, SW_SHOW);
    SetWindowTextA(dialog, Session.SourceIdentity.ProductName);
    Session.SourceState = kStateEnabled;
    return ui.ShowUI ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

}  // namespace

TW_UINT16 UserInterfaceTriplet(const Triplet& t) {
    switch (t.MSG) {
    case MSG_ENABLEDS:
        return EnableSource(*static_cast<const TW_USERINTERFACE*>(t.Data));
    case MSG_DISABLEDS:
        if (Session.DialogWindow) ShowWindow(Session.DialogWindow, SW_HIDE);
        // A memory transfer cannot go on from state 4: its picture goes now.
        EndMemoryTransfer();
        Session.SourceState = kStateOpen;
        return TWRC_SUCCESS;
    default:
        return RefuseTriplet(kUserInterfaceFailure, TWCC_BADPROTOCOL);
    }
}
