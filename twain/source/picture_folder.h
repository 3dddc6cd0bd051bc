// The picture folder a dialog works in: which folder it is, who holds it, and giving it back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// Sets the picture folder for an opening dialog. While a dialog of another process uses the
// folder, this one gets a folder of its own inside it.
void ComputePictureFolder();
// Gives the folder back when the dialog goes; a folder of its own is emptied and removed.
void ReleasePictureFolder();
// The picture folder followed by "iTrans.bmp"; the snprintf count.
int FormatTransferFile(char* out, size_t size);

// The full paths of the picture files in the folder, in the order the platform lists them:
// files named as the source names its pictures, never a folder or a file of another name.
std::vector<std::string> ListPictureFiles();
// Deletes every picture file left in the folder, however many. Those that cannot be deleted
// (read-only, or held open by another program) stay, and the dialog lists them no more.
void DeleteLeftoverPictures();
// Whether the file is a leftover that could not be deleted when the dialog started.
bool IsKeptLeftover(const std::string& path);
