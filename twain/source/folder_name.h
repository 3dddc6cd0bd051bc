// Names from the registry that become one folder of a path ("OEM": the picture folder under
// twain_32). Such a name must stay one plain folder name, so the source never reads, writes
// or deletes files outside its own folders.
#pragma once

// True for an empty name (no folder of its own) and for a name that is one plain folder
// name: no path separator, drive colon or wildcard, no control character, not "." or "..",
// and not ending in a dot or space (which the platform strips, turning "..." into "..").
bool IsPlainFolderName(const char* name);
