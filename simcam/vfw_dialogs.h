// The camera's old-style capture dialogs (IAMVfwCaptureDialogs): format, source and
// display, each a small modal dialog. Every showing is recorded under
//   HKCU\Software\Orvanta\SimCam\Dialogs\<device id>
// as REG_DWORD "Format"/"Source"/"Display" (times shown) and REG_SZ "Last" ("Format:OK").
#pragma once

#include "simcam/property_pages.h"

#include <dshow.h>

#include <string>

namespace simcam {

constexpr wchar_t kDialogsKey[] = L"Software\\Orvanta\\SimCam\\Dialogs";
constexpr int kDialogValueControl = 100;  // the one control a person changes in each dialog

struct VfwDialogTarget {
    IAMStreamConfig* Capture = nullptr;         // changed by the format dialog
    CameraPictureControl* Picture = nullptr;    // changed by the source and display dialogs
    std::wstring DeviceId;
};

// S_OK after OK, S_FALSE after Cancel; E_INVALIDARG for an unknown dialog.
HRESULT ShowVfwDialog(int dialog, HWND owner, const VfwDialogTarget& target);

}  // namespace simcam
