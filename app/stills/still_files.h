// Still frames to files: SAVE in the still window, autosave under numbered names, and the
// dialog that chooses the autosave prefix and file type.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// True when the name is at least four characters long and ends with the extension
// (".jpg" or ".bmp"), compared without regard to case.
bool HasStillExtension(const std::string& name, const char* extension);
// The name, with the extension appended unless it already ends with it.
std::string WithStillExtension(const std::string& name, const char* extension);
// The prefix without a trailing extension.
std::string WithoutStillExtension(const std::string& prefix, const char* extension);
// The autosave file name for a counter value: prefix (its extension stripped) + "%04d" +
// extension; false when it would not fit a path of this program (259 characters).
bool MakeAutosaveName(const char* prefix, int imageFileType, int counter, char* name, size_t capacity);

// The "Set Image File Path" dialog; on confirmation the chosen path goes into the buffer and
// ImageFileType takes the chosen filter. Cancelled: autosave is switched off again.
bool ChooseImageFolder(HWND owner, char* buffer, int capacity);
// SAVE of the still window (window thread).
void SaveStillAs();
// Streaming thread, for every accepted frame.
void AutosaveStill(const uint8_t* pixels, size_t length);
