// The picture folder a dialog works in: which folder it is, who holds it, and giving it back.
#pragma once

#include <windows.h>

#include <cstddef>

// The Windows folder, "\twain_32\", the registry value "OEM" and "\" (and the process id
// and "\" while another dialog holds that folder).
extern char PictureFolder[MAX_PATH];

// Sets the picture folder for an opening dialog. While a dialog of another process uses the
// folder, this one gets a folder of its own inside it.
void ComputePictureFolder();
// Gives the folder back when the dialog goes; a folder of its own is emptied and removed.
void ReleasePictureFolder();
// The picture folder followed by "iTrans.bmp"; the snprintf count.
int FormatTransferFile(char* out, size_t size);
