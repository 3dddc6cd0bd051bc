// The pictures chosen for transfer, staged one by one into the file every transfer reads.
#pragma once

#include <windows.h>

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

// List indices queued for transfer; count and position are 255 while idle.
struct TransferQueueRecord {
    int Slots[kMaxPictures];
    int Count;
    int Position;
};

void SetTransferQueueIdle();
bool TransferQueueIsIdle();
// Copies a listed picture over the transfer file; a picture that cannot be copied removes
// the transfer file, so the host is told there is no picture instead of getting the
// previous one a second time.
void StagePicture(int listIndex);
// Stages the next queued picture into the transfer file: 0 when none is left,
// otherwise the number of queued pictures that were left before this one.
int NextTransferPicture();
