#include "simcam/vfw_dialogs.h"

#include "simcam/camera_formats.h"
#include "simcam/dialog_template.h"
#include "simcam/media_type.h"
#include "simcam/module.h"

#include <cstdio>
#include <vector>

namespace simcam {
namespace {

// Sizes runs parallel to the combo box items: the selected index picks the type to set.
struct DialogState {
    int Dialog;
    const VfwDialogTarget* Target;
    std::vector<MediaType> Sizes;  // the format dialog's choices
};

// The names serve as registry value names and in the title. Null marks an unknown dialog, which
// ShowVfwDialog turns away before Record can use it.
const wchar_t* DialogName(int dialog) {
    switch (dialog) {
    case VfwCaptureDialog_Format: return L"Format";
    case VfwCaptureDialog_Source: return L"Source";
    case VfwCaptureDialog_Display: return L"Display";
    default: return nullptr;
    }
}

void Record(const VfwDialogTarget& target, int dialog, bool ok) {
    const std::wstring keyName = std::wstring(kDialogsKey) + L"\\" + target.DeviceId;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr))
        return;
    // A missing value leaves count at 0, so the first showing stores 1.
    DWORD count = 0, size = sizeof count;
    RegQueryValueExW(key, DialogName(dialog), nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
    ++count;
    RegSetValueExW(key, DialogName(dialog), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    wchar_t last[32];
    swprintf(last, 32, L"%ls:%ls", DialogName(dialog), ok ? L"OK" : L"Cancel");
    RegSetValueExW(key, L"Last", 0, REG_SZ, reinterpret_cast<const BYTE*>(last),
                   static_cast<DWORD>((wcslen(last) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void FillControls(HWND dlg, DialogState& state) {
    const VfwDialogTarget& t = *state.Target;
    if (state.Dialog == VfwCaptureDialog_Source && t.Picture) {
        SetDlgItemInt(dlg, kDialogValueControl, static_cast<UINT>(t.Picture->Brightness()), TRUE);
    } else if (state.Dialog == VfwCaptureDialog_Display && t.Picture) {
        CheckDlgButton(dlg, kDialogValueControl, t.Picture->Brightness() < 0 ? BST_CHECKED : BST_UNCHECKED);
    } else if (state.Dialog == VfwCaptureDialog_Format && t.Capture) {
        int count = 0, size = 0;
        t.Capture->GetNumberOfCapabilities(&count, &size);
        std::vector<BYTE> caps(size > 0 ? size : 1);
        AM_MEDIA_TYPE* current = nullptr;
        t.Capture->GetFormat(&current);
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            if (t.Capture->GetStreamCaps(i, &mt, caps.data()) != S_OK || !mt) continue;
            state.Sizes.emplace_back(*mt);
            const LRESULT item = SendDlgItemMessageW(dlg, kDialogValueControl, CB_ADDSTRING, 0,
                                                     reinterpret_cast<LPARAM>(simcam::FormatLabel(*mt).c_str()));
            if (current && simcam::SameListedFormat(*current, *mt))
                SendDlgItemMessageW(dlg, kDialogValueControl, CB_SETCURSEL, item, 0);
            DeleteMediaType(mt);
        }
        DeleteMediaType(current);
    }
}

// False (dialog stays open) when the value cannot be taken.
bool ApplyControls(HWND dlg, DialogState& state) {
    const VfwDialogTarget& t = *state.Target;
    if (state.Dialog == VfwCaptureDialog_Source && t.Picture) {
        BOOL ok = FALSE;
        const int value = static_cast<int>(GetDlgItemInt(dlg, kDialogValueControl, &ok, TRUE));
        // Text that is not a number, an empty field included, fails here; -20 is read as negative
        // because the last argument is TRUE.
        if (!ok) return false;
        t.Picture->SetBrightness(value);
    } else if (state.Dialog == VfwCaptureDialog_Display && t.Picture) {
        // Clearing the box stores 0, so OK here also replaces a brightness set in the source
        // dialog: 30 becomes 0.
        t.Picture->SetBrightness(IsDlgButtonChecked(dlg, kDialogValueControl) == BST_CHECKED ? -50 : 0);
    } else if (state.Dialog == VfwCaptureDialog_Format && t.Capture) {
        const LRESULT sel = SendDlgItemMessageW(dlg, kDialogValueControl, CB_GETCURSEL, 0, 0);
        // With nothing selected CB_GETCURSEL returns -1.
        if (sel < 0 || static_cast<size_t>(sel) >= state.Sizes.size()) return false;
        if (FAILED(t.Capture->SetFormat(&state.Sizes[sel].Get()))) return false;
    }
    return true;
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        FillControls(dlg, *reinterpret_cast<DialogState*>(lp));
        return TRUE;
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG and find a null pointer here.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (msg == WM_COMMAND && state) {
        if (LOWORD(wp) == IDOK) {
            if (ApplyControls(dlg, *state)) EndDialog(dlg, IDOK);
            else MessageBeep(MB_ICONEXCLAMATION);
            return TRUE;
        }
        // Esc and the caption's close button arrive as IDCANCEL too.
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

HRESULT ShowVfwDialog(int dialog, HWND owner, const VfwDialogTarget& target) {
    const wchar_t* name = DialogName(dialog);
    if (!name) return E_INVALIDARG;
    wchar_t title[32];
    swprintf(title, 32, L"Video %ls", name);
    DialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 180, 62, title);
    if (dialog == VfwCaptureDialog_Display) {
        t.Add(kButtonAtom, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 10, 160, 12, kDialogValueControl, L"Dim the picture");
    } else {
        t.Add(kStaticAtom, SS_LEFT, 8, 12, 50, 10, 0xFFFF, dialog == VfwCaptureDialog_Source ? L"Brightness:" : L"Image size:");
        // A combo box's height includes its dropped list, hence 80 in a dialog 62 units high.
        if (dialog == VfwCaptureDialog_Source)
            t.Add(kEditAtom, WS_BORDER | WS_TABSTOP | ES_LEFT, 62, 10, 60, 12, kDialogValueControl, L"");
        else
            t.Add(kComboAtom, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 62, 10, 100, 80, kDialogValueControl, L"");
    }
    t.Add(kButtonAtom, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 40, 50, 14, IDOK, L"OK");
    t.Add(kButtonAtom, BS_PUSHBUTTON | WS_TABSTOP, 124, 40, 50, 14, IDCANCEL, L"Cancel");
    DialogState state{dialog, &target, {}};
    const INT_PTR result = DialogBoxIndirectParamW(g_module, t.Get(), owner, DialogProc, reinterpret_cast<LPARAM>(&state));
    // -1 means the dialog could not be created; nothing is recorded then.
    if (result == -1) return HRESULT_FROM_WIN32(GetLastError());
    Record(target, dialog, result == IDOK);
    return result == IDOK ? S_OK : S_FALSE;
}

}  // namespace simcam
