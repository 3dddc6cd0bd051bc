// The row of thumbnails: one 75 x 75 tile per picture file, in list order.
#include "imaging/thumbnail.h"
#include "twain/protocol/resource_ids.h"
#include "twain/source/camera_source.h"
#include "twain/source/dialog_state.h"
#include "twain/source/picture_list.h"
#include "twain/source/thumbnail_tiles.h"

namespace {

// COLORREF keeps red in its low byte, while the result has red in bits 16 to 23: 0x00332211
// becomes 0x112233.
uint32_t Rgb(int sysColour) {
    const COLORREF c = GetSysColor(sysColour);
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// One picture's tile into the strip; false stops the build.
bool AddTile(ThumbnailTiles& builder, PictureEntry& entry) {
    imaging::Thumbnail thumb;
    const imaging::ThumbnailResult result = builder.Add(entry.Path, &thumb);
    // NotBmp also covers an unreadable file or a full strip, and ends the build without a message;
    // other failures are shown first.
    if (result == imaging::ThumbnailResult::NotBmp) return false;
    if (result != imaging::ThumbnailResult::Ok) {
        ShowDialogText(IDS_UNKNOWN_BMP, IDS_ERROR, MB_OK);
        return false;
    }
    // The sizes outlive the tile's pixels, which now sit in the strip; the viewer fits its window
    // from them.
    entry.Width = thumb.Width;
    entry.Height = thumb.Height;
    entry.FileSize = thumb.FileSize;
    return true;
}

}  // namespace

void FreeThumbnailBuffers() { SessionSource().KeptBuffers.Free(); }

// Draws the tiles into a fresh image list and swaps it in only when all succeeded, so items and
// images are replaced together. An empty picture list just clears the items and counts as success.
bool BuildThumbnails() {
    HWND list = GetDlgItem(Session.DialogWindow, IDC_THUMBS);
    if (Session.PictureCount <= 0) {
        ListView_DeleteAllItems(list);
        return true;
    }
    if (Session.SourceDialog.Thumbnails) ImageList_RemoveAll(Session.SourceDialog.Thumbnails);
    HIMAGELIST tiles = ImageList_Create(imaging::kThumbSize, imaging::kThumbSize, ILC_COLOR24, Session.PictureCount, 0);
    if (!tiles) return false;
    const imaging::ThumbColours colours{Rgb(COLOR_BTNFACE), Rgb(COLOR_BTNSHADOW), Rgb(COLOR_BTNHIGHLIGHT)};
    ThumbnailTiles builder(colours, Session.PictureCount, SessionSource().KeptBuffers);
    bool built = builder.Ready();
    for (int i = 0; built && i < Session.PictureCount; ++i) built = AddTile(builder, Session.PictureList[i]);
    built = built && builder.AddTo(tiles);
    if (!built) {
        ImageList_Destroy(tiles);
        return false;
    }
    ListView_DeleteAllItems(list);
    // The control hands back its previous list, which is destroyed only after the new one has
    // taken its place.
    HIMAGELIST old = ListView_SetImageList(list, tiles, LVSIL_NORMAL);
    if (old && old != tiles) ImageList_Destroy(old);
    Session.SourceDialog.Thumbnails = tiles;
    for (int i = 0; i < Session.PictureCount; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        // Tiles were added in list order, so item i, image i and PictureList[i] are the same
        // picture.
        item.iImage = i;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    return true;
}

void SelectThumbnail(int index) {
    HWND list = GetDlgItem(Session.DialogWindow, IDC_THUMBS);
    SetFocus(list);
    ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, index, FALSE);
}

int FirstSelectedThumbnail() {
    // Starting at -1 includes item 0 in the search; -1 comes back when nothing is selected.
    return ListView_GetNextItem(GetDlgItem(Session.DialogWindow, IDC_THUMBS), -1, LVNI_SELECTED);
}
