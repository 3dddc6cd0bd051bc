// Setting aside space for a capture file, for builders that do not do it themselves.
#pragma once

#include <windows.h>

// Creates the file when it does not exist and makes it at least size bytes long (an existing
// longer file is left as it is). S_OK, or the failure as an HRESULT; a file this call created is
// removed again when its size cannot be set.
HRESULT AllocateCaptureFile(LPCWSTR file, DWORDLONG size);
