/*
 * Runs the modal dialogs that set a recording's frame rate, time limit and audio format, and the
 * last question before it starts. The dialog procedures fill their controls from App on
 * WM_INITDIALOG, and those that edit a value write it back only on OK. A new frame rate or audio
 * format then goes to the capture pin through its stream configuration interface, with a running
 * preview halted first and started again if it is wanted. The two number dialogs share one flag
 * for the state of their edit box, which works because each is modal and sets the flag when it
 * opens.
 */
#include "app/capture/capture_options.h"

#include <mmreg.h>
#include <msacm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"

namespace {

constexpr double kDefaultFrameRate = 30.0;
constexpr int kRateTextChars = 31;
constexpr DWORD kWaveFormatHeader = 18;  // sizeof(WAVEFORMATEX) as stored, before its extra bytes

// Whether the dialog's number box is enabled; the check box flips it.
bool EditEnabled = false;

// The flag is tested before it is flipped, so resetText is written only when the box goes from
// enabled to disabled. Unticking the frame rate therefore puts "30" back, while the time limit
// passes null and keeps its number. The check box itself is not read here: the flag agrees with it
// because InitNumberBox starts both alike.
void ToggleNumberBox(HWND dialog, int box, const char* resetText) {
    if (EditEnabled && resetText) SetDlgItemTextA(dialog, box, resetText);
    EditEnabled = !EditEnabled;
    EnableWindow(GetDlgItem(dialog, box), EditEnabled ? TRUE : FALSE);
}

void InitNumberBox(HWND dialog, int box, int check, bool on) {
    CheckDlgButton(dialog, check, on ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dialog, box), on ? TRUE : FALSE);
    EditEnabled = on;
}

INT_PTR CALLBACK FrameRateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        char text[32];
        snprintf(text, sizeof text, "%d", static_cast<int>(App.FrameRate));
        SetDlgItemTextA(dialog, IDC_FRAME_RATE, text);
        InitNumberBox(dialog, IDC_FRAME_RATE, IDC_USE_FRAME_RATE, App.UseFrameRate != 0);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    // A button click has zero in the high word of wParam, so the whole value equals the button's
    // id. Notifications of the edit box carry a nonzero code there and match none of these
    // branches.
    if (wParam == IDOK) {
        char text[kRateTextChars + 1] = {};
        GetDlgItemTextA(dialog, IDC_FRAME_RATE, text, sizeof text);
        const double rate = atof(text);
        // The rate is tested even when the check box is off. A refused rate keeps the dialog open
        // with App untouched, since both fields are stored only after this test.
        if (!IsUsableFrameRate(rate)) {
            ShowErrorMessage("Invalid frame rate.");
            return TRUE;
        }
        App.FrameRate = rate;
        App.UseFrameRate = IsDlgButtonChecked(dialog, IDC_USE_FRAME_RATE) == BST_CHECKED;
        EndDialog(dialog, 1);
    } else if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
    } else if (wParam == IDC_USE_FRAME_RATE) {
        ToggleNumberBox(dialog, IDC_FRAME_RATE, "30");
    }
    return TRUE;
}

INT_PTR CALLBACK TimeLimitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        char text[32];
        snprintf(text, sizeof text, "%u", App.TimeLimit);  // unsigned: a long limit never shows negative
        SetDlgItemTextA(dialog, IDC_TIME_LIMIT, text);
        InitNumberBox(dialog, IDC_TIME_LIMIT, IDC_USE_TIME_LIMIT, App.UseTimeLimit != 0);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (wParam == IDOK) {
        BOOL isNumber = FALSE;
        const UINT limit = GetDlgItemInt(dialog, IDC_TIME_LIMIT, &isNumber, FALSE);
        // Empty text, or a number that does not fit 32 bits, leaves isNumber FALSE and the limit
        // becomes 0.
        App.TimeLimit = isNumber ? limit : 0;
        App.UseTimeLimit = IsDlgButtonChecked(dialog, IDC_USE_TIME_LIMIT) == BST_CHECKED;
        EndDialog(dialog, 1);
    } else if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
    } else if (wParam == IDC_USE_TIME_LIMIT) {
        ToggleNumberBox(dialog, IDC_TIME_LIMIT, nullptr);
    }
    return TRUE;
}

INT_PTR CALLBACK ReadyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, IDC_CAPTURE_FILE_NAME, App.CaptureFileName);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (wParam == IDOK) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

void ApplyFrameRateToCapturePin() {
    // Only a format that was not handed out at all is said; one of another kind is left alone.
    AM_MEDIA_TYPE* record = nullptr;
    const bool handed = App.VideoStreamConfig && SUCCEEDED(App.VideoStreamConfig->GetFormat(&record)) && record;
    MediaType type = MediaType::Adopt(record);
    if (!handed) {
        ShowErrorMessage("Cannot set frame rate for capture");
        return;
    }
    AM_MEDIA_TYPE& mt = type.Get();
    // The cast below is valid only for a VIDEOINFOHEADER block of full length; in another layout
    // the write would land on some other field or past the end.
    if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return;
    }
    // The field counts 100 ns units per frame: 25 frames a second is 400000, 30 is about 333333.
    reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame = FrameDurationFromRate(App.FrameRate);
    const HRESULT hr = App.VideoStreamConfig->SetFormat(&mt);
    if (FAILED(hr)) {
        ShowErrorMessage("%lx: Cannot set new frame rate", static_cast<unsigned long>(hr));
        ShowErrorMessage("Cannot set frame rate for capture");
    }
}

// Replaces the media type's format block by the chosen wave format.
bool ReplaceWaveFormat(AM_MEDIA_TYPE* type, const WAVEFORMATEX* chosen, DWORD available) {
    // A format with cbSize 0 takes 18 bytes, one with cbSize 32 takes 50. A cbSize reaching beyond
    // the caller's buffer is refused before the media type is touched.
    const DWORD size = kWaveFormatHeader + chosen->cbSize;
    if (size > available) return false;
    if (type->cbFormat != size || !type->pbFormat) {
        // The new block is allocated before the old one is freed, so running out of memory leaves
        // the media type whole. COM's task allocator is required because media type format blocks
        // are freed with CoTaskMemFree.
        BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
        if (!block) return false;
        CoTaskMemFree(type->pbFormat);
        type->pbFormat = block;
        type->cbFormat = size;
    }
    memcpy(type->pbFormat, chosen, size);
    type->formattype = FORMAT_WaveFormatEx;
    return true;
}

}  // namespace

void EditFrameRate() {
    const double before = App.FrameRate;
    DialogBoxParamA(App.AppInstance, MAKEINTRESOURCEA(IDD_FRAME_RATE), App.MainWindow, FrameRateDialogProc, 0);
    // An unchanged rate needs no work if it is in use or is the default already. With 25 stored
    // and the check box off, the code goes on and puts the pin back to 30.
    if (App.FrameRate == before && (App.UseFrameRate || App.FrameRate == kDefaultFrameRate)) return;
    if (!App.UseFrameRate) App.FrameRate = kDefaultFrameRate;
    if (App.Previewing) HaltPreview();
    ApplyFrameRateToCapturePin();
    if (App.WantPreview) RunPreview();
}

void EditTimeLimit() {
    DialogBoxParamA(App.AppInstance, MAKEINTRESOURCEA(IDD_TIME_LIMIT), App.MainWindow, TimeLimitDialogProc, 0);
}

bool ConfirmRecording(HWND owner) {
    // OK gives 1, Cancel gives 0 and a dialog that cannot be created gives -1, so only an exact 1
    // counts as consent.
    return DialogBoxParamA(App.AppInstance, MAKEINTRESOURCEA(IDD_READY_TO_CAPTURE), owner, ReadyDialogProc, 0) == 1;
}

void EditAudioFormat() {
    if (!App.AudioStreamConfig) return;
    DWORD size = 0;
    acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size);
    // A record of major type GUID_NULL is still a format to choose from; no record is none.
    AM_MEDIA_TYPE* record = nullptr;
    const bool handed = SUCCEEDED(App.AudioStreamConfig->GetFormat(&record)) && record;
    MediaType type = MediaType::Adopt(record);
    if (!handed) return;
    AM_MEDIA_TYPE& mt = type.Get();
    // A plain PCM block may stop short of cbSize.
    const WORD extra =
        mt.pbFormat && mt.cbFormat >= kWaveFormatHeader ? reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->cbSize : 0;
    // The buffer must hold both the largest format any installed codec reports and the pin's
    // current one, whichever is longer.
    if (size <= kWaveFormatHeader + extra) size = kWaveFormatHeader + extra;

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!memory) return;
    auto* format = static_cast<WAVEFORMATEX*>(GlobalLock(memory));
    if (!format) {
        GlobalFree(memory);
        return;
    }
    // The copy is bounded by both sizes. The buffer starts zeroed, so a 16-byte PCM block ends up
    // with cbSize 0 rather than a stray value.
    if (mt.pbFormat) memcpy(format, mt.pbFormat, mt.cbFormat < size ? mt.cbFormat : size);

    ACMFORMATCHOOSEA choose = {};
    choose.cbStruct = sizeof choose;
    choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    choose.hwndOwner = App.MainWindow;
    choose.pwfx = format;
    choose.cbwfx = size;
    choose.fdwEnum = ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT;
    if (acmFormatChooseA(&choose) == MMSYSERR_NOERROR) {
        if (App.Previewing) HaltPreview();
        if (ReplaceWaveFormat(&mt, format, size)) App.AudioStreamConfig->SetFormat(&mt);
        if (App.WantPreview) RunPreview();
    }
    GlobalUnlock(memory);
    GlobalFree(memory);
}
