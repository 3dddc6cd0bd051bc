#include "app/shell/commands.h"

#include "app/shell/app_state.h"
#include "resources/orvantacam_ids.h"

namespace {

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

LRESULT HandleCommand(HWND window, WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case IDM_EXIT:
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    case IDM_ABOUT:
        // A wide dialog keeps the caption's Chinese characters whatever the ANSI code page.
        DialogBoxParamW(App.AppInstance, MAKEINTRESOURCEW(IDD_ABOUT), window, AboutDialogProc, 0);
        break;
    default:
        break;
    }
    return 0;
}
