#include "app/stills/still_files.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/shell/app_state.h"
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

void WriteStill(bool jpeg, const char* name, const uint8_t* pixels, size_t length) {
    if (jpeg) {
        imaging::WriteJpegFile(App.StillWidth, App.StillHeight, pixels, length, name, kJpegQuality, kDensityDpi,
                               kDensityDpi);
    } else {
        imaging::WriteFrameBmpFile(name, App.StillWidth, App.StillHeight, pixels, length);
    }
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
    imaging::WriteFrameBmpFile(pending.Name.c_str(), pending.Width, pending.Height, pending.Frame.data(),
                               pending.Frame.size());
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
    pending->Height = App.StillHeight;
    const bool handOff = HaveStillHandOff();
    if (handOff && !OnStillHandOffThread()) {
        if (HandStillTaskOff(AskHandedOff, pending.get())) pending.release();
        return;
    }
    // Already on the window thread (or no window thread known): the question cannot wait on
    // anything here.
    AskAndWrite(*pending, handOff);
}

// The proposed name's folder part: everything up to and including the last backslash.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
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
    snprintf(buffer, static_cast<size_t>(capacity), "%s", file);
    App.ImageFileType = static_cast<int>(ofn.nFilterIndex);
    return true;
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
    if (name.size() > kMaxPathChars) return;  // no file of that name can be created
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
    WriteStill(jpeg, name.c_str(), frame.data(), frame.size());
}

void AutosaveStill(const uint8_t* pixels, size_t length) {
    if (!App.AutosaveImages) return;
    char prefix[kPathSize - 1];
    snprintf(prefix, sizeof prefix, "%s", App.ImgFilePath);
    const int type = App.ImageFileType;
    const int counter = App.AutosaveCounter;
    if (App.AutosaveCounter < 0x7FFFFFFF) ++App.AutosaveCounter;
    char name[kPathSize];
    if (!MakeAutosaveName(prefix, type, counter, name, sizeof name)) return;

    const bool jpeg = type == kJpegFileType;
    if (!jpeg && ExistsAndWritable(name)) {
        HandReplaceQuestionOff(name, pixels, length);
        return;
    }
    WriteStill(jpeg, name, pixels, length);
}
