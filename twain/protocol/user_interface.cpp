// DAT_USERINTERFACE: enabling shows the source dialog, disabling hides it.
#include "twain/protocol/error_box.h"
#include "twain/protocol/failure_texts.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/resource_ids.h"
#include "twain/source/launch_flags.h"
#include "twain/source/source_dialog.h"

namespace {

TW_UINT16 EnableSource(const TW_USERINTERFACE& ui) {
    HostWindow = static_cast<HWND>(ui.hParent);
    if (HostWindow) EnableWindow(HostWindow, FALSE);
    // A dialog left from an earlier enable (disabled, never closed) gives way to the new one.
    if (DialogWindow) {
        DestroyWindow(DialogWindow);
        DialogWindow = nullptr;
    }
    PrepareSourceDialog();
    DialogWindow = CreateDialogParamA(ModuleInstance, "TW_PRV_DLG", HostWindow, SourceDialogProc, 0);
    const bool buttonTransfer = LaunchedByButton && AutoTransfer;
    if (DialogWindow && buttonTransfer) PostMessageA(DialogWindow, WM_COMMAND, MAKEWPARAM(IDC_CAPTURE, 0), 0);
    if (!DialogWindow) {
        // Nothing is enabled, so the host keeps its window.
        if (HostWindow) EnableWindow(HostWindow, TRUE);
        return RefuseTriplet(kEnableDsFailure, TWCC_LOWMEMORY);
    }
    // Pictures are taken in the dialog only (CAP_UICONTROLLABLE is FALSE): a host that asks
    // for no dialog gets it all the same, and TWRC_CHECKSTATUS says so.
    if (!buttonTransfer) ShowWindow(DialogWindow, SW_SHOW);
    SetWindowTextA(DialogWindow, SourceIdentity.ProductName);
    SourceState = kStateEnabled;
    return ui.ShowUI ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

}  // namespace

TW_UINT16 UserInterfaceTriplet(const Triplet& t) {
    switch (t.MSG) {
    case MSG_ENABLEDS:
        return EnableSource(*static_cast<const TW_USERINTERFACE*>(t.Data));
    case MSG_DISABLEDS:
        if (DialogWindow) ShowWindow(DialogWindow, SW_HIDE);
        // A memory transfer cannot go on from state 4: its picture goes now.
        EndMemoryTransfer();
        SourceState = kStateOpen;
        return TWRC_SUCCESS;
    default:
        return RefuseTriplet(kUserInterfaceFailure, TWCC_BADPROTOCOL);
    }
}
