// Picture files for transfers: the packed DIB in movable global memory that a native
// transfer hands over, and the plain file copy of a file transfer.
#pragma once

#include <windows.h>

// Reads a BMP or bare DIB file into a packed DIB; null when the file is missing,
// broken, lies about its size or is no picture this source can hand over.
HGLOBAL ReadDibFile(const char* path);
bool CopyPictureFile(const char* sourcePath, const char* destinationPath);
