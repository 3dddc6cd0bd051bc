// The pictures of the picture folder as the dialog lists them, and the start of their transfer.
#pragma once

#include <windows.h>

#include "twain/protocol/transfer_queue.h"

// Lists the picture files of the picture folder, at most 50, but not the leftovers that
// could not be deleted.
void ScanPictureFolder();
// Empties the list; the files stay.
void ForgetPictures();
// Deletes the file of every listed picture and empties the list.
void DeleteAllPictures();
// Stages the first of the chosen pictures into the transfer file and tells the host;
// shows why when nothing can be transferred.
void StartTransfer(HWND dialog, const int* chosen, int chosenCount);
