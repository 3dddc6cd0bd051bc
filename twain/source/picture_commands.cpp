// The thumbnail pop-up menu's commands: delete, property and save as.
#include <windows.h>

#include <commdlg.h>

#include <cstdio>
#include <string>

#include "media/deferred_libraries.h"
#include "twain/protocol/resource_ids.h"
#include "twain/protocol/source_state.h"
#include "twain/source/dialog_state.h"
#include "twain/source/picture_list.h"

namespace {

// The buffer starts zeroed, so an id without a string gives an empty text. Texts longer than 255
// characters are cut.
std::string Text(UINT id) {
    char text[256] = {};
    LoadStringA(Session.ModuleInstance, id, text, sizeof text);
    return text;
}

HWND ThumbList() { return GetDlgItem(Session.DialogWindow, IDC_THUMBS); }

// With nothing selected CurrentPicture keeps its earlier value, which may no longer be in the
// list. Callers therefore check CurrentIsListed before they use it.
void TakeFirstSelected() {
    const int first = FirstSelectedThumbnail();
    if (first >= 0) Session.SourceDialog.CurrentPicture = first;
}

bool CurrentIsListed() {
    const int current = Session.SourceDialog.CurrentPicture;
    return current >= 0 && current < Session.PictureCount;
}

}  // namespace

void DeleteSelectedPictures() {
    if (Session.PictureCount <= 0) return;
    // The pictures are the ones selected now: a picture taken while the question is open
    // (the camera's button, the companion) changes the selection and the list.
    HWND list = ThumbList();
    int chosen[kMaxPictures];
    char paths[kMaxPictures][MAX_PATH];
    int count = 0;
    for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0 && count < kMaxPictures;
         i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
        // An item past the session's list has no entry behind it, so there is no path to copy.
        if (i >= Session.PictureCount) continue;
        chosen[count] = i;
        // The file is later deleted by this copy of its path, because the same index may name
        // another picture once the question is answered.
        lstrcpynA(paths[count], Session.PictureList[i].Path, MAX_PATH);
        ++count;
    }
    if (ShowDialogText(IDS_DELETE_QUESTION, IDS_CAUTION, MB_YESNO) == IDYES) {
        // CurrentPicture ends as the last chosen index. Deleting 2 and 5 of eight pictures leaves
        // 5, still a valid item among the remaining six; of seven pictures five remain, and the
        // selection below falls back to item 4.
        for (int k = 0; k < count; ++k) {
            DeleteFileA(paths[k]);
            Session.SourceDialog.CurrentPicture = chosen[k];
        }
        // The folder is read again instead of editing the list, so a file that could not be
        // deleted is found again. The tiles are rebuilt after the list.
        ScanPictureFolder();
        BuildThumbnails();
    }
    // This part runs after a No as well, and the item count is read anew because the tiles may
    // have been rebuilt.
    const int items = ListView_GetItemCount(ThumbList());
    const int current = Session.SourceDialog.CurrentPicture;
    if (items > 0) SelectThumbnail(current < items ? current : items - 1);
}

void ShowPictureProperty() {
    TakeFirstSelected();
    if (!CurrentIsListed()) return;
    const PictureEntry& entry = Session.PictureList[Session.SourceDialog.CurrentPicture];
    const std::string text = Text(IDS_PROPERTY_STYLE) + Text(IDS_PROPERTY_BMP) + Text(IDS_PROPERTY_BLANK) +
                             Text(IDS_PROPERTY_SIZE) + std::to_string(entry.FileSize) + Text(IDS_PROPERTY_BYTES) +
                             Text(IDS_PROPERTY_BLANK) + Text(IDS_PROPERTY_RESOLUTION) + std::to_string(entry.Width) +
                             Text(IDS_PROPERTY_X) + std::to_string(entry.Height) + Text(IDS_PROPERTY_END);
    ShowDialogMessage(text.c_str(), Text(IDS_PROPERTY_CAPTION).c_str(), MB_OK);
}

void SavePictureAs() {
    TakeFirstSelected();
    if (!CurrentIsListed()) return;
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    // A return of the buffer size or more means the path did not fit. The name is then emptied and
    // the dialog is offered "\temp" as its first folder.
    if (n == 0 || n >= sizeof windows) windows[0] = '\0';
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%s\\temp", windows);
    // The dialog reads this buffer as the suggested name before it writes the chosen one, so it
    // must start empty.
    char name[MAX_PATH] = {};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Session.DialogWindow;
    dialog.lpstrFilter = "BMP File (*.bmp)\0*.bmp\0All Files (*.*)\0*.*\0";
    dialog.lpstrFile = name;
    dialog.nMaxFile = sizeof name;
    dialog.lpstrInitialDir = folder;
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (deferred::GetSaveFileNameA(&dialog)) {
        // The extension is always added; a name with no room for it is not written.
        char target[MAX_PATH];
        const int m = std::snprintf(target, sizeof target, "%s.bmp", name);
        if (m > 0 && static_cast<size_t>(m) < sizeof target)
            CopyFileA(Session.PictureList[Session.SourceDialog.CurrentPicture].Path, target, FALSE);
    }
    // This is reached after a cancelled dialog too, so the list gets its focus and selection back
    // either way.
    SelectThumbnail(Session.SourceDialog.CurrentPicture);
}
