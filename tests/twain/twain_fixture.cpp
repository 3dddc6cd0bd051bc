/*
 * Plays the user and the surroundings of a TWAIN host under test: it prepares registry values and
 * picture files, presses the source's dialog controls by window messages, and answers the boxes
 * that appear. Test pictures wait in a staging folder of their own until ListStagedPictures copies
 * them to the source's folder and selects them in the dialog. That needs an enabled source, so the
 * order is OpenSource, then Enable, then the listing; TransferReady does the last two and waits
 * for the notice. A watcher records the boxes throughout, and boxesTaken_ marks how many of them
 * have been dealt with.
 */
#include "tests/twain/twain_fixture.h"

#include "tests/support/simcam_devices.h"
#include "tests/support/window_search.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "imaging/bmp_file.h"

std::string RegistryValue(const char* name) {
    char value[512] = {};
    // One byte less than the buffer is offered, so the last byte stays zero. A value that is
    // absent, not a string or too long gives an empty string.
    DWORD bytes = sizeof value - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kSourceKey, name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
        return "";
    return value;
}

// Notes the present value before changing it, so that the destructor can put it back. A null value
// deletes the entry for the length of the scope. Scopes on the same name must end in reverse
// order, or the wrong value is restored.
ScopedRegistryValue::ScopedRegistryValue(const char* name, const char* value) : name_(name) {
    char old[512] = {};
    DWORD bytes = sizeof old - 1;
    // Kept apart from the text because an absent value and an empty one both leave old_ empty, yet
    // are restored differently.
    existed_ = RegGetValueA(HKEY_LOCAL_MACHINE, kSourceKey, name, RRF_RT_REG_SZ, nullptr, old, &bytes) == ERROR_SUCCESS;
    old_ = old;
    HKEY key = nullptr;
    // Opens the key if it is there and creates it otherwise. Writing under HKEY_LOCAL_MACHINE
    // normally needs an elevated process.
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSourceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (value) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
    } else {
        RegDeleteValueA(key, name);
    }
    RegCloseKey(key);
}

ScopedRegistryValue::~ScopedRegistryValue() {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSourceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (existed_) {
        RegSetValueExA(key, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                       DWORD(old_.size() + 1));
    } else {
        RegDeleteValueA(key, name_.c_str());
    }
    RegCloseKey(key);
}

namespace {

std::string WindowsFolder() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    return windows;
}

}  // namespace

// The names in the picture folder that match the pattern, files and folders alike.
std::vector<std::string> NamesInPictureFolder(const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((SourcePictureFolder() + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Follows the bitness of the test program: with 8-byte pointers it is twain_64, otherwise
// twain_32.
std::string TwainFolder() { return WindowsFolder() + (sizeof(void*) == 8 ? "\\twain_64" : "\\twain_32"); }

std::string PackagedSourcePath() { return TwainFolder() + "\\Orvanta\\camtwsrc.ds"; }

std::string InstalledSourcePath() {
    return TwainFolder() + "\\sane.ds";
}

// Uses twain_32 in 64-bit builds too, unlike TwainFolder. The result ends in a backslash, so
// callers append file names directly. OEM is read at each call, so changing it in the registry
// moves the folder.
std::string SourcePictureFolder() {
    return WindowsFolder() + "\\twain_32\\" + RegistryValue("OEM") + "\\";
}

std::string TransferFilePath() { return SourcePictureFolder() + "iTrans.bmp"; }

std::string StagingFolder() {
    return WindowsFolder() + "\\twain_32\\staged-by-tests\\";
}

namespace {

// Creates the folder first, so that later copies have somewhere to go; if it exists already, the
// call simply fails. Only the last level of the path is created.
void ClearBmpFiles(const std::string& folder) {
    CreateDirectoryA(folder.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> BmpFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The order in which Windows finds files depends on the file system, so the names are sorted
    // to follow the staging numbers.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void ClearPictureFolder() {
    ClearBmpFiles(SourcePictureFolder());
    ClearBmpFiles(StagingFolder());
}

// Builds rows in BMP order, bottom row first, with zero padding. The colours vary with the
// position, so shifted, flipped or swapped pixels are noticed. With seed 3, the pixel at x=2, y=1
// is blue 5, green 6 and red 10, since 2^1 is 3. The seed does not affect red, and larger values
// wrap at 256.
StagedPicture MakeTestPicture(int32_t width, int32_t height, int seed) {
    StagedPicture p;
    p.Width = width;
    p.Height = height;
    p.Stride = imaging::Rgb24RowBytes(width);
    p.Rows.assign(p.Stride * height, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.Rows[y * p.Stride + x * 3];
            px[0] = static_cast<uint8_t>(x + seed);      // blue
            px[1] = static_cast<uint8_t>(y * 3 + seed);  // green
            px[2] = static_cast<uint8_t>((x ^ y) + 7);   // red
        }
    return p;
}

// Number 5 gives iTwn005.bmp. Numbers below 1000 keep three digits, so the names sort by number.
std::string StagePicture(const StagedPicture& picture, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "iTwn%03d.bmp", number);
    CreateDirectoryA(StagingFolder().c_str(), nullptr);
    const std::string path = StagingFolder() + name;
    EXPECT_TRUE(imaging::WriteBmpFile(path, picture.Width, picture.Height, picture.Rows.data(), picture.Rows.size()));
    return path;
}

// Writes the bytes as they are, so a test can also stage a file that is not a proper BMP.
std::string StagePictureBytes(const std::vector<uint8_t>& bytes, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "iTwn%03d.bmp", number);
    CreateDirectoryA(StagingFolder().c_str(), nullptr);
    const std::string path = StagingFolder() + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file that cannot be opened gives an empty vector, which Capture relies on to report that no
// picture was taken.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void TwainSession::SetUp() {
    // The source opens the camera its registry names: the default set has it, whatever an
    // earlier test left configured.
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    ClearPictureFolder();
    // Every box but the source's own dialog is answered with OK.
    const std::string dialogCaption = RegistryValue("DSName");
    // The function returns the button to press, or 0 to leave the box open. It runs anew for each
    // box, so a change to cautionAnswer_ takes effect at once. The watcher starts before the host
    // is made, so it is there for boxes that appear while the source opens.
    watcher_ = std::make_unique<DialogWatcher>(GetCurrentProcessId(), [this, dialogCaption](HWND box, const SeenDialog& seen) {
        if (seen.Caption == "Caution") return cautionAnswer_.load();
        // The countdown and the viewer stay until the test ends them.
        if (seen.Caption == "Self Capture" || (seen.Text.empty() && seen.Texts.empty() && seen.Caption.rfind("iTwn", 0) == 0))
            return 0;
        if (extraAnswer_) {
            // A test's own answer goes first; 0 from it means no opinion and falls through to the
            // general rule.
            if (const int answer = extraAnswer_(box, seen)) return answer;
        }
        return seen.Caption == dialogCaption || seen.Caption == " TWAIN for Camera Capture " ? 0 : IDOK;
    });
    host_ = MakeHost();
}

// The host goes first, while the watcher can still answer a box raised by closing. The files are
// cleared last, when the host is gone.
void TwainSession::TearDown() {
    host_.reset();
    watcher_.reset();
    ClearPictureFolder();
}

void TwainSession::OpenSource() {
    ASSERT_TRUE(host_->OpenManager()) << TwainHost::ManagerFile(manager_) << " did not open";
    ASSERT_EQ(host_->OpenSource(kSourceFamily), TWRC_SUCCESS) << "the source did not open";
}

void TwainSession::Enable() {
    ASSERT_EQ(host_->Enable(true), TWRC_SUCCESS);
    ASSERT_NE(SourceDialog(), nullptr);
}

HWND TwainSession::SourceDialog() const {
    for (HWND window : ThreadWindows(GetCurrentThreadId())) {
        // Message boxes share the class #32770, so the owner and the presence of control 1061 tell
        // the dialog apart. Only the calling thread's windows are searched.
        if (WindowClassName(window) == "#32770" && GetWindow(window, GW_OWNER) == host_->Window() &&
            GetDlgItem(window, 1061))
            return window;
    }
    return nullptr;
}

HWND TwainSession::ThumbList() const { return GetDlgItem(SourceDialog(), 1049); }

int TwainSession::ThumbCount() const { return static_cast<int>(SendMessageA(ThumbList(), LVM_GETITEMCOUNT, 0, 0)); }

// The old file is deleted first, so a leftover cannot pass for a new picture. The click is sent,
// not posted, so its handler has returned before the file is read.
std::vector<uint8_t> TwainSession::Capture() {
    const std::string raw = WindowsFolder() + "\\Temp\\qvimg.raw";
    DeleteFileA(raw.c_str());
    SendMessageA(GetDlgItem(SourceDialog(), 1060), BM_CLICK, 0, 0);
    return ReadFileBytes(raw);
}

void TwainSession::SelectThumbs(const std::vector<int>& items) {
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED;
    // Index -1 addresses all items, and the zero state under the mask clears their selection. Only
    // the items listed then end up selected.
    SendMessageA(ThumbList(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    for (int i : items) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageA(ThumbList(), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

// Brings the staged files into the dialog's list by taking one picture, copying the files beside
// it and sending the dialog a command on that picture. With nothing staged it returns before the
// camera is used.
void TwainSession::ListStagedPictures() {
    const auto staged = BmpFilesIn(StagingFolder());
    if (staged.empty()) return;
    const size_t boxesBefore = watcher_->Seen().size();
    // True when the test has already taken each box seen so far. Only then may the listing's boxes
    // be skipped at the end: with 3 seen and 3 taken, a fourth is skipped, but with 2 taken the
    // mark stays at 2, so the third is not lost.
    const bool nothingPending = boxesTaken_ == boxesBefore;
    ASSERT_FALSE(Capture().empty()) << "the camera took no picture";
    ASSERT_EQ(ThumbCount(), 1);
    // Numbers from 5000 up are picture names the dialog of a test never reaches, and they sort
    // like the staged names.
    for (const auto& name : staged) {
        // iTwn001.bmp becomes iTwn5001.bmp, as substr(4) keeps the number and the extension.
        const std::string target = SourcePictureFolder() + "iTwn5" + name.substr(4);
        ASSERT_TRUE(CopyFileA((StagingFolder() + name).c_str(), target.c_str(), FALSE));
    }
    SelectThumbs({0});
    // The watcher answers Yes to the Caution box for this one command. SendMessageA returns only
    // when the command is done, so the former answer can be put back right after it.
    const int answer = cautionAnswer_.exchange(IDYES);
    SendMessageA(SourceDialog(), WM_COMMAND, 40002, 0);
    cautionAnswer_ = answer;
    std::vector<int> all;
    for (int i = 0; i < ThumbCount(); ++i) all.push_back(i);
    SelectThumbs(all);
    // The boxes of this listing (a broken picture's) are not the test's.
    if (nothingPending) boxesTaken_ = watcher_->Seen().size();
}

void TwainSession::TransferReady() {
    Enable();
    ListStagedPictures();
    HWND transfer = GetDlgItem(SourceDialog(), 1061);
    ASSERT_NE(transfer, nullptr);
    // Posted so that the click is handled inside the wait that follows, where the host can receive
    // the notice.
    PostMessageA(transfer, BM_CLICK, 0, 0);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY) << "no MSG_XFERREADY through MSG_PROCESSEVENT";
}

// Returns the boxes that appeared since the last call, leaving out the source's own dialogs. The
// mark moves past those too, so no box is looked at twice.
std::vector<SeenDialog> TwainSession::TakeBoxes() {
    const auto seen = watcher_->Seen();
    std::vector<SeenDialog> boxes;
    for (size_t i = boxesTaken_; i < seen.size(); ++i)
        if (seen[i].Caption != RegistryValue("DSName") && seen[i].Caption != " TWAIN for Camera Capture ")
            boxes.push_back(seen[i]);
    boxesTaken_ = seen.size();
    return boxes;
}

// Takes the other boxes along with the error boxes: one with a different caption fails the test,
// and its text is still returned. An empty result therefore means that no new box appeared at all.
std::vector<std::string> TwainSession::TakeErrorBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : TakeBoxes()) {
        EXPECT_EQ(box.Caption, kErrorCaption) << box.Text;
        texts.push_back(box.Text);
    }
    return texts;
}
