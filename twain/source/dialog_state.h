// What the source dialog and its small windows (countdown, viewer) share.
#pragma once

#include <windows.h>

#include "twain/protocol/source_state.h"


// A box owned by the dialog with texts of the string table.
int ShowDialogText(UINT textId, UINT captionId, UINT flags);
int ShowDialogMessage(const char* text, const char* caption, UINT flags);

// Takes a picture into the list (Capture, the companion's messages).
void TakePicture(bool fromButton);
// Rebuilds every tile from the picture files; false when the build stopped at a file.
bool BuildThumbnails();
// Gives back the memory the builds keep between them.
void FreeThumbnailBuffers();
// Focuses the list view and selects, focuses and shows one item.
void SelectThumbnail(int index);
// The first selected item, or -1.
int FirstSelectedThumbnail();

void DeleteSelectedPictures();
void ShowPictureProperty();
void SavePictureAs();

// The self-timer countdown: true when the picture is to be taken.
bool RunCountdown();
// Opens the viewer of the picture at CurrentPicture, unless one is open.
void OpenViewer(HWND owner);
void CloseViewer();
