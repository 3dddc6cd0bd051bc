#include "twain/source/source_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "twain/protocol/notifications.h"
#include "twain/protocol/resource_ids.h"
#include "twain/protocol/source_state.h"
#include "twain/source/camera_source.h"
#include "twain/source/dialog_state.h"
#include "twain/source/picture_folder.h"
#include "twain/source/picture_list.h"
#include "twain/source/work_area.h"


namespace {

constexpr int kPreviewWidth = 322;
constexpr int kPreviewHeight = 242;
constexpr int kIconSpacing = 85;

HWND Item(int id) { return GetDlgItem(Session.DialogWindow, id); }

// The preview area gets the size of the camera's live picture; its left edge stays.
void FitPreviewArea() {
    HWND preview = Item(IDC_PREVIEW);
    RECT r;
    if (!preview || !GetWindowRect(preview, &r)) return;
    MapWindowPoints(nullptr, Session.DialogWindow, reinterpret_cast<POINT*>(&r), 2);
    const int height = r.bottom - r.top;
    const int wantedHeight = ScaledPixels(kPreviewHeight);
    if (height == wantedHeight) return;
    MoveWindow(preview, r.left, r.top + std::abs(wantedHeight - height) / 2, ScaledPixels(kPreviewWidth), wantedHeight,
               TRUE);
}

void FillCameraList() {
    int count = 0;
    CameraManager().MatchCameras(&count);
    HWND list = Item(IDC_CAMERA_LIST);
    // One camera or none leaves nothing to choose, so the list stays empty and disabled.
    if (count < 2) {
        EnableWindow(list, FALSE);
        EnableWindow(Item(IDC_DEVICE_FRAME), FALSE);
        return;
    }
    for (int i = 1; i <= count; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "Camera %d", i);
        // Position -1 appends without sorting, so "Camera 1" stays at position 0. That position is
        // what OnCommand hands to OpenCamera.
        SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    }
}

void FillStillSizes() {
    BITMAPINFOHEADER headers[kMaxStillFormats] = {};
    int count = 0;
    CameraManager().GetStillSizes(headers, &count);
    HWND list = Item(IDC_STILL_SIZES);
    for (int i = 0; i < count && i < kMaxStillFormats; ++i) {
        char text[48];
        std::snprintf(text, sizeof text, "%d * %d", static_cast<int>(headers[i].biWidth),
                      static_cast<int>(headers[i].biHeight));
        // Appended in table order, because the position in the list is later passed to
        // SelectStillSize.
        SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this first choice does not restart the video.
    SendMessageA(list, CB_SETCURSEL, 0, 0);
}

void StartFailed(UINT textId) {
    ShowDialogText(textId, IDS_STI_ERROR, MB_OK | MB_ICONERROR);
    SendCloseRequest();
}

void StartDialog(HWND dialog) {
    Session.DialogWindow = dialog;
    ComputePictureFolder();
    FitPreviewArea();
    KeepWithinWorkArea(dialog);
    HWND thumbs = Item(IDC_THUMBS);
    ListView_SetBkColor(thumbs, GetSysColor(COLOR_BTNFACE));
    ListView_SetTextBkColor(thumbs, GetSysColor(COLOR_BTNFACE));

    SourceCameraManager& cameras = CameraManager();
    if (!cameras.OpenCameraAtDialogStart()) return StartFailed(IDS_STI_INIT_ERROR);
    FillCameraList();
    if (!Session.AutoTransfer && !cameras.StartCameraVideo(Item(IDC_PREVIEW))) return StartFailed(IDS_VIDEO_INIT_ERROR);
    cameras.OpenCompanionChannel(dialog, kSnapshotMessage);
    CheckDlgButton(dialog, IDC_SELF_TIMER, Session.SelfTimer ? BST_CHECKED : BST_UNCHECKED);
    ListView_SetExtendedListViewStyleEx(thumbs, LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES, 0);
    ListView_SetIconSpacing(thumbs, kIconSpacing, kIconSpacing);

    // Pictures left from an earlier session are not this session's, however many there are.
    ForgetPictures();
    DeleteLeftoverPictures();
    SetTransferQueueIdle();
    HANDLE& captureLock = Session.SourceDialog.CaptureLock;
    if (!captureLock) captureLock = CreateMutexA(nullptr, FALSE, "CaptureMutex");
    FillStillSizes();
}

void ClosePictures() {
    FreeThumbnailBuffers();
    DeleteAllPictures();
    ListView_DeleteAllItems(Item(IDC_THUMBS));
    if (Session.SourceDialog.Thumbnails) ImageList_RemoveAll(Session.SourceDialog.Thumbnails);
    SendCloseRequest();
}

void TransferSelected() {
    int chosen[kMaxPictures];
    int count = 0;
    HWND thumbs = Item(IDC_THUMBS);
    for (int i = ListView_GetNextItem(thumbs, -1, LVNI_SELECTED); i >= 0 && count < kMaxPictures;
         i = ListView_GetNextItem(thumbs, i, LVNI_SELECTED))
        chosen[count++] = i;
    const bool wasIdle = TransferQueueIsIdle();
    StartTransfer(Session.DialogWindow, chosen, count);
    if (wasIdle && count > 0 && Session.PictureCount > 0) SetFocus(thumbs);
}

void DestroyDialog() {
    SourceCameraManager& cameras = CameraManager();
    cameras.CloseCompanionChannel();
    cameras.StopCameraVideo();
    cameras.CloseStillImageService();
    // A viewer opened without an owner would outlive the module's code.
    CloseViewer();
    ReleasePictureFolder();
    FreeThumbnailBuffers();
    ForgetPictures();
    if (Session.SourceDialog.CaptureLock) CloseHandle(Session.SourceDialog.CaptureLock);
    Session.SourceDialog.CaptureLock = nullptr;
    Session.SourceDialog.Thumbnails = nullptr;  // the list view destroys its image list with itself
    Session.DialogWindow = nullptr;
}

INT_PTR OnCommand(HWND dialog, WORD id, WORD code) {
    SourceCameraManager& cameras = CameraManager();
    switch (id) {
    case IDC_CAMERA_LIST:
        if (code == CBN_SELCHANGE) {
            const int index = static_cast<int>(SendMessageA(Item(IDC_CAMERA_LIST), CB_GETCURSEL, 0, 0));
            cameras.StopCameraVideo();
            cameras.OpenCamera(index);
            cameras.StartCameraVideo(Item(IDC_PREVIEW));
        }
        return TRUE;
    case IDC_STILL_SIZES:
        if (code == CBN_SELCHANGE)
            cameras.SelectStillSize(static_cast<int>(SendMessageA(Item(IDC_STILL_SIZES), CB_GETCURSEL, 0, 0)));
        return TRUE;
    case IDC_FORMAT: cameras.ShowCameraFormat(); return TRUE;
    case IDC_SETTINGS: cameras.ShowCameraSettings(); return TRUE;
    case IDC_CLOSE: ClosePictures(); return TRUE;
    case IDC_CAPTURE: TakePicture(true); return TRUE;
    case IDC_TRANSFER: TransferSelected(); return TRUE;
    case IDC_SELF_TIMER:
        Session.SelfTimer = !Session.SelfTimer;
        CheckDlgButton(dialog, IDC_SELF_TIMER, Session.SelfTimer ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case IDM_OPEN: {
        const int first = FirstSelectedThumbnail();
        if (first >= 0) Session.SourceDialog.CurrentPicture = first;
        OpenViewer(dialog);
        return TRUE;
    }
    case IDM_DELETE: DeleteSelectedPictures(); return TRUE;
    case IDM_PROPERTY: ShowPictureProperty(); return TRUE;
    case IDM_SAVE_AS: SavePictureAs(); return TRUE;
    default: return FALSE;
    }
}

void ShowThumbMenu() {
    HMENU menu = LoadMenuA(Session.ModuleInstance, MAKEINTRESOURCEA(IDR_THUMB_MENU));
    if (!menu) return;
    POINT at;
    GetCursorPos(&at);
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Session.DialogWindow, nullptr);
    DestroyMenu(menu);
}

INT_PTR OnNotify(const NMHDR& header) {
    if (header.idFrom != IDC_THUMBS) return FALSE;
    switch (header.code) {
    case LVN_KEYDOWN:
        if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE && Session.PictureCount > 0) {
            const int first = FirstSelectedThumbnail();
            if (first >= 0) {
                Session.SourceDialog.CurrentPicture = first;
                SendMessageA(Session.DialogWindow, WM_COMMAND, IDM_DELETE, 0);
            }
        }
        return TRUE;
    case NM_RCLICK:
        if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0) ShowThumbMenu();
        return TRUE;
    case NM_DBLCLK: {
        const int item = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
        if (item >= 0 && !Session.ViewerOpen) {
            Session.SourceDialog.CurrentPicture = item;
            OpenViewer(nullptr);
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

INT_PTR HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        StartDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CLOSE:
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED), 0);
        return TRUE;
    case kSnapshotMessage:
        if (!Session.CountingDown) SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CAPTURE, BN_CLICKED), 0);
        return TRUE;
    case kCompanionCaptureMessage:
        TakePicture(false);
        return TRUE;
    case WM_DESTROY:
        if (Session.DialogWindow == dialog) DestroyDialog();
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

// Has to run before the dialog is created: without the registered list view class its creation
// would fail.
void PrepareSourceDialog() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

// Nothing may be thrown through the platform's message dispatch: memory that cannot be
// had ends the message with the dialog's low-memory box.
INT_PTR CALLBACK SourceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return HandleDialogMessage(dialog, message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        ShowDialogText(IDS_NO_MEMORY, IDS_ERROR, MB_OK);
    } catch (const std::exception&) {
    }
    // Reached only after an exception; the message then counts as handled.
    return TRUE;
}
