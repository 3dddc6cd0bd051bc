/*
 * Drives the still-image side of the app from tests: builds frames, feeds them to the app's
 * callback and answers the dialogs that saving brings up. StartStills hooks the answerer to a
 * dialog watcher once the app runs; Save then stores a plan and sends the save command, and the
 * watcher asks the answerer what to do with a dialog it finds. The plan is shared between the two
 * sides, so a mutex guards it. A watchdog ends the whole process if a step hangs.
 */
#include "tests/app/stills/still_test_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/shell/app_state.h"
#include "app/stills/still_grabber.h"
#include "imaging/jpeg_file.h"
#include "resources/orvantacam_ids.h"
#include "tests/support/screenshot.h"
#include "simcam/frame_stamp.h"
#include "tests/support/test_paths.h"

std::vector<uint8_t> TestFrame(int width, int height, uint32_t number) {
    const size_t stride = imaging::FrameRowBytes(width);
    std::vector<uint8_t> frame(stride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.data() + y * stride + x * 3;
            const bool bottom = y < height / 2;
            p[0] = bottom ? 0 : 255;
            p[1] = 0;
            p[2] = bottom ? 255 : 0;
        }
    }
    // Stamped after the fill, which would otherwise overwrite the number.
    simcam::WriteFrameStamp(frame.data(), frame.size(), number);
    return frame;
}

HRESULT DeliverFrame(const uint8_t* bytes, size_t length) {
    return App.StillGrabberCallback->BufferCB(0.0, const_cast<BYTE*>(bytes), static_cast<long>(length));
}

HRESULT DeliverFrame(const std::vector<uint8_t>& frame) { return DeliverFrame(frame.data(), frame.size()); }

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector, just like an empty file; FileExists tells
    // the two apart.
    return {std::istreambuf_iterator<char>(in), {}};
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FreshArtifactFolder(const std::string& name) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(ArtifactPath(name).c_str(), sizeof full, full, nullptr);  // as the file dialogs report it
    const std::string folder = full;
    CreateDirectoryA(folder.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Skips "." and ".." as well as real subfolders, which therefore survive with their
            // contents.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return folder;
}

bool IsStillWindowCaption(const std::string& caption) {
    int w = 0, h = 0;
    char rest = 0;
    // Exactly two conversions means a size with nothing behind it: "640*480" gives 2, "640*480x"
    // fills rest too and gives 3, "640" gives 1.
    return caption == "Orvanta Capture  " || sscanf(caption.c_str(), "%d*%d%c", &w, &h, &rest) == 2;
}

void StillDialogAnswerer::Set(const DialogPlan& plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    plan_ = plan;
}

namespace {

BOOL CALLBACK FindEdit(HWND child, LPARAM param) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
}

// The save-as dialog's name field: an edit, or the edit nested in the name combo boxes.
HWND FileNameEdit(HWND dialog) {
    for (int id : {0x47c, 0x480}) {
        HWND control = GetDlgItem(dialog, id);
        if (!control) continue;
        char cls[32] = {};
        GetClassNameA(control, cls, sizeof cls);
        if (_stricmp(cls, "Edit") == 0) return control;
        HWND inner = nullptr;
        // The enumeration descends into nested children, so an edit inside a combo box inside this
        // control is found too.
        EnumChildWindows(control, FindEdit, reinterpret_cast<LPARAM>(&inner));
        if (inner) return inner;
    }
    return nullptr;
}

}  // namespace

int StillDialogAnswerer::Answer(HWND dialog, const SeenDialog& seen) {
    if (IsStillWindowCaption(seen.Caption)) return 0;
    DialogPlan plan;
    {
        // Copied, so that the lock isn't held during the sleep and the messages below, where a Set
        // would have to wait.
        std::lock_guard<std::mutex> lock(mutex_);
        plan = plan_;
    }
    if (seen.Caption == "Save File" || seen.Caption == "Set Image File Path") {
        if (plan.CancelFileDialog) return IDCANCEL;
        Sleep(100);  // let the dialog finish its own start-up first
        HWND filter = GetDlgItem(dialog, 0x470);
        if (filter) {
            // FilterIndex counts from 1 and the combo box from 0, so 2 selects item 1.
            // CB_SETCURSEL doesn't notify the parent, hence the WM_COMMAND sent by hand.
            SendMessageA(filter, CB_SETCURSEL, static_cast<WPARAM>(plan.FilterIndex - 1), 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(filter));
        }
        // Set after the filter, so that nothing the dialog does on a filter change can alter the
        // name.
        if (HWND edit = FileNameEdit(dialog)) SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(plan.FileName.c_str()));
        return IDOK;
    }
    if (seen.Caption.rfind("Confirm File Replac", 0) == 0) return plan.ReplaceAnswer;
    return IDOK;
}

Watchdog::Watchdog(const char* what, DWORD ms) : what_(what) {
    thread_ = std::thread([this, ms] {
        std::unique_lock<std::mutex> lock(m_);
        // The predicate makes a spurious wake-up go on waiting, and a done_ set before the wait
        // begins end it at once.
        if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) {
            fprintf(stderr, "watchdog: '%s' did not finish within %lu ms\n", what_, static_cast<unsigned long>(ms));
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 99);
        }
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> g(m_);
        done_ = true;
    }
    cv_.notify_all();
    // The lock must be released by now: the thread needs the mutex to leave its wait, and joining
    // while holding it would deadlock.
    thread_.join();
}

bool StillAppTest::StartStills(const std::vector<SimDevice>& devices) {
    if (!StartApp(devices)) return false;
    Watcher.reset(new DialogWatcher(GetCurrentProcessId(),
                                    [this](HWND dialog, const SeenDialog& seen) { return Answers.Answer(dialog, seen); }));
    return true;
}

std::vector<SeenDialog> StillAppTest::SeenWithCaption(const std::string& caption) const {
    std::vector<SeenDialog> out;
    if (!Watcher) return out;
    for (const SeenDialog& d : Watcher->Seen()) {
        if (d.Caption == caption) out.push_back(d);
    }
    return out;
}

std::vector<SeenDialog> StillAppTest::MessageBoxesSeen() const {
    std::vector<SeenDialog> out;
    if (!Watcher) return out;
    for (const SeenDialog& d : Watcher->Seen()) {
        // The replace question isn't excluded, so it counts as a message box here.
        if (IsStillWindowCaption(d.Caption) || d.Caption == "Save File" || d.Caption == "Set Image File Path") continue;
        out.push_back(d);
    }
    return out;
}

void StillAppTest::Save(const std::string& name, int filter, int replaceAnswer) {
    DialogPlan plan;
    plan.FileName = name;
    plan.FilterIndex = filter;
    plan.ReplaceAnswer = replaceAnswer;
    // Must precede the command: SendMessageA returns only once the command is handled, and dialogs
    // opened meanwhile are answered from this plan. It stays in force until the next Set.
    Answers.Set(plan);
    SendMessageA(App.StillWindow, WM_COMMAND, IDM_STILL_SAVE, 0);
    PumpMessages(100);
}
