// The names the source gives its picture files.
#pragma once

// True for "iTwn", three or more decimal digits and ".bmp" (letters in any case, as the
// file system ignores case). Anything else in the picture folder is not the source's.
bool IsPictureFileName(const char* name);
