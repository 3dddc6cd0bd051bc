// The source's own dialog, driven as a person would through a host and Wine's source
// manager: live picture, pictures taken into thumbnails, transfers of the chosen ones,
// the self-timer, the viewer, the pop-up menu, the companion and the start errors.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <atomic>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_search.h"
#include "tests/twain/twain_fixture.h"

namespace {

// Both message numbers are posted straight to the source's dialog to ask for a picture without a
// click, so they must stay equal to the numbers that dialog handles.
constexpr UINT kSnapshotMessage = 2024;
constexpr UINT kCompanionCaptureMessage = WM_APP + 1;

std::vector<std::string> PictureFiles() { return NamesInPictureFolder("iTwn*.bmp"); }

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A BMP file with the given header fields and pixel bytes.
std::vector<uint8_t> BmpBytes(int32_t width, int32_t height, uint16_t bits, uint32_t colours, size_t pixelBytes,
                              uint32_t offBits = 0) {
    // An offBits of 0 means the pixels follow the headers and the colour table, so 256 colours
    // give 54 + 1024 = 1078. Any other value goes into the header as it is, even one that points
    // past the end of the file.
    const uint32_t off = offBits ? offBits : 54 + colours * 4;
    // The length comes from pixelBytes alone and is never worked out from width and height, so a
    // caller can build a file whose header promises far more pixels than it holds.
    std::vector<uint8_t> b(54 + colours * 4 + pixelBytes, 0x5A);
    // The fields are copied in with memcpy because several 32-bit ones start at offsets such as 2,
    // 6 and 10, which are not multiples of 4.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    b[0] = 'B';
    b[1] = 'M';
    // The size field holds the true length of this buffer, however false the dimensions are. A
    // caller that shortens the result afterwards leaves the old length in it.
    put32(2, static_cast<uint32_t>(b.size()));
    put32(6, 0);
    put32(10, off);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, bits);
    put32(30, 0);
    put32(34, 0);
    put32(38, 0);
    put32(42, 0);
    put32(46, colours);
    put32(50, 0);
    return b;
}

std::vector<uint8_t> Bmp24(int32_t width, int32_t height) {
    // Each BMP row is padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and gets (30 +
    // 3) / 4 * 4 = 32, while a width of 4 needs 12 and stays at 12.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    return BmpBytes(width, height, 24, 0, stride * static_cast<size_t>(height));
}

// The visible dialog among these windows with that caption, owned by owner (any owner for null).
HWND OwnedDialog(const std::vector<HWND>& windows, const std::string& caption, HWND owner) {
    for (HWND window : windows) {
        // "#32770" is the system's window class for dialog boxes, so message boxes match as well
        // as the source's own dialogs. The caption must be equal in full, and the first match in
        // the order of the list is returned.
        if (WindowClassName(window) == "#32770" && IsWindowVisible(window) && WindowText(window) == caption &&
            (!owner || GetWindow(window, GW_OWNER) == owner))
            return window;
    }
    return nullptr;
}

// Watches the countdown from a thread of its own, since the test's thread runs its modal
// loop: where it opened, every text it showed, and a Cancel after a while if asked.
class CountdownObserver {
public:
    // With cancelAfterMs 0 the countdown is never cancelled. onSeen is called on the watching
    // thread, once for each countdown window found, so it must not rely on running in the test's
    // thread.
    explicit CountdownObserver(DWORD cancelAfterMs = 0, std::function<void()> onSeen = nullptr)
        : cancelAfter_(cancelAfterMs), onSeen_(std::move(onSeen)), thread_([this] { Run(); }) {}
    // The thread works on this object's members, so it is stopped and joined before they go. The
    // wait is short, as Run looks at stop_ again after each sleep of 30 ms.
    ~CountdownObserver() {
        stop_ = true;
        thread_.join();
    }
    bool Seen() const { return seen_; }
    RECT Rect() const { return rect_; }
    // Returns a copy made under the lock, because Run may be adding a text at the same moment.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    // Read without a message, so that the test's thread never has to answer this one.
    static std::string QuietText(HWND window) {
        wchar_t text[128] = {};
        // GetWindowText would send WM_GETTEXT to a window of this process and wait until its
        // thread answers. This call reads the stored text directly, so the watcher cannot hang or
        // disturb the modal loop it observes.
        InternalGetWindowText(window, text, 128);
        char narrow[128] = {};
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
        return narrow;
    }
    static HWND Find() {
        for (HWND window : TopLevelWindows()) {
            // The source's windows belong to the test's own process, so the same caption in
            // another program is passed over.
            if (WindowProcessId(window) == GetCurrentProcessId() && WindowClassName(window) == "#32770" &&
                IsWindowVisible(window) && QuietText(window) == "Self Capture")
                return window;
        }
        return nullptr;
    }
    void Run() {
        DWORD seenAt = 0;
        HWND last = nullptr;
        bool cancelled = false;
        while (!stop_) {
            HWND countdown = Find();
            if (countdown) {
                // A handle other than the last one is taken as a new countdown: the clock for the
                // Cancel starts again and the Cancel may be posted once more. A countdown that
                // stays open keeps its first time.
                if (countdown != last) {
                    last = countdown;
                    seenAt = GetTickCount();
                    cancelled = false;
                    // The rectangle is written only for the first countdown and before seen_ is
                    // set. A test that has found Seen() true can therefore read Rect() without the
                    // lock.
                    if (!seen_) GetWindowRect(countdown, &rect_);
                    seen_ = true;
                    if (onSeen_) onSeen_();
                }
                const std::string text = QuietText(GetDlgItem(countdown, 1063));
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // The text is read about every 30 ms but changes far less often, so equal
                    // neighbours are dropped. What remains is one entry for each text shown, in
                    // the order it appeared.
                    if (texts_.empty() || texts_.back() != text) texts_.push_back(text);
                }
                // The unsigned subtraction stays right when GetTickCount wraps round to 0. With
                // cancelAfter_ 1500 the click goes out at the first look later than 1500 ms after
                // the window was found.
                if (cancelAfter_ && !cancelled && GetTickCount() - seenAt > cancelAfter_) {
                    // Posted and not sent, so that the watcher does not wait for the modal loop it
                    // is about to end.
                    PostMessageA(GetDlgItem(countdown, 1047), BM_CLICK, 0, 0);
                    cancelled = true;
                }
            }
            Sleep(30);
        }
    }

    DWORD cancelAfter_;
    std::function<void()> onSeen_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    RECT rect_ = {};
    std::mutex mutex_;
    std::vector<std::string> texts_;
    // Members are initialised in the order of their declaration, so the thread comes last: Run
    // starts at once and uses the flags, the mutex and the texts declared above. Moving it up
    // would let it touch members that do not exist yet.
    std::thread thread_;
};

class SourceDialogTest : public TwainSession {
protected:
    void SetUp() override {
        // Some tests put other cameras in place and may end early on a failed assertion, so the
        // default ones are set again before each test and before any source is opened.
        ASSERT_TRUE(UseDefaultSimulatedDevices());
        TwainSession::SetUp();
    }
    void TearDown() override {
        // Switching the self-timer off needs the open dialog, so this comes before the base
        // class's part. A test that closes the source itself has to switch the timer off before it
        // does.
        if (host_ && host_->SourceOpen() && SourceDialog()) {
            // The self-timer lives as long as the module: leave it off for the next test.
            if (selfTimer_) SendMessageA(SourceDialog(), WM_COMMAND, 1062, 0);
        }
        TwainSession::TearDown();
    }

    void Open() {
        OpenSource();
        Enable();
    }

    // A window of this thread with that caption, owned by owner (any owner for null).
    HWND WaitForDialog(const std::string& caption, HWND owner, DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        do {
            // The dialog is created and served by this same thread, so it can appear only while
            // Pump handles messages; sleeping here would wait in vain. The search comes before the
            // time check, so even a timeout of 0 looks once.
            if (HWND found = OwnedDialog(ThreadWindows(GetCurrentThreadId()), caption, owner)) return found;
            host_->Pump(20);
        } while (GetTickCount() - start < timeoutMs);
        return nullptr;
    }

    // Waits for exactly this count. A list that already holds more than count ends in the timeout
    // too, so one picture too many also fails the test.
    bool WaitForThumbs(int count, DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        while (ThumbCount() != count) {
            if (GetTickCount() - start > timeoutMs) return false;
            host_->Pump(20);
        }
        return true;
    }

    // Puts files into the picture folder and has the dialog list them: a capture, then
    // deleting that picture rescans the folder. The boxes of the rebuild are returned.
    std::vector<SeenDialog> RescanWith(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
        // Boxes recorded earlier are dropped first, so that the returned ones come from this
        // capture and rebuild alone.
        TakeBoxes();
        EXPECT_FALSE(Capture().empty());
        // Counted after the capture, so before - 1 is the index of the picture just taken: with 4
        // thumbnails it is item 3. Deleting that one removes only what this helper added.
        const int before = ThumbCount();
        for (const auto& f : files) WriteBytes(SourcePictureFolder() + f.first, f.second);
        SelectThumbs({before - 1});
        // The answer has to be in place before the command is sent, because SendMessage returns
        // only after the delete question was shown and answered.
        cautionAnswer_ = IDYES;
        SendMessageA(SourceDialog(), WM_COMMAND, 40002, 0);
        host_->Pump(100);
        return TakeBoxes();
    }

    // The dialog with that one picture, and its viewer opened by the pop-up menu's Open.
    HWND OpenViewerOf(const StagedPicture& picture) {
        // Slot 0 becomes the file iTwn5000.bmp, the name from which the expected caption is made
        // below.
        StagePicture(picture, 0);
        Open();
        ListStagedPictures();
        EXPECT_EQ(ThumbCount(), 1);
        SelectThumbs({0});
        SendMessageA(SourceDialog(), WM_COMMAND, 40001, 0);
        char title[MAX_PATH] = {};
        // GetFileTitle gives the name as the system displays it, with or without the extension
        // according to the user's setting. Asking it here keeps the expected caption right under
        // either setting.
        GetFileTitleA((SourcePictureFolder() + "iTwn5000.bmp").c_str(), title, sizeof title);
        HWND viewer = WaitForDialog(title, SourceDialog(), 3000);
        // A missing viewer is reported here but does not stop the test, as the function returns a
        // value; callers check for null before they use the window.
        EXPECT_NE(viewer, nullptr) << "no viewer";
        return viewer;
    }

    void ToggleSelfTimer() {
        SendMessageA(SourceDialog(), WM_COMMAND, 1062, 0);
        // The flag is flipped together with the control and is never read back from the dialog. A
        // test that sends command 1062 by itself would leave the two out of step and mislead
        // TearDown.
        selfTimer_ = !selfTimer_;
    }

    // True while this test has the self-timer switched on, so that TearDown knows whether it must
    // send the command once more.
    bool selfTimer_ = false;
};

// The pixels of a native transfer's DIB against the raw still the camera wrote.
void ExpectNativeTransferEquals(TwainSession* session, TW_UINT16 rc, TW_HANDLE handle, const std::vector<uint8_t>& raw) {
    ASSERT_EQ(rc, TWRC_XFERDONE);
    ASSERT_GT(raw.size(), 24u);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(handle));
    ASSERT_NE(dib, nullptr);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    int32_t width = 0;
    int32_t height = 0;
    // The raw still has a header of 24 bytes, with the width at 16 and the height at 20, and the
    // pixels follow it directly.
    std::memcpy(&width, &raw[16], 4);
    std::memcpy(&height, &raw[20], 4);
    EXPECT_EQ(header->biWidth, width);
    EXPECT_EQ(header->biHeight, height);
    EXPECT_EQ(header->biBitCount, 24);
    // The DIB is a 40-byte header and the pixels with no colour table between, so only the header
    // sizes differ. A 640x480 still of 24 + 921600 bytes must arrive as 921640 bytes.
    ASSERT_EQ(GlobalSize(handle), 40 + raw.size() - 24);
    EXPECT_EQ(0, std::memcmp(dib + 40, raw.data() + 24, raw.size() - 24)) << "pixels differ from the camera's still";
    GlobalUnlock(handle);
    // In a native transfer the application owns the memory it was handed, so the test frees it
    // after unlocking.
    GlobalFree(handle);
    (void)session;
}

TEST_F(SourceDialogTest, TakesThreePicturesAndTransfersTheTwoChosenThenCloses) {
    Open();
    HWND dialog = SourceDialog();
    EXPECT_EQ(WindowText(dialog), RegistryValue("DSName"));
    host_->Pump(1500);
    RECT preview;
    GetWindowRect(GetDlgItem(dialog, 1046), &preview);
    EXPECT_EQ(preview.bottom - preview.top, 242);
    EXPECT_FALSE(SaveScreenshot(dialog, "twain-source-dialog").empty());
    // The live test picture has many colours; an empty preview area has one or two.
    std::set<uint32_t> colours;
    // Four pixels are taken off each side so that the border of the preview does not add colours
    // to the count.
    InflateRect(&preview, -4, -4);
    for (uint32_t pixel : CaptureScreenRect(preview)) colours.insert(pixel);
    EXPECT_GT(colours.size(), 8u) << "no live picture in the preview area";

    std::vector<std::vector<uint8_t>> raws;
    // The raw stills are kept in the order taken, so raws[i] belongs to thumbnail i. The
    // comparison after the transfer depends on this.
    for (int i = 0; i < 3; ++i) raws.push_back(Capture());
    ASSERT_EQ(ThumbCount(), 3);
    EXPECT_EQ(PictureFiles().size(), 3u);
    EXPECT_TRUE(TakeBoxes().empty());
    host_->Pump(300);
    // The manual shows the dialog with its pictures.
    EXPECT_FALSE(SaveScreenshot(dialog, "twain-source-dialog-pictures").empty());

    SelectThumbs({0, 2});
    PostMessageA(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY);
    // The chosen pictures come in the order of the list, and the unchosen picture 1 must not be
    // among them: its pixels would differ from raws[2].
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        TW_HANDLE handle = nullptr;
        const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
        ExpectNativeTransferEquals(this, rc, handle, raws[i]);
        TW_PENDINGXFERS pending = {};
        // Ending a transfer reports how many are left. With two chosen, the count is not 0 after
        // the first and is 0 after the second, which is how a host knows when to stop.
        ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count != 0, i == 0);
    }

    PostMessageA(GetDlgItem(dialog, 1047), BM_CLICK, 0, 0);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_CLOSEDSREQ);
    // The folder and the list are already empty when the close request arrives, before the host
    // has disabled or closed the source.
    EXPECT_TRUE(PictureFiles().empty()) << "the pictures stay after Close";
    EXPECT_EQ(ThumbCount(), 0);
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
}


// The dialog as a person sees it: inside the work area, the live picture filling its
// frame. Window rectangles and the screen are read alike from this process or another.
void ExpectLayoutFitsTheScreen(HWND dialog, const std::string& screenshot) {
    EXPECT_FALSE(SaveScreenshot(dialog, screenshot).empty());
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT d;
    GetWindowRect(dialog, &d);
    EXPECT_TRUE(d.left >= work.left && d.top >= work.top && d.right <= work.right && d.bottom <= work.bottom)
        << "dialog " << d.left << "," << d.top << "-" << d.right << "," << d.bottom << " work area " << work.right
        << "x" << work.bottom;
    RECT frame;
    RECT preview;
    GetWindowRect(GetDlgItem(dialog, 1053), &frame);
    GetWindowRect(GetDlgItem(dialog, 1046), &preview);
    EXPECT_GE(preview.top, frame.top);
    EXPECT_LE(preview.bottom, frame.bottom);
    // Whole-number form of "at least 85 percent": a frame 280 pixels high asks for 28000 >= 23800
    // from a preview that fills it, and a preview below 238 pixels fails.
    EXPECT_GE((preview.bottom - preview.top) * 100, (frame.bottom - frame.top) * 85)
        << "the live picture's area is small in its frame";
    // Near the frame's lower right corner the live picture shows, not the dialog's face.
    const LONG x = frame.left + (frame.right - frame.left) * 85 / 100;
    const LONG y = frame.top + (frame.bottom - frame.top) * 85 / 100;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its lowest byte while the captured pixels have it in the highest, so
    // the bytes are put in reverse order. RGB(212, 208, 200) is 0xC8D0D4 as a COLORREF and
    // 0xD4D0C8 here.
    const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    const RECT corner = {x - 4, y - 4, x + 4, y + 4};
    const auto pixels = CaptureScreenRect(corner);
    // The square is 8 by 8 pixels, so fewer than 32 of its 64 may have the dialog's face colour. A
    // live picture that happens to contain a few such pixels still passes.
    EXPECT_LT(std::count(pixels.begin(), pixels.end(), faceRgb), static_cast<long>(pixels.size() / 2))
        << "no live picture at " << x << "," << y;
}

TEST_F(SourceDialogTest, LayoutFitsTheScreen) {
    Open();
    host_->Pump(1500);
    ExpectLayoutFitsTheScreen(SourceDialog(), "twain-source-dialog-96dpi");
}

// At 144 dots per inch (read by every program when it starts) the template grows with its
// font, and so must what the code places in pixels: the host, twain-acquire, starts with it.
TEST(SourceDialogHighDpi, LayoutFitsTheScreenAt144Dpi) {
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    // This test has no fixture to prepare the folder, so it empties it at the start and again at
    // the end.
    ClearPictureFolder();
    const char* key = "Control Panel\\Desktop";
    DWORD old = 0;
    DWORD size = sizeof old;
    // Whether the value existed is remembered apart from its content, because putting things back
    // means writing the old number in one case and deleting the value in the other.
    const bool had = RegGetValueA(HKEY_CURRENT_USER, key, "LogPixels", RRF_RT_REG_DWORD, nullptr, &old, &size) ==
                     ERROR_SUCCESS;
    // A failed ASSERT returns from the test at once, so the registry is put back by a destructor
    // and not by a last statement. Otherwise programs started later would run at 144 dpi.
    struct Restore {
        const char* Key;
        bool Had;
        DWORD Old;
        ~Restore() {
            HKEY k = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
            if (Had) {
                RegSetValueExA(k, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Old), sizeof Old);
            } else {
                RegDeleteValueA(k, "LogPixels");
            }
            RegCloseKey(k);
        }
    } restore{key, had, old};
    const DWORD dpi = 144;
    // Written before the host starts, and only programs started from now on see it. The test's own
    // process keeps the resolution it began with.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key, "LogPixels", REG_DWORD, &dpi, sizeof dpi), ERROR_SUCCESS);
    ProgramRunner tool;
    ASSERT_TRUE(tool.Start("twain-acquire.exe", "--mech native --timeout 30 --out \"" +
                                                    ArtifactPath("twain-acquire-144dpi") + "\""));
    HWND dialog = tool.WaitForWindow(RegistryValue("DSName"), 20000);
    ASSERT_NE(dialog, nullptr);
    RECT thumbs;
    GetWindowRect(GetDlgItem(dialog, 1051), &thumbs);
    // An unscaled height of 66 * 2 = 132 grows to 198 at 144 dpi, and a tenth is allowed for
    // rounding, which leaves 178. A host that started at 96 dpi stays near 132 and fails here,
    // before the layout is judged.
    EXPECT_GT(thumbs.bottom - thumbs.top, 66 * 2 * 144 / 96 * 9 / 10) << "the host did not start at 144 dpi";
    // The dialog belongs to another process that runs its own message loop, so a plain sleep is
    // enough here and nothing has to be pumped.
    Sleep(1500);
    ExpectLayoutFitsTheScreen(dialog, "twain-source-dialog-144dpi");
    PostMessageA(GetDlgItem(dialog, 1047), BM_CLICK, 0, 0);
    DWORD exitCode = 99;
    EXPECT_TRUE(tool.WaitForExit(20000, &exitCode));
    ClearPictureFolder();
}

// Inside each group box, wherever no other control lies, the dialog's background shows:
// nothing is left unpainted (black) by the dialog that clips its children.
TEST_F(SourceDialogTest, GroupBoxesShowTheDialogBackgroundInside) {
    Open();
    HWND dialog = SourceDialog();
    host_->Pump(1500);
    // Uncovered again, as when another window moved away.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    host_->Pump(500);
    EXPECT_FALSE(SaveScreenshot(dialog, "twain-source-dialog-frames").empty());
    const std::vector<HWND> children = ChildWindows(dialog);
    const int groups[] = {1053, 1051, 1065, 1066};
    // The areas taken by the other visible controls, each grown by 2 pixels so that their edges
    // are left out. The four frames themselves are not in the list, since their inside is what is
    // examined.
    std::vector<RECT> others;
    for (HWND child : children) {
        const int id = GetDlgCtrlID(child);
        if (!IsWindowVisible(child) || std::count(std::begin(groups), std::end(groups), id)) continue;
        RECT r;
        GetWindowRect(child, &r);
        InflateRect(&r, 2, 2);
        others.push_back(r);
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const uint32_t expected = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    for (int id : groups) {
        SCOPED_TRACE(id);
        RECT inner;
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, id), &inner));
        inner.left += 6;
        inner.right -= 6;
        inner.top += 14;  // the frame's caption
        inner.bottom -= 6;
        const std::vector<uint32_t> pixels = CaptureScreenRect(inner);
        const int width = inner.right - inner.left;
        int checked = 0;
        int wrong = 0;
        POINT firstWrong = {};
        uint32_t firstColour = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The captured pixels run row by row from the top left. In a frame 200 pixels wide,
            // index 403 is 403 % 200 = 3 to the right and 403 / 200 = 2 down.
            const POINT at = {inner.left + static_cast<LONG>(i % width), inner.top + static_cast<LONG>(i / width)};
            if (std::any_of(others.begin(), others.end(), [&](const RECT& r) { return PtInRect(&r, at); })) continue;
            ++checked;
            // The count goes up only for a pixel of the wrong colour, and because the old count is
            // compared, place and colour are kept for the first such pixel alone.
            if (pixels[i] != expected && wrong++ == 0) {
                firstWrong = at;
                firstColour = pixels[i];
            }
        }
        // Without free pixels the colour check below would pass with nothing examined, so a
        // minimum is asked for first.
        EXPECT_GT(checked, 20) << "no free area inside the frame";
        EXPECT_EQ(wrong, 0) << "of " << checked << " pixels; first at " << firstWrong.x << "," << firstWrong.y
                            << " colour " << std::hex << firstColour;
    }
}

TEST_F(SourceDialogTest, SelfTimerCountsTenSecondsDownAndCancelTakesNothing) {
    Open();
    HWND dialog = SourceDialog();
    ToggleSelfTimer();
    {
        // A snapshot while counting down is ignored.
        CountdownObserver observer(0, [dialog] { PostMessageA(dialog, kSnapshotMessage, 0, 0); });
        const DWORD start = GetTickCount();
        PostMessageA(GetDlgItem(dialog, 1060), BM_CLICK, 0, 0);
        // The limit lies above the ten seconds of the countdown. While waiting, the messages of
        // this thread are pumped, which is also what lets the countdown run.
        ASSERT_TRUE(WaitForThumbs(1, 14000)) << "no picture after the countdown";
        const DWORD elapsed = GetTickCount() - start;
        // The lower bound shows that the whole countdown was waited for, and the upper one that
        // nothing much was added. Half a second early is allowed for the coarse ticks of timer and
        // clock.
        EXPECT_GE(elapsed, 9500u);
        EXPECT_LE(elapsed, 13000u);
        ASSERT_TRUE(observer.Seen());
        RECT d;
        GetWindowRect(dialog, &d);
        EXPECT_EQ(observer.Rect().left, d.left + 20);
        EXPECT_EQ(observer.Rect().top, d.top + 20);
        const std::vector<std::string> expected = {
            "Capture in 10 seconds.", "Capture in 9 seconds.", "Capture in 8 seconds.", "Capture in 7 seconds.",
            "Capture in 6 seconds.",  "Capture in 5 seconds.", "Capture in 4 seconds.", "Capture in 3 seconds.",
            "Capture in 2 seconds.",  "Capture in 1 second."};
        // The lists must be equal in full, so a number left out, shown twice with another between,
        // or a text after "1 second" fails as well.
        EXPECT_EQ(observer.Texts(), expected);
        // A snapshot that had only been put off would produce its picture now, so the count is
        // read after another second.
        host_->Pump(1000);
        EXPECT_EQ(ThumbCount(), 1) << "the snapshot during the countdown took a picture";
    }
    {
        // A fresh observer starts with an empty list, so its first text belongs to the second
        // countdown. The Cancel goes out after about 1500 ms, well inside the 3000 ms pumped
        // below.
        CountdownObserver observer(1500);
        PostMessageA(GetDlgItem(dialog, 1060), BM_CLICK, 0, 0);
        host_->Pump(3000);
        ASSERT_TRUE(observer.Seen());
        EXPECT_EQ(observer.Texts().front(), "Capture in 10 seconds.") << "a new countdown starts from 10";
    }
    EXPECT_EQ(ThumbCount(), 1);
    EXPECT_EQ(PictureFiles().size(), 1u);
}

TEST_F(SourceDialogTest, ViewerShowsAPictureWithFivePixelsAroundIt) {
    HWND viewer = OpenViewerOf(MakeTestPicture(640, 480, 3));
    ASSERT_NE(viewer, nullptr);
    RECT client;
    GetClientRect(viewer, &client);
    EXPECT_EQ(client.right, 650);
    EXPECT_EQ(client.bottom, 490);
    host_->Pump(300);
    RECT screen = client;
    // A RECT is laid out as two points, so passing 2 turns both corners of the client area into
    // screen coordinates in one call.
    MapWindowPoints(viewer, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    // The picture's top-left pixel (last stored row, x 0) at (5, 5).
    const StagedPicture p = MakeTestPicture(640, 480, 3);
    const uint8_t* px = &p.Rows[479 * p.Stride];
    // The stored bytes of a pixel are blue, green, red, so they are handed to RGB in reverse.
    EXPECT_EQ(ScreenPixel(screen.left + 5, screen.top + 5), RGB(px[2], px[1], px[0]));
    SaveScreenshot(viewer, "twain-source-viewer");
    // A second Open while it is open does nothing.
    SendMessageA(SourceDialog(), WM_COMMAND, 40001, 0);
    host_->Pump(200);
    PostMessageA(viewer, WM_CLOSE, 0, 0);
    host_->Pump(300);
    EXPECT_FALSE(IsWindow(viewer));
}

// A picture larger than the screen: the viewer stays inside the work area with its close
// box, the picture scaled down in its proportions, and Esc closes it.
TEST_F(SourceDialogTest, ViewerOfAPictureLargerThanTheScreenFitsAndEscClosesIt) {
    // Four flat quarters, so that the scaled picture is told apart without its pixels.
    StagedPicture big;
    big.Width = 1600;
    big.Height = 1200;
    big.Stride = 1600 * 3;
    big.Rows.resize(big.Stride * big.Height);
    const COLORREF quarters[2][2] = {{RGB(200, 30, 30), RGB(30, 200, 30)}, {RGB(30, 30, 200), RGB(220, 220, 40)}};
    for (int32_t y = 0; y < big.Height; ++y)
        for (int32_t x = 0; x < big.Width; ++x) {
            const COLORREF c = quarters[y < big.Height / 2 ? 0 : 1][x < big.Width / 2 ? 0 : 1];  // top row first
            // Rows are stored from the bottom up: y 0, the top row, goes to stored row 1199, and y
            // 1199 to stored row 0.
            uint8_t* px = &big.Rows[(big.Height - 1 - y) * big.Stride + x * 3];
            px[0] = GetBValue(c);
            px[1] = GetGValue(c);
            px[2] = GetRValue(c);
        }
    HWND viewer = OpenViewerOf(big);
    ASSERT_NE(viewer, nullptr);
    host_->Pump(300);
    EXPECT_FALSE(SaveScreenshot(viewer, "twain-source-viewer-large").empty());
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer;
    GetWindowRect(viewer, &outer);
    EXPECT_TRUE(outer.left >= work.left && outer.top >= work.top && outer.right <= work.right &&
                outer.bottom <= work.bottom)
        << outer.left << "," << outer.top << "-" << outer.right << "," << outer.bottom;
    RECT client;
    GetClientRect(viewer, &client);
    // The client area holds the picture and five pixels on each side, so ten are taken off in each
    // direction to get the size at which the picture is drawn.
    const LONG shownWidth = client.right - 10;
    const LONG shownHeight = client.bottom - 10;
    ASSERT_GT(shownWidth, 100);
    // A 4:3 picture has width * 3 equal to height * 4, and the slack of 4 covers rounding to whole
    // pixels: 801x600 is off by 3 and passes, 802x600 is off by 6 and fails.
    EXPECT_LE(std::abs(shownWidth * 3 - shownHeight * 4), 4) << shownWidth << "x" << shownHeight << ", not 4:3";
    POINT origin = {5, 5};
    ClientToScreen(viewer, &origin);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            // The middle of each quarter lies at one and three fourths of the shown size, so a
            // width of 800 is sampled at 200 and 600. These points are far from the seams, where
            // scaling may mix two colours.
            const LONG x = origin.x + shownWidth * (1 + 2 * column) / 4;
            const LONG y = origin.y + shownHeight * (1 + 2 * row) / 4;
            EXPECT_EQ(ScreenPixel(x, y), quarters[row][column]);
        }
    // The lower right corner of the picture is drawn inside the client area.
    EXPECT_EQ(ScreenPixel(origin.x + shownWidth - 3, origin.y + shownHeight - 3), quarters[1][1]);

    // The keys below are posted directly to the viewer and would reach it without the focus, so
    // the focus is checked on its own; a person's Esc arrives only where the focus is.
    ASSERT_EQ(GetFocus(), viewer) << "the keyboard does not reach the viewer";
    PostMessageA(viewer, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(viewer, WM_KEYUP, VK_ESCAPE, 0);
    host_->Pump(300);
    EXPECT_FALSE(IsWindow(viewer)) << "Esc did not close the viewer";
}

// The middle of a thumbnail, in the list view's client coordinates.
POINT ThumbCentre(HWND list, int item) {
    RECT r = {};
    // LVM_GETITEMRECT reads from the left field which part of the item is wanted, so it must be
    // set before the call. The call then overwrites it with the result.
    r.left = LVIR_ICON;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A mouse button pressed and released on a thumbnail, as the mouse would post it.
void ClickThumb(HWND list, int item, UINT down, UINT up, WPARAM button) {
    const POINT at = ThumbCentre(list, item);
    POINT screen = at;
    ClientToScreen(list, &screen);
    // Posted mouse messages do not move the cursor. It is moved as well, so that code which asks
    // for the cursor's position finds the same spot as the one in the message.
    SetCursorPos(screen.x, screen.y);
    PostMessageA(list, down, button, MAKELPARAM(at.x, at.y));
    PostMessageA(list, up, 0, MAKELPARAM(at.x, at.y));
}

HWND FindPopupMenu() {
    for (HWND window : TopLevelWindows()) {
        // "#32768" is the system's window class for menus; a pop-up menu has no caption to look
        // for.
        if (WindowProcessId(window) == GetCurrentProcessId() && WindowClassName(window) == "#32768" &&
            IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// Answers the pop-up menu from a thread of its own (the test's thread runs the menu's loop):
// types the mnemonic of an entry as soon as the menu shows.
class PopupMenuAnswer {
public:
    explicit PopupMenuAnswer(char mnemonic)
        : thread_([this, mnemonic] {
              // Looks up to 250 times with 20 ms between, about five seconds in all, and stops
              // after the first menu found. The object must exist before the click, as the test's
              // thread is busy with the menu from then on.
              for (int i = 0; i < 250 && !seen_; ++i) {
                  HWND menu = FindPopupMenu();
                  if (menu) {
                      seen_ = true;
                      Sleep(100);
                      PostMessageA(menu, WM_CHAR, static_cast<WPARAM>(mnemonic), 0);
                  } else {
                      Sleep(20);
                  }
              }
          }) {}
    ~PopupMenuAnswer() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the thread to end before answering, so the result is final. Without a menu this
    // takes until the search gives up; the destructor then finds nothing left to join.
    bool Seen() {
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    // Declared before the thread for the reason of initialisation order: the thread reads it as
    // soon as it starts.
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

// The thumbnails answer the mouse and the keyboard as a person uses them: a right click on
// a picture opens the pop-up menu for it, a double click opens the viewer of that picture
// without an owner, and the Delete key asks before deleting the selected picture.
TEST_F(SourceDialogTest, ThumbnailsAnswerRightClickDoubleClickAndDeleteKey) {
    // The two pictures differ in size so that the property text and the viewer's client area tell
    // which of them was opened.
    StagePicture(MakeTestPicture(64, 48, 1), 0);
    StagePicture(MakeTestPicture(96, 32, 2), 1);
    Open();
    ListStagedPictures();
    ASSERT_EQ(ThumbCount(), 2);
    HWND dialog = SourceDialog();
    HWND list = ThumbList();
    // With nothing selected, the right click itself has to choose the picture that the menu acts
    // on.
    SelectThumbs({});
    TakeBoxes();

    {
        SCOPED_TRACE("right click, then Property from the menu");
        PopupMenuAnswer answer('p');
        ClickThumb(list, 1, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
        host_->Pump(1500);
        EXPECT_TRUE(answer.Seen()) << "no pop-up menu";
        host_->Pump(300);
        const auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Caption, "Property");
        EXPECT_NE(boxes[0].Text.find("96x32"), std::string::npos) << boxes[0].Text;
    }
    {
        SCOPED_TRACE("double click");
        // A real double click arrives as down, up, double-click, up, so a full single click comes
        // before the WM_LBUTTONDBLCLK message.
        ClickThumb(list, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
        ClickThumb(list, 0, WM_LBUTTONDBLCLK, WM_LBUTTONUP, MK_LBUTTON);
        char title[MAX_PATH] = {};
        GetFileTitleA((SourcePictureFolder() + "iTwn5000.bmp").c_str(), title, sizeof title);
        HWND viewer = WaitForDialog(title, nullptr, 3000);
        ASSERT_NE(viewer, nullptr) << "no viewer of the first picture";
        EXPECT_EQ(GetWindow(viewer, GW_OWNER), nullptr) << "opened without an owner";
        RECT client;
        GetClientRect(viewer, &client);
        // The first picture is 64x48 and gives 74 by 58 with its margin; the second, 96x32, would
        // give 106 by 42.
        EXPECT_EQ(client.right, 64 + 10);
        EXPECT_EQ(client.bottom, 48 + 10);
        PostMessageA(viewer, WM_CLOSE, 0, 0);
        host_->Pump(300);
        // The posted WM_CLOSE has been handled during the pump, so the viewer must be gone before
        // the next part gives the focus back to the list.
        EXPECT_FALSE(IsWindow(viewer));
        // The watcher records the viewer too when it looks while it is open; no box was shown.
        for (const auto& box : TakeBoxes()) EXPECT_EQ(box.Caption, title) << box.Text;
    }
    {
        SCOPED_TRACE("Delete key");
        SelectThumbs({1});
        SetFocus(list);
        cautionAnswer_ = IDYES;
        PostMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
        host_->Pump(800);
        const auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Caption, "Caution");
        EXPECT_EQ(ThumbCount(), 1);
        const auto left = PictureFiles();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], "iTwn5000.bmp") << "the selected picture is the one deleted";
    }
    (void)dialog;
}

// Pictures are numbered by the loaded module: "iTwn" and at least three digits, one more
// for every picture, going on in a new dialog of the same module (disabled and enabled
// again) although that dialog empties the folder when it starts.
TEST_F(SourceDialogTest, PictureNamesCarryTheNextNumberWithThreeDigits) {
    Open();
    std::vector<int> numbers;
    auto takeAndRead = [&] {
        const auto before = PictureFiles();
        ASSERT_FALSE(Capture().empty());
        for (const auto& name : PictureFiles()) {
            // The new picture is found as the name that was not there before the capture, so the
            // test needs no knowledge of the number at which the module stands.
            if (std::count(before.begin(), before.end(), name)) continue;
            ASSERT_EQ(name.size(), 11u) << name;  // iTwnNNN.bmp below 1000
            ASSERT_EQ(name.substr(0, 4), "iTwn");
            ASSERT_EQ(name.substr(7), ".bmp");
            ASSERT_TRUE(std::all_of(name.begin() + 4, name.begin() + 7, [](char c) { return c >= '0' && c <= '9'; }))
                << name;
            numbers.push_back(std::stoi(name.substr(4, 3)));
        }
    };
    takeAndRead();
    takeAndRead();
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
    Enable();
    EXPECT_TRUE(PictureFiles().empty()) << "a new dialog empties the folder";
    takeAndRead();
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(numbers[2], numbers[1] + 1) << "the numbering goes on in the new dialog";
}

struct CameraListCase {
    const char* Name;
    int Cameras;
};

class SourceDialogCameraList : public SourceDialogTest, public ::testing::WithParamInterface<CameraListCase> {};

// With one camera the camera list and its frame are disabled; with two they offer
// "Camera 1" and "Camera 2" without a choice, and choosing one restarts the live picture.
TEST_P(SourceDialogCameraList, OffersOneEntryPerMatchingCamera) {
    std::vector<SimDevice> devices;
    for (int i = 0; i < GetParam().Cameras; ++i) devices.push_back(SimCamera());
    // Replaces the default cameras from SetUp and has to come before Open, so that the dialog
    // finds this set when it starts.
    ASSERT_TRUE(UseSimulatedDevices(devices));
    Open();
    HWND dialog = SourceDialog();
    HWND cameras = GetDlgItem(dialog, 1064);
    const bool offered = GetParam().Cameras >= 2;
    EXPECT_EQ(IsWindowEnabled(cameras) != FALSE, offered);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 1066)) != FALSE, offered);
    const int count = static_cast<int>(SendMessageA(cameras, CB_GETCOUNT, 0, 0));
    // A single camera is not listed at all: the count is 0 for one camera and 2 for two.
    ASSERT_EQ(count, offered ? GetParam().Cameras : 0);
    for (int i = 0; i < count; ++i) {
        char text[32] = {};
        SendMessageA(cameras, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::string(text), "Camera " + std::to_string(i + 1));
    }
    EXPECT_EQ(SendMessageA(cameras, CB_GETCURSEL, 0, 0), CB_ERR) << "no entry chosen at start";
    if (offered) {
        // The choice as the drop-down list reports it to the dialog.
        SendMessageA(cameras, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL changes the selection without telling the parent, as only a user's choice
        // raises CBN_SELCHANGE. The notification is therefore sent by hand, with the list's id in
        // the low word and the code in the high one.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1064, CBN_SELCHANGE), reinterpret_cast<LPARAM>(cameras));
    }
    host_->Pump(1500);
    RECT preview;
    GetWindowRect(GetDlgItem(dialog, 1046), &preview);
    InflateRect(&preview, -4, -4);
    std::set<uint32_t> colours;
    for (uint32_t pixel : CaptureScreenRect(preview)) colours.insert(pixel);
    EXPECT_GT(colours.size(), 8u) << "no live picture after the choice";
    EXPECT_FALSE(Capture().empty()) << "the chosen camera takes no picture";
    EXPECT_EQ(ThumbCount(), 1);
    ASSERT_TRUE(UseDefaultSimulatedDevices());
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceDialogCameraList,
                         ::testing::Values(CameraListCase{"OneCamera", 1}, CameraListCase{"TwoCameras", 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

// One way for the start to fail: the flags go to the simulated camera, the device name to the
// registry, and the text is what the error box must say.
struct StartErrorCase {
    const char* Name;
    unsigned long Flags;
    const char* DeviceName;
    const char* Text;
};

class SourceDialogStartErrors : public SourceDialogTest, public ::testing::WithParamInterface<StartErrorCase> {};

TEST_P(SourceDialogStartErrors, ShowTheErrorAndAskTheHostToClose) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Orvanta NB PC Camera", GetParam().Flags)}));
    // Set before the source is opened and put back at the end of the scope, so other tests do not
    // see this name.
    ScopedRegistryValue name("DeviceName", GetParam().DeviceName);
    OpenSource();
    // Enabling reports success although the start fails. The host learns of the failure only by
    // the close request that follows the error box.
    ASSERT_EQ(host_->Enable(true), TWRC_SUCCESS);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_CLOSEDSREQ);
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Sti Error");
    EXPECT_EQ(boxes[0].Text, GetParam().Text);
    EXPECT_TRUE(boxes[0].HasIcon);
    EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
    ASSERT_TRUE(UseDefaultSimulatedDevices());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceDialogStartErrors,
    ::testing::Values(StartErrorCase{"NoMatchingCamera", 0, "Some Other Camera", "Video Initialize Error!"},
                      StartErrorCase{"CameraCannotBeOpened", simcam::kBindFails, "Orvanta NB PC Camera",
                                     "Sti Initialize Error!"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SourceDialogTest, FiftyPicturesThenTooMoreThumb) {
    // Fills the list to its limit with tiny pictures from files, which spares the camera 50
    // captures.
    for (int i = 0; i < 50; ++i) StagePicture(MakeTestPicture(8, 6, i), i);
    Open();
    ListStagedPictures();
    ASSERT_EQ(ThumbCount(), 50);
    TakeBoxes();
    EXPECT_TRUE(Capture().empty()) << "the camera was asked for a 51st picture";
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Error");
    EXPECT_EQ(boxes[0].Text, "Too more thumb !");
    EXPECT_EQ(PictureFiles().size(), 50u);
}

// The pattern has no extension, so files such as iTwn12.bmp.txt are seen too. That is needed to
// prove that foreign files with a similar name were left alone.
std::set<std::string> ITwnNames() {
    const auto names = NamesInPictureFolder("iTwn*");
    return {names.begin(), names.end()};
}

// What a test put into the picture folder goes again, whatever the test's outcome.
struct FolderLitter {
    std::vector<std::string> Files;
    std::vector<std::string> Folders;
    HANDLE Held = INVALID_HANDLE_VALUE;
    ~FolderLitter() {
        // The handle goes first: it was opened without sharing for deletion, so the file could not
        // be deleted while it is held.
        if (Held != INVALID_HANDLE_VALUE) CloseHandle(Held);
        for (const auto& f : Files) {
            // DeleteFile refuses a read-only file, so the attribute is cleared before each
            // deletion.
            SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(f.c_str());
        }
        for (const auto& f : Folders) RemoveDirectoryA(f.c_str());
    }
};

// However many pictures an earlier session left, the dialog's start deletes them all, and
// only files named as the source names its pictures. One held open by another program and a
// read-only one stay: they are not listed, and no picture takes their names.
TEST_F(SourceDialogTest, StartDeletesEveryLeftoverPictureAndNothingElse) {
    const std::string folder = SourcePictureFolder();
    FolderLitter litter;
    const std::vector<uint8_t> small = Bmp24(4, 4);
    char name[32];
    for (int i = 2; i < 3005; ++i) {
        // "%03d" pads to three digits but does not cut: 2 gives iTwn002.bmp and 3004 gives
        // iTwn3004.bmp, so both lengths of name are covered.
        std::snprintf(name, sizeof name, "iTwn%03d.bmp", i);
        WriteBytes(folder + name, small);
        litter.Files.push_back(folder + name);
    }
    WriteBytes(folder + "iTwn3005.bmp", {});  // empty, still ours
    litter.Files.push_back(folder + "iTwn3005.bmp");
    // Each name breaks the pattern in one way: letters for digits, only two digits, a wrong or
    // additional extension, or a sign before the digits.
    const std::set<std::string> notOurs = {"iTwnABC.bmp", "iTwn12.bmp", "iTwn12.bmp.txt", "iTwn5.bmpx",
                                           "iTwn0042.bmp.bak", "iTwn-123.bmp"};
    for (const auto& other : notOurs) {
        WriteBytes(folder + other, small);
        litter.Files.push_back(folder + other);
    }
    WriteBytes(folder + "notes.txt", {'x'});
    litter.Files.push_back(folder + "notes.txt");
    ASSERT_TRUE(CreateDirectoryA((folder + "iTwn9999.bmp").c_str(), nullptr));
    litter.Folders.push_back(folder + "iTwn9999.bmp");
    // The first two names the dialog would give: one held open, one read-only.
    WriteBytes(folder + "iTwn000.bmp", small);
    WriteBytes(folder + "iTwn001.bmp", small);
    litter.Files.push_back(folder + "iTwn000.bmp");
    litter.Files.push_back(folder + "iTwn001.bmp");
    // Sharing is granted for reading only, so others can open the file but an attempt to delete it
    // fails for as long as this handle is open.
    litter.Held = CreateFileA((folder + "iTwn000.bmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(litter.Held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileAttributesA((folder + "iTwn001.bmp").c_str(), FILE_ATTRIBUTE_READONLY));

    Open();
    // Six foreign names and three that cannot be removed, the folder, the held file and the
    // read-only one, make nine entries that must remain.
    std::set<std::string> expected = notOurs;
    expected.insert({"iTwn9999.bmp", "iTwn000.bmp", "iTwn001.bmp"});
    const std::set<std::string> left = ITwnNames();
    // The 3007 are numbers 2 to 3004 (3003 files), the empty 3005, 000, 001 and the folder. Equal
    // size together with the inclusion below proves equal sets without printing thousands of names
    // on a failure.
    EXPECT_EQ(left.size(), expected.size()) << "of 3007 leftovers";
    EXPECT_TRUE(std::includes(left.begin(), left.end(), expected.begin(), expected.end()));
    EXPECT_NE(GetFileAttributesA((folder + "notes.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ThumbCount(), 0);

    // Pictures are taken, and a Delete lists no old picture.
    TakeBoxes();
    const auto raw = Capture();
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(ThumbCount(), 1);
    EXPECT_EQ(ReadFileBytes(folder + "iTwn001.bmp"), small) << "the read-only leftover was written over";
    std::set<std::string> taken;
    for (const auto& n : ITwnNames())
        if (!expected.count(n)) taken.insert(n);
    ASSERT_EQ(taken.size(), 1u);
    // The saved BMP has 54 header bytes where the raw still has 24, and the pixel bytes are the
    // same in number.
    EXPECT_EQ(ReadFileBytes(folder + *taken.begin()).size(), 54 + raw.size() - 24) << *taken.begin();
    SelectThumbs({0});
    SendMessageA(SourceDialog(), WM_COMMAND, 40002, 0);
    EXPECT_EQ(ThumbCount(), 0) << "the list refilled with old files";
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(Capture().empty()) << i;
    EXPECT_EQ(ThumbCount(), 2);
    for (const auto& box : TakeBoxes()) EXPECT_EQ(box.Caption, "Caution") << box.Text;

    PostMessageA(GetDlgItem(SourceDialog(), 1047), BM_CLICK, 0, 0);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_CLOSEDSREQ);
    EXPECT_EQ(ITwnNames(), expected) << "Close deletes the session's pictures, nothing else";
    EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
}

TEST_F(SourceDialogTest, DeleteAsksAndNoKeepsThePictures) {
    Open();
    Capture();
    // The name is read while there is only one picture, so that the two can be told apart later
    // without relying on the order of the folder listing.
    const std::string first = PictureFiles().at(0);
    Capture();
    ASSERT_EQ(ThumbCount(), 2);
    std::string second;
    for (const auto& name : PictureFiles())
        if (name != first) second = name;
    SelectThumbs({0});
    cautionAnswer_ = IDNO;
    SendMessageA(SourceDialog(), WM_COMMAND, 40002, 0);
    auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Caution");
    EXPECT_EQ(boxes[0].Text, "Do you want to delete it really?");
    EXPECT_EQ(ThumbCount(), 2);
    EXPECT_EQ(PictureFiles().size(), 2u);

    cautionAnswer_ = IDYES;
    SelectThumbs({0});
    SendMessageA(SourceDialog(), WM_COMMAND, 40002, 0);
    EXPECT_EQ(ThumbCount(), 1);
    const auto left = PictureFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], second) << "the unselected picture is the one kept";
}

// A picture taken while the delete question is open (the camera's button, the companion)
// changes the selection; Yes deletes the pictures that were selected when the user asked.
TEST_F(SourceDialogTest, YesDeletesThePicturesSelectedWhenAsked) {
    Open();
    HWND dialog = SourceDialog();
    Capture();
    const auto firstFiles = PictureFiles();
    ASSERT_EQ(firstFiles.size(), 1u);
    Capture();
    ASSERT_EQ(ThumbCount(), 2);
    SelectThumbs({0});
    cautionAnswer_ = 0;  // left open: the helper below answers it
    HWND list = ThumbList();
    std::atomic<bool> answered{false};
    // The command below is sent and returns only after the question is answered, so the box has to
    // be found and answered from another thread.
    std::thread helper([&] {
        HWND box = nullptr;
        for (int i = 0; i < 250 && !box; ++i) {
            box = OwnedDialog(TopLevelWindows(), "Caution", dialog);
            if (!box) Sleep(20);
        }
        if (!box) return;
        PostMessageA(dialog, kSnapshotMessage, 0, 0);
        // The third picture must be in the list before Yes is given, or the case would not be
        // tested. The wait is at most about ten seconds, and the box's own message loop serves
        // these calls.
        for (int i = 0; i < 500 && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != 3; ++i) Sleep(20);
        // A WM_COMMAND with the button's id has the same effect as pressing Yes. It is posted, so
        // the helper does not wait for the deletion.
        PostMessageA(box, WM_COMMAND, IDYES, 0);
        answered = true;
    });
    SendMessageA(dialog, WM_COMMAND, 40002, 0);
    helper.join();
    cautionAnswer_ = IDYES;
    ASSERT_TRUE(answered) << "the delete question was not seen";
    const auto left = PictureFiles();
    // Three pictures were taken and one was selected at the time of the question, so two must
    // stay.
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(std::count(left.begin(), left.end(), firstFiles[0]), 0) << "the selected picture was kept";
    EXPECT_EQ(ThumbCount(), 2);
}

TEST_F(SourceDialogTest, PropertyNamesSizeAndResolution) {
    StagePicture(MakeTestPicture(640, 480, 1), 0);
    Open();
    ListStagedPictures();
    SelectThumbs({0});
    TakeBoxes();
    SendMessageA(SourceDialog(), WM_COMMAND, 40003, 0);
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Property");
    // The size is that of the whole file: 640 * 3 * 480 = 921600 pixel bytes and 54 header bytes
    // make 921654.
    EXPECT_EQ(boxes[0].Text, "         Style:          BMP File\n\n          Size:          921654 Bytes\n\n"
                             "Resolution:          640x480\n");
}

TEST_F(SourceDialogTest, SaveAsAlwaysAppendsBmp) {
    Open();
    const auto raw = Capture();
    ASSERT_EQ(ThumbCount(), 1);
    const std::string picture = SourcePictureFolder() + PictureFiles().at(0);
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string folder = std::string(windows) + "\\Temp\\";
    // The ending is added even when it was typed, so "shot" is saved as shot.bmp and "shot.bmp" as
    // shot.bmp.bmp.
    for (const char* typed : {"shot", "shot.bmp"}) {
        SCOPED_TRACE(typed);
        const std::string expected = folder + typed + ".bmp";
        DeleteFileA(expected.c_str());
        const std::string path = folder + typed;
        // The path is captured by value, since the function stays in the fixture's member beyond
        // this block. Boxes without "Save" in the caption get 0, so only the save dialog is filled
        // in and confirmed.
        extraAnswer_ = [path](HWND box, const SeenDialog& seen) {
            if (seen.Caption.find("Save") == std::string::npos) return 0;
            // Both ids are tried; setting the text of a control that a dialog does not have
            // changes nothing.
            for (int id : {0x47c, 0x480}) SetDlgItemTextA(box, id, path.c_str());
            return IDOK;
        };
        SelectThumbs({0});
        SendMessageA(SourceDialog(), WM_COMMAND, 40009, 0);
        EXPECT_EQ(ReadFileBytes(expected), ReadFileBytes(picture));
        DeleteFileA(expected.c_str());
    }
    extraAnswer_ = nullptr;
}

TEST_F(SourceDialogTest, BrokenPictureFilesStopTheThumbnailsAndNeverCrash) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool Box;  // "Unknown BMP Format!"
    };
    std::vector<uint8_t> truncated = Bmp24(64, 48);
    // The full file would have 54 + 192 * 48 = 9270 bytes. Its header still says so after the cut
    // to 1000, which makes the pixel data end early.
    truncated.resize(1000);
    std::vector<uint8_t> shortHeader = {'B', 'M', 1, 2, 3};
    // Each case is wrong in one respect. The 24-bit file with four colours has its full 16 * 48
    // pixel bytes, so only the colour table is unusual. The last three cannot be taken for a BMP
    // with readable pixels, and they must stop the build without a box.
    const Case cases[] = {
        {"eight-bit", BmpBytes(16, 16, 8, 256, 256), true},
        {"colour table by ClrUsed", BmpBytes(16, 16, 24, 4, 16 * 48), true},
        {"truncated pixels", truncated, true},
        {"huge dimensions", BmpBytes(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 64), true},
        {"offset past the end", BmpBytes(16, 16, 24, 0, 16, 0xFFFFFFF0u), false},
        {"short header", shortHeader, false},
        {"not a BMP", std::vector<uint8_t>(200, 'x'), false},
    };
    Open();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Gives iTwn900.bmp to iTwn906.bmp, names that fit the source's own pattern, so the rescan
        // picks them up.
        const std::string name = "iTwn90" + std::to_string(n++) + ".bmp";
        const auto boxes = RescanWith({{name, c.Bytes}});
        std::vector<std::string> texts;
        for (const auto& b : boxes)
            if (b.Caption == "Error") texts.push_back(b.Text);
        if (c.Box) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], "Unknown BMP Format!");
        } else {
            EXPECT_TRUE(texts.empty());
        }
        ASSERT_TRUE(IsWindow(SourceDialog()));
        // Mended, so that the next build gets past it.
        WriteBytes(SourcePictureFolder() + name, Bmp24(20, 10));
    }
    // Mended pictures build again: every file gets its tile.
    const auto boxes = RescanWith({});
    // The only box left is the delete question that RescanWith itself causes. Its own picture is
    // deleted again, so the tiles are the seven mended files.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Caution");
    EXPECT_EQ(ThumbCount(), static_cast<int>(std::size(cases)));
}

TEST_F(SourceDialogTest, CompanionIsToldAndItsButtonTakesPictures) {
    SimCompanion companion;
    // The companion has to run before the dialog opens, because the notification expected below is
    // given at the dialog's start.
    ASSERT_TRUE(companion.Start());
    Open();
    std::vector<CompanionTableEntry> entries;
    uint32_t count = 0;
    ASSERT_TRUE(ReadCompanionTable(&entries, &count));
    ASSERT_GE(count, 1u);
    // The first entry's flag is 0xFFFF while the dialog is open and must be back at 0 after the
    // source has closed, which is checked at the end.
    EXPECT_EQ(entries[0].Flag, 0xFFFFu);
    EXPECT_TRUE(companion.WaitForLogLine("notify 1 0", 3000));

    ASSERT_TRUE(PressSnapshotButton());
    EXPECT_TRUE(WaitForThumbs(1, 5000)) << "the snapshot button took no picture";
    PostMessageA(SourceDialog(), kCompanionCaptureMessage, 0, 0);
    EXPECT_TRUE(WaitForThumbs(2, 5000)) << "the companion's capture took no picture";

    ToggleSelfTimer();
    {
        // The button is pressed from the watching thread when the countdown appears, and the
        // countdown is cancelled after about 1500 ms. Neither may add a picture, so the count
        // stays at 2.
        CountdownObserver observer(1500, [] { PressSnapshotButton(); });
        PostMessageA(GetDlgItem(SourceDialog(), 1060), BM_CLICK, 0, 0);
        host_->Pump(3000);
        ASSERT_TRUE(observer.Seen());
    }
    host_->Pump(500);
    EXPECT_EQ(ThumbCount(), 2) << "a snapshot during the countdown took a picture";
    // Switched off by hand here, because the source is closed below and TearDown will then find no
    // dialog to send the command to.
    ToggleSelfTimer();

    PostMessageA(GetDlgItem(SourceDialog(), 1047), BM_CLICK, 0, 0);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_CLOSEDSREQ);
    EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
    ASSERT_TRUE(ReadCompanionTable(&entries, &count));
    EXPECT_EQ(entries[0].Flag, 0u);
    EXPECT_TRUE(companion.WaitForLogLine("notify 2 0", 3000));
}

// An "OEM" value that climbs out of twain_32 or names more than one folder leaves the
// source without a picture folder: Capture says so, and nothing outside is read or deleted.
TEST_F(SourceDialogTest, OemValueThatIsNoPlainFolderNameTouchesNoOtherFile) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    // The places the values would lead to if joined to twain_32: ".." is the Windows directory,
    // and "Orvanta\.." is twain_32 again. Number 500 fits the source's pattern, so a dialog that
    // took one of these folders for its own would delete the marker.
    const std::string markers[] = {std::string(windows) + "\\iTwn500.bmp", std::string(windows) + "\\twain_32\\iTwn500.bmp",
                                   std::string(windows) + "\\twain_32\\Orvanta\\iTwn500.bmp"};
    for (const char* oem : {"..", "..\\..", "Orvanta\\..", "C:\\Temp"}) {
        SCOPED_TRACE(oem);
        // Written again for each value, so one round's result does not depend on the round before.
        for (const auto& m : markers) WriteBytes(m, Bmp24(4, 4));
        {
            ScopedRegistryValue value("OEM", oem);
            // A new host is made after the value is set and released before the value is put back,
            // so the whole life of the source in this round falls under the tested value.
            host_ = std::make_unique<TwainHost>();
            TakeBoxes();
            Open();
            Capture();
            const auto boxes = TakeBoxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Caption, "Error");
            EXPECT_NE(boxes[0].Text.find("OEM"), std::string::npos) << boxes[0].Text;
            EXPECT_EQ(ThumbCount(), 0);
            PostMessageA(GetDlgItem(SourceDialog(), 1047), BM_CLICK, 0, 0);
            EXPECT_EQ(host_->WaitForNotification(10000), MSG_CLOSEDSREQ);
            EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
            host_.reset();
        }
        // Looked at after the source was closed, so the clearing at the start and the one at Close
        // are both covered.
        for (const auto& m : markers) EXPECT_NE(GetFileAttributesA(m.c_str()), INVALID_FILE_ATTRIBUTES) << m;
    }
    for (const auto& m : markers) DeleteFileA(m.c_str());
    // The loop leaves the fixture without a host, so a fresh one is put in place before TearDown.
    host_ = std::make_unique<TwainHost>();
}

}  // namespace
