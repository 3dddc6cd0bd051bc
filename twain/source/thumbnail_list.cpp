// The row of thumbnails: one 75 x 75 tile per picture file, in list order.
#include <cstring>
#include <vector>

#include "imaging/thumbnail.h"
#include "twain/protocol/resource_ids.h"
#include "twain/source/dialog_state.h"
#include "twain/source/transfer_queue.h"

namespace {

uint32_t Rgb(int sysColour) {
    const COLORREF c = GetSysColor(sysColour);
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// The whole file, or nothing when it cannot be read completely. A file too large for
// any picture is read only so far that its header can be judged.
bool ReadPictureFile(const char* path, std::vector<uint8_t>* bytes) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0;
    if (ok) {
        const ULONGLONG wanted = static_cast<ULONGLONG>(size.QuadPart) > imaging::kMaxThumbFileBytes
                                     ? imaging::kMaxThumbFileBytes + 1
                                     : static_cast<ULONGLONG>(size.QuadPart);
        bytes->resize(static_cast<size_t>(wanted));
        DWORD read = 0;
        ok = wanted == 0 || (ReadFile(file, bytes->data(), static_cast<DWORD>(wanted), &read, nullptr) && read == wanted);
    }
    CloseHandle(file);
    return ok;
}

// One bitmap for all tiles of a build: the image list keeps a copy of each tile.
HBITMAP TileBitmap(void** bits) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = imaging::kThumbSize;
    info.bmiHeader.biHeight = imaging::kThumbSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    if (bitmap && !*bits) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    return bitmap;
}

// One picture's tile into the image list; false stops the build.
bool AddTile(HIMAGELIST tiles, HBITMAP bitmap, void* bits, PictureEntry& entry, const imaging::ThumbColours& colours) {
    std::vector<uint8_t> bytes;
    if (!ReadPictureFile(entry.Path, &bytes)) return false;
    imaging::Thumbnail thumb;
    const imaging::ThumbnailResult result = imaging::MakeThumbnail(bytes.data(), bytes.size(), colours, &thumb);
    if (result == imaging::ThumbnailResult::NotBmp) return false;
    if (result != imaging::ThumbnailResult::Ok) {
        ShowDialogText(IDS_UNKNOWN_BMP, IDS_ERROR, MB_OK);
        return false;
    }
    entry.Width = thumb.Width;
    entry.Height = thumb.Height;
    entry.FileSize = thumb.FileSize;
    GdiFlush();
    memcpy(bits, thumb.Tile.data(), thumb.Tile.size());
    return ImageList_Add(tiles, bitmap, nullptr) >= 0;
}

}  // namespace

bool BuildThumbnails() {
    HWND list = GetDlgItem(SourceDialog.Window, IDC_THUMBS);
    if (PictureCount <= 0) {
        ListView_DeleteAllItems(list);
        return true;
    }
    if (SourceDialog.Thumbnails) ImageList_RemoveAll(SourceDialog.Thumbnails);
    HIMAGELIST tiles = ImageList_Create(imaging::kThumbSize, imaging::kThumbSize, ILC_COLOR24, PictureCount, 0);
    if (!tiles) return false;
    const imaging::ThumbColours colours{Rgb(COLOR_BTNFACE), Rgb(COLOR_BTNSHADOW), Rgb(COLOR_BTNHIGHLIGHT)};
    void* bits = nullptr;
    HBITMAP bitmap = TileBitmap(&bits);
    bool built = bitmap != nullptr;
    for (int i = 0; built && i < PictureCount; ++i) built = AddTile(tiles, bitmap, bits, PictureList[i], colours);
    if (bitmap) DeleteObject(bitmap);
    if (!built) {
        ImageList_Destroy(tiles);
        return false;
    }
    ListView_DeleteAllItems(list);
    HIMAGELIST old = ListView_SetImageList(list, tiles, LVSIL_NORMAL);
    if (old && old != tiles) ImageList_Destroy(old);
    SourceDialog.Thumbnails = tiles;
    for (int i = 0; i < PictureCount; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        item.iImage = i;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    return true;
}

void SelectThumbnail(int index) {
    HWND list = GetDlgItem(SourceDialog.Window, IDC_THUMBS);
    SetFocus(list);
    ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, index, FALSE);
}

int FirstSelectedThumbnail() {
    return ListView_GetNextItem(GetDlgItem(SourceDialog.Window, IDC_THUMBS), -1, LVNI_SELECTED);
}
