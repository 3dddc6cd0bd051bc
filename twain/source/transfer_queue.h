// The pictures chosen for transfer and the one file every transfer reads.
#pragma once

#include <windows.h>

#include "twain/source/picture_folder.h"

constexpr int kMaxPictures = 50;
constexpr int kQueueIdle = 255;  // count and position of an idle queue

struct PictureEntry {
    char Path[MAX_PATH];
    char Title[MAX_PATH];
    // Filled in by the thumbnail build.
    LONG Width;
    LONG Height;
    ULONGLONG FileSize;
};

// The pictures of the picture folder, in list order.
extern PictureEntry PictureList[kMaxPictures];
extern int PictureCount;

// List indices queued for transfer; count and position are 255 while idle.
struct TransferQueueRecord {
    int Slots[kMaxPictures];
    int Count;
    int Position;
};
extern TransferQueueRecord TransferQueue;

// The picture folder followed by "iTrans.bmp"; empty until a transfer starts.
extern char TransferFile[MAX_PATH];

void SetTransferQueueIdle();
bool TransferQueueIsIdle();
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
// Stages the next queued picture into the transfer file: 0 when none is left,
// otherwise the number of queued pictures that were left before this one.
int NextTransferPicture();
