#include "app/stills/still_files.h"

#include <commdlg.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/stills/still_frame.h"
#include "app/stills/still_handoff.h"
#include "imaging/frame_bmp.h"
#include "imaging/jpeg_file.h"
#include "media/deferred_libraries.h"

namespace {

constexpr int kJpegFileType = 1;
constexpr int kJpegQuality = 90;
constexpr int kDensityDpi = 64;
constexpr char kFileFilter[] = "Jpg Files\0*.jpg\0Bmp Files\0*.bmp\0";
constexpr char kReplaceQuestion[] = "Would you like to replace the existing file?";
constexpr UINT kFileDialogFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;

const char* ExtensionFor(int imageFileType) { return imageFileType == kJpegFileType ? ".jpg" : ".bmp"; }

// A name longer than this cannot be opened through the narrow file functions.
constexpr size_t kMaxPathChars = kPathSize - 1;

bool ExistsAndWritable(const char* name) {
    FILE* file = std::fopen(name, "r+b");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The proposed name's folder part: everything up to and including the last backslash.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

// A JPEG needs whole rows for the whole height; a shorter frame is not written at all.
bool JpegFrameComplete(LONG width, LONG height, size_t length) {
    const size_t stride = width > 0 ? imaging::FrameRowBytes(width) : 0;
    return height > 0 && stride > 0 && length / stride >= static_cast<size_t>(height);
}

void DescribeSystemError(DWORD code, char* why, size_t size) {
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
        snprintf(why, size, "The disk is full.");
        return;
    }
    ErrorDescription(HRESULT_FROM_WIN32(code), why, static_cast<DWORD>(size));
    if (!why[0]) snprintf(why, size, "System error %lu.", static_cast<unsigned long>(code));
}

// Why a write into the folder failed: a full disk when the picture no longer fits there (the C
// library's error code does not always say so), else the C library's reason.
void DescribeFileError(const std::string& folder, size_t bytes, int error, char* why, size_t size) {
    ULARGE_INTEGER available = {};
    const bool full = GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr) &&
                      available.QuadPart < static_cast<ULONGLONG>(bytes) + 4096;
    if (full || error == ENOSPC) {
        snprintf(why, size, "The disk is full.");
    } else if (error != 0) {
        snprintf(why, size, "%s.", std::strerror(error));
    } else {
        snprintf(why, size, "The file could not be written.");
    }
}

// The frame to write and its size in pixels.
struct StillPicture {
    LONG Width;
    LONG Height;
    const uint8_t* Pixels;
    size_t Length;
};

StillPicture CurrentPicture(const uint8_t* pixels, size_t length) {
    return StillPicture{App.StillWidth, StillPictureHeight(App.StillHeight), pixels, length};
}

bool WriteStillTo(bool jpeg, const char* path, const StillPicture& picture) {
    if (jpeg) {
        return imaging::WriteJpegFile(picture.Width, picture.Height, picture.Pixels, picture.Length, path,
                                      kJpegQuality, kDensityDpi, kDensityDpi);
    }
    return imaging::WriteFrameBmpFile(path, picture.Width, picture.Height, picture.Pixels, picture.Length);
}

// Writes the still into a temporary file of the same folder and gives it the name only once it
// is whole, so that a failed write (a full disk, a lost share) leaves neither a partial picture
// nor a damaged earlier file of that name. False with the reason when nothing was saved.
bool WriteStill(bool jpeg, const char* name, const StillPicture& picture, char* why, size_t whySize) {
    std::string folder = FolderPart(name);
    if (folder == name) folder = ".";
    char temporary[MAX_PATH + 1] = {};
    if (!GetTempFileNameA(folder.c_str(), "ost", 0, temporary)) {
        // No room for a temporary name in that folder (or no such folder): write in place; the
        // writers remove what a failed write left.
        errno = 0;
        if (WriteStillTo(jpeg, name, picture)) return true;
        DescribeFileError(folder, picture.Length, errno, why, whySize);
        return false;
    }
    errno = 0;
    if (!WriteStillTo(jpeg, temporary, picture)) {
        const int error = errno;
        DeleteFileA(temporary);
        DescribeFileError(folder, picture.Length, error, why, whySize);
        return false;
    }
    if (!MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING)) {
        DescribeSystemError(GetLastError(), why, whySize);
        DeleteFileA(temporary);
        return false;
    }
    return true;
}

// Autosave says a failure once and keeps trying the next frames; it says it again only after
// a picture was saved (or a new path chosen) in between, so a full disk shows one box, not one
// a frame.
std::atomic<bool> AutosaveFailureSaid{false};

// Any thread: the box is shown on the window thread, so the streaming thread never waits for it.
void SayAutosaveFailure(const char* text) {
    if (AutosaveFailureSaid.exchange(true)) return;
    HandStillMessageOff(text);
}

// Writes one autosaved still and says what went wrong, once a streak.
void AutosaveWrite(bool jpeg, const char* name, const StillPicture& picture) {
    char why[512] = {};
    if (WriteStill(jpeg, name, picture, why, sizeof why)) {
        AutosaveFailureSaid = false;
        return;
    }
    char text[kErrorMessageSize];
    snprintf(text, sizeof text,
             "The picture could not be saved as \"%s\".\n%s\nAutosave Images stays on and tries again with the "
             "next picture.",
             name, why);
    SayAutosaveFailure(text);
}

// A BMP autosave that waits for the replace question, with its own copy of the frame: the
// streaming thread has moved on by the time the question is answered.
struct PendingReplace {
    std::string Name;
    LONG Width = 0;
    LONG Height = 0;
    std::vector<uint8_t> Frame;
};

// The question belongs to the still window when one is given. A still window destroyed while
// the question is open (GetImage again, another resolution) takes the box with it unanswered:
// then it is asked again, so that the user's answer, not the window's end, decides.
void AskAndWrite(const PendingReplace& pending, bool ownedByStillWindow) {
    int answer = 0;
    for (;;) {
        HWND owner = ownedByStillWindow ? App.StillWindow.load() : nullptr;
        if (owner && !IsWindow(owner)) owner = nullptr;
        answer = MessageBoxA(owner, kReplaceQuestion, "Confirm File Replac", MB_OKCANCEL);
        if (!owner || IsWindow(owner)) break;
    }
    if (answer != IDOK) return;
    AutosaveWrite(false, pending.Name.c_str(),
                  StillPicture{pending.Width, pending.Height, pending.Frame.data(), pending.Frame.size()});
}

// Window thread, through the hand-off.
void AskHandedOff(void* data) {
    std::unique_ptr<PendingReplace> pending(static_cast<PendingReplace*>(data));
    if (pending) AskAndWrite(*pending, true);
}

void HandReplaceQuestionOff(const char* name, const uint8_t* pixels, size_t length) {
    std::unique_ptr<PendingReplace> pending(new (std::nothrow) PendingReplace);
    if (!pending) return;
    try {
        pending->Name = name;
        pending->Frame.assign(pixels, pixels + length);
    } catch (const std::bad_alloc&) {
        return;
    }
    pending->Width = App.StillWidth;
    pending->Height = StillPictureHeight(App.StillHeight);
    const bool handOff = HaveStillHandOff();
    if (handOff && !OnStillHandOffThread()) {
        if (HandStillTaskOff(AskHandedOff, pending.get())) pending.release();
        return;
    }
    // Already on the window thread (or no window thread known): the question cannot wait on
    // anything here.
    AskAndWrite(*pending, handOff);
}

}  // namespace

bool HasStillExtension(const std::string& name, const char* extension) {
    return name.size() >= 4 && _stricmp(name.c_str() + name.size() - 4, extension) == 0;
}

std::string WithStillExtension(const std::string& name, const char* extension) {
    return HasStillExtension(name, extension) ? name : name + extension;
}

std::string WithoutStillExtension(const std::string& prefix, const char* extension) {
    return HasStillExtension(prefix, extension) ? prefix.substr(0, prefix.size() - 4) : prefix;
}

bool MakeAutosaveName(const char* prefix, int imageFileType, int counter, char* name, size_t capacity) {
    if (!name || capacity == 0) return false;
    name[0] = '\0';
    const char* extension = ExtensionFor(imageFileType);
    // At most 258 characters of the prefix are used.
    const std::string base = WithoutStillExtension(std::string(prefix ? prefix : "").substr(0, kPathSize - 2),
                                                   extension);
    const int n = snprintf(name, capacity, "%s%04d%s", base.c_str(), counter, extension);
    if (n < 0 || static_cast<size_t>(n) >= capacity || static_cast<size_t>(n) > kMaxPathChars) {
        name[0] = '\0';
        return false;
    }
    return true;
}

bool ChooseImageFolder(HWND owner, char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return false;
    char current[kPathSize];
    snprintf(current, sizeof current, "%s", App.ImgFilePath);
    for (;;) {
        const std::string folder = FolderPart(current);
        char file[kPathSize];
        snprintf(file, sizeof file, "%sImage", folder.c_str());

        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = kFileFilter;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        ofn.lpstrTitle = "Set Image File Path";
        ofn.Flags = kFileDialogFlags;
        if (!deferred::GetSaveFileNameA(&ofn)) {
            App.AutosaveImages = 0;
            return false;
        }
        // A path whose numbered names cannot be files would leave autosave writing nothing.
        char name[kPathSize];
        const int type = static_cast<int>(ofn.nFilterIndex);
        if (!MakeAutosaveName(file, type, 0, name, sizeof name) ||
            std::strlen(file) >= static_cast<size_t>(capacity)) {
            ShowErrorMessage("The image path \"%s\" leaves no room for the numbered file names: with \"0000%s\" "
                             "added, a name would be longer than 259 characters.\nChoose a shorter path.",
                             file, ExtensionFor(type));
            snprintf(current, sizeof current, "%s", file);
            continue;
        }
        snprintf(buffer, static_cast<size_t>(capacity), "%s", file);
        App.ImageFileType = type;
        AutosaveFailureSaid = false;  // a new path: its first failure is said again
        return true;
    }
}

void SaveStillAs() {
    char file[kPathSize] = "Image";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = App.StillWindow;
    ofn.hInstance = App.AppInstance;
    ofn.lpstrFilter = kFileFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = "Save File";
    ofn.Flags = kFileDialogFlags;
    if (!deferred::GetSaveFileNameA(&ofn)) return;

    const bool jpeg = ofn.nFilterIndex == kJpegFileType;
    const std::string name = WithStillExtension(file, ExtensionFor(static_cast<int>(ofn.nFilterIndex)));
    if (name.size() > kMaxPathChars) {
        ShowErrorMessage("The picture could not be saved as \"%s\".\nA name has at most 259 characters.",
                         name.c_str());
        return;
    }
    if (ExistsAndWritable(name.c_str()) &&
        MessageBoxA(App.StillWindow, kReplaceQuestion, "Confirm File Replace", MB_OKCANCEL) != IDOK) {
        return;
    }
    // A copy: a frame arriving while the file is written must not end up in half of it.
    std::vector<uint8_t> frame;
    try {
        ReadStillFrame([&](const uint8_t* pixels, size_t length) { frame.assign(pixels, pixels + length); });
    } catch (const std::bad_alloc&) {
        return;
    }
    const StillPicture picture = CurrentPicture(frame.data(), frame.size());
    if (jpeg && !JpegFrameComplete(picture.Width, picture.Height, picture.Length)) return;
    char why[512] = {};
    if (!WriteStill(jpeg, name.c_str(), picture, why, sizeof why)) {
        ShowErrorMessage("The picture could not be saved as \"%s\".\n%s", name.c_str(), why);
    }
}

void AutosaveStill(const uint8_t* pixels, size_t length) {
    if (!App.AutosaveImages) return;
    char prefix[kPathSize - 1];
    snprintf(prefix, sizeof prefix, "%s", App.ImgFilePath);
    const int type = App.ImageFileType;
    const int counter = App.AutosaveCounter;
    if (App.AutosaveCounter < 0x7FFFFFFF) ++App.AutosaveCounter;
    char name[kPathSize];
    if (!MakeAutosaveName(prefix, type, counter, name, sizeof name)) {
        char text[kErrorMessageSize];
        snprintf(text, sizeof text,
                 "The picture could not be saved: the image path \"%s\" leaves no room for a numbered file name "
                 "of at most 259 characters.\nChoose a shorter path with StiCap > Autosave Images.",
                 prefix);
        SayAutosaveFailure(text);
        return;
    }

    const bool jpeg = type == kJpegFileType;
    const StillPicture picture = CurrentPicture(pixels, length);
    // A frame too short for a JPEG is the camera's fault, not the disk's: skipped as before.
    if (jpeg && !JpegFrameComplete(picture.Width, picture.Height, picture.Length)) return;
    if (!jpeg && ExistsAndWritable(name)) {
        HandReplaceQuestionOff(name, pixels, length);
        return;
    }
    AutosaveWrite(jpeg, name, picture);
}
