// The source's dialog with webcams of other formats and makers, driven through a host and
// Wine's source manager: the live picture, a Capture at the chosen still size, and the
// picture handed over by each transfer mechanism, all compared with the camera's test picture.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/picture_compare.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"
#include "tests/twain/twain_fixture.h"

namespace {

// The tests find the dialog's controls through these ids alone, so they must equal the ids the
// source gives its controls.
constexpr int kPreviewId = 1046;
constexpr int kCaptureId = 1060;
constexpr int kTransferId = 1061;
constexpr int kStillSizesId = 1067;
// The simulated camera's capture pin starts at this size.
constexpr int kPreviewFrameWidth = 640;
constexpr int kPreviewFrameHeight = 480;
// Compared character for character with the box text in the damaged-frame and silent-camera tests,
// so a reworded message in the source must be changed here too.
constexpr char kNoFrameText[] = "The camera sent no picture that could be taken. Please press Capture again.";

// What becomes the last part of the test's name and of the screenshot's, so it must be unique
// within a suite and hold only letters, digits or underscores. Flags goes unchanged to SimCamera.
struct Variant {
    const char* What;
    unsigned long Flags;
};

// Bare names without the folder; callers put SourcePictureFolder() in front. The pattern does not
// match the host-file.bmp that FileTransfer writes to the same folder.
std::vector<std::string> PictureFiles() { return NamesInPictureFolder("iTwn*.bmp"); }

// Mean colour of each cell of a grid over the picture, so that a picture stretched into the
// preview area compares with the frame it shows whatever the renderer's sampling.
constexpr int kCellsX = 32;
constexpr int kCellsY = 24;
// The result has 32 * 24 * 3 = 2304 values whatever the size of the picture, which is what lets
// CellRmse compare pictures of different sizes.
std::vector<double> CellMeans(const TestPicture& p) {
    std::vector<double> sums(kCellsX * kCellsY * 3, 0.0);
    std::vector<int> counts(kCellsX * kCellsY, 0);
    for (int y = 0; y < p.Height; ++y) {
        // Integer scaling keeps the last row inside the grid: with 480 rows, row 479 gives 479 *
        // 24 / 480 = 23. Columns work alike, so a 640 by 480 picture has cells of 20 by 20 pixels.
        const int cy = y * kCellsY / p.Height;
        for (int x = 0; x < p.Width; ++x) {
            const int cell = cy * kCellsX + x * kCellsX / p.Width;
            const uint8_t* px = &p.Bgr[(static_cast<size_t>(y) * p.Width + x) * 3];
            for (int c = 0; c < 3; ++c) sums[cell * 3 + c] += px[c];
            ++counts[cell];
        }
    }
    // Three sums share one count, hence i / 3. A picture smaller than the grid leaves some cells
    // without pixels; the divisor 1 keeps those at 0 instead of dividing by zero.
    for (size_t i = 0; i < sums.size(); ++i) sums[i] /= std::max(1, counts[i / 3]);
    return sums;
}

// Both vectors must have the same length and not be empty; the loop runs over the length of a
// only.
double CellRmse(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// Each screen pixel has blue in its lowest byte, then green, then red, so 0x00112233 is stored as
// 0x33, 0x22, 0x11, the order TestPicture uses.
TestPicture FromScreen(const std::vector<uint32_t>& pixels, int width, int height) {
    TestPicture p;
    p.Width = width;
    p.Height = height;
    p.Bgr.resize(static_cast<size_t>(width) * height * 3);
    // The second condition stops at the end of the picture if there are more pixels than fit; if
    // there are fewer, the rest stays black from the resize.
    for (size_t i = 0; i < pixels.size() && i * 3 + 2 < p.Bgr.size(); ++i) {
        p.Bgr[i * 3] = static_cast<uint8_t>(pixels[i]);
        p.Bgr[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        p.Bgr[i * 3 + 2] = static_cast<uint8_t>(pixels[i] >> 16);
    }
    return p;
}

// How far the preview area is from the nearest of the test pictures of the frames shown in
// the seconds before the frame `latest` (the lowest difference and its frame).
double PreviewDistance(const TestPicture& shown, uint32_t latest, uint32_t* bestFrame) {
    // Worked out once, since it is compared with up to 311 frames.
    const std::vector<double> cells = CellMeans(shown);
    double best = 1e9;
    // The numbers are unsigned, so subtracting 300 from a smaller one would wrap round to a huge
    // start and the loop would not run. With latest 1000 the frames tried are 700 to 1010, with
    // latest 120 they are 0 to 130.
    const uint32_t first = latest > 300 ? latest - 300 : 0;
    for (uint32_t n = first; n <= latest + 10; ++n) {
        const double d = CellRmse(cells, CellMeans(ExpectedTestPicture(kPreviewFrameWidth, kPreviewFrameHeight, n)));
        // Of equally near frames the earliest wins.
        if (d < best) {
            best = d;
            *bestFrame = n;
        }
    }
    return best;
}

class SourceDialogFormats : public TwainSession, public ::testing::WithParamInterface<Variant> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without its
    // camera.
    void SetUp() override {
        TwainSession::SetUp();
        // The source takes the camera of the configured name.
        ASSERT_TRUE(UseSimulatedDevices({SimCamera(RegistryValue("DeviceName"), GetParam().Flags)}));
    }

    bool HasStillPin() const { return !(GetParam().Flags & simcam::kNoStillPin); }

    // Chooses a still size in the dialog as a person would; false when it is not listed.
    bool ChooseStillSize(const char* text) {
        HWND list = GetDlgItem(SourceDialog(), kStillSizesId);
        // Starting at -1 searches the list from its first entry, and only a match of the whole
        // text counts.
        const LRESULT index = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text));
        if (index == CB_ERR) return false;
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL does not notify the parent, so the dialog would not learn of the choice.
        // This sends the message a user's click would cause, with the control id in the low word
        // and the notification code in the high word.
        SendMessageA(SourceDialog(), WM_COMMAND, MAKEWPARAM(kStillSizesId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        return true;
    }

    std::vector<std::string> StillSizes() {
        HWND list = GetDlgItem(SourceDialog(), kStillSizesId);
        std::vector<std::string> sizes;
        const int count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[64] = {};
            // The length leaves out the terminating zero, so it must be strictly below 64 to fit.
            // A longer entry is added as an empty string, which keeps the count right and makes
            // the comparison with the expected sizes fail.
            if (SendMessageA(list, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof text))
                SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            sizes.push_back(text);
        }
        return sizes;
    }

    // Sent, not posted: the call returns after the button has handled the click, so the tests look
    // at boxes and thumbnails straight afterwards.
    void PressCapture() { SendMessageA(GetDlgItem(SourceDialog(), kCaptureId), BM_CLICK, 0, 0); }

    // Chooses the one picture and presses Transfer: state 6.
    void ReadyToTransfer() {
        SelectThumbs({0});
        // Posted, so this call returns at once and the click is handled while the host waits, for
        // up to 10 seconds, for the source to announce the picture.
        PostMessageA(GetDlgItem(SourceDialog(), kTransferId), BM_CLICK, 0, 0);
        ASSERT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY);
    }

    void EndTransfer() {
        TW_PENDINGXFERS pending = {};
        // Must follow each finished transfer. As only one picture was chosen, none is left pending
        // and the session returns to state 5, where the dialog can start the next transfer.
        ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
    }

public:
    // The picture each mechanism hands to the host.
    TestPicture NativeTransfer() {
        TestPicture picture;
        TW_HANDLE handle = nullptr;
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        // Without a handle there is nothing to lock; the empty picture then fails the caller's
        // size checks.
        if (!handle) return picture;
        const auto* dib = static_cast<const uint8_t*>(GlobalLock(handle));
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
        EXPECT_EQ(header->biBitCount, 24);
        // A 24-bit bitmap has no colour table here, so the pixels begin right after the header. A
        // positive height means the bottom row comes first, which the fifth argument passes on
        // while the height itself is made positive.
        PictureFromDibPixels(dib + header->biSize, GlobalSize(handle) - header->biSize, header->biWidth,
                             std::abs(header->biHeight), header->biHeight > 0, &picture);
        GlobalUnlock(handle);
        // In a native transfer the memory belongs to the host once it is handed over, so the host
        // has to free it.
        GlobalFree(handle);
        return picture;
    }

    // The host's strips (top row first, red-green-blue) put together.
    TestPicture MemoryTransfer() {
        TestPicture picture;
        TW_IMAGEINFO info = {};
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        // A source may report -1 for a size it does not know, which would make the allocation
        // below meaningless.
        if (info.ImageWidth <= 0 || info.ImageLength <= 0) return picture;
        picture.Width = info.ImageWidth;
        picture.Height = info.ImageLength;
        picture.Bgr.assign(static_cast<size_t>(picture.Width) * picture.Height * 3, 0);
        std::vector<uint8_t> buffer(65536);
        // The bound turns a source that never reports the end into a failure instead of a hang. A
        // row 1600 pixels wide takes at least 4800 bytes, so the buffer holds at most 13 rows and
        // 1200 rows need at least 93 strips, far below the limit.
        for (int guard = 0; guard < 10000; ++guard) {
            TW_IMAGEMEMXFER xfer = {};
            // The host owns this buffer and the source only fills it. The same memory serves the
            // next strip, so the rows must be copied out before the next call.
            xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
            const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
                ADD_FAILURE() << "memory transfer ended with " << rc;
                return TestPicture{};
            }
            // YOffset says where the strip belongs in the picture; rows beyond the announced
            // height are dropped rather than written past the end of Bgr.
            for (TW_UINT32 r = 0; r < xfer.Rows && xfer.YOffset + r < static_cast<TW_UINT32>(picture.Height); ++r) {
                // Rows are stepped by BytesPerRow, not by width * 3, because a source may pad
                // them.
                const uint8_t* in = buffer.data() + static_cast<size_t>(r) * xfer.BytesPerRow;
                uint8_t* out = &picture.Bgr[(static_cast<size_t>(xfer.YOffset + r) * picture.Width) * 3];
                for (int x = 0; x < picture.Width && static_cast<TW_UINT32>(x * 3 + 2) < xfer.BytesPerRow; ++x) {
                    // Red and blue change places, from the strip's red-green-blue to the
                    // blue-green-red of TestPicture.
                    out[x * 3] = in[x * 3 + 2];
                    out[x * 3 + 1] = in[x * 3 + 1];
                    out[x * 3 + 2] = in[x * 3];
                }
            }
            // Checked after the copying, because the call that returns TWRC_XFERDONE also delivers
            // the last strip.
            if (rc == TWRC_XFERDONE) return picture;
        }
        ADD_FAILURE() << "the memory transfer never ended";
        return TestPicture{};
    }

    TestPicture FileTransfer() {
        TestPicture picture;
        const std::string target = SourcePictureFolder() + "host-file.bmp";
        TW_SETUPFILEXFER setup = {};
        lstrcpynA(setup.FileName, target.c_str(), sizeof setup.FileName);
        setup.Format = TWFF_BMP;
        // The name and format must be set before the transfer is asked for, as the transfer call
        // itself carries no data.
        EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
        EXPECT_TRUE(ReadBmpPicture(target, &picture)) << "the host's file is no picture";
        // Removed once it has been read, so the source's folder holds no file of the host's.
        DeleteFileA(target.c_str());
        return picture;
    }
};

TEST_P(SourceDialogFormats, LivePictureCaptureAtTheChosenSizeAndEveryTransfer) {
    OpenSource();
    Enable();
    host_->Pump(1500);
    // Each still size once, whatever formats the pin offers it in; the one chosen is taken.
    int width = kPreviewFrameWidth;
    int height = kPreviewFrameHeight;
    const std::vector<std::string> sizes = StillSizes();
    if (HasStillPin()) {
        EXPECT_EQ(sizes,
                  (std::vector<std::string>{"1600 * 1200", "1280 * 1024", "1280 * 720", "640 * 480", "320 * 240"}));
        // Two choices in a row show that the later one counts: the stored picture must be 1600 by
        // 1200, not 1280 by 1024.
        ASSERT_TRUE(ChooseStillSize("1280 * 1024"));
        ASSERT_TRUE(ChooseStillSize("1600 * 1200"));
        width = 1600;
        height = 1200;
        host_->Pump(1500);
    } else {
        EXPECT_TRUE(sizes.empty());
    }

    HWND preview = GetDlgItem(SourceDialog(), kPreviewId);
    RECT area;
    GetClientRect(preview, &area);
    // Turns the client area's two corners into screen coordinates, which the screen capture needs.
    MapWindowPoints(preview, nullptr, reinterpret_cast<POINT*>(&area), 2);
    SaveScreenshot(SourceDialog(), std::string("twain-source-dialog-") + GetParam().What);
    // Taken before Capture is pressed, so the frame shown should be no later than the stored one;
    // PreviewDistance therefore searches mostly backwards from that frame.
    const TestPicture shown = FromScreen(CaptureScreenRect(area), area.right - area.left, area.bottom - area.top);

    PressCapture();
    EXPECT_TRUE(TakeBoxes().empty()) << "a box instead of a picture";
    ASSERT_EQ(ThumbCount(), 1);
    const std::vector<std::string> files = PictureFiles();
    ASSERT_EQ(files.size(), 1u);
    TestPicture stored;
    ASSERT_TRUE(ReadBmpPicture(SourcePictureFolder() + files[0], &stored)) << "the picture file is no picture";
    EXPECT_EQ(stored.Width, width);
    EXPECT_EQ(stored.Height, height);
    uint32_t frame = 0;
    // Also reads the frame number stamped in the picture. A negative result means no stamp was
    // found, hence the separate check that it is at least 0.
    const double rmse = RmseAgainstTestPicture(stored, &frame);
    EXPECT_GE(rmse, 0.0) << "no frame stamp in the stored picture";
    EXPECT_LE(rmse, kSameTestPictureRmse);

    // The live picture is the camera's test picture, not a black or blank area.
    uint32_t shownFrame = 0;
    const double previewRmse = PreviewDistance(shown, frame, &shownFrame);
    EXPECT_LE(previewRmse, kSameTestPictureRmse) << "the preview area is not the test picture (nearest frame "
                                                 << shownFrame << " of " << frame << ")";

    struct Mechanism {
        const char* Name;
        // The test body is compiled in a class derived from the fixture, which may form these
        // pointers through the fixture's name only because the transfer methods are public.
        TestPicture (SourceDialogFormats::*Transfer)();
    } mechanisms[] = {{"native", &SourceDialogFormats::NativeTransfer},
                      {"memory", &SourceDialogFormats::MemoryTransfer},
                      {"file", &SourceDialogFormats::FileTransfer}};
    // Each round goes through the whole cycle with the same stored picture: choose and announce,
    // transfer, end. Skipping the end would leave the source unable to announce the next one.
    for (const Mechanism& m : mechanisms) {
        SCOPED_TRACE(m.Name);
        ReadyToTransfer();
        const TestPicture handed = (this->*m.Transfer)();
        EXPECT_EQ(handed.Width, width);
        EXPECT_EQ(handed.Height, height);
        uint32_t handedFrame = 0;
        const double handedRmse = RmseAgainstTestPicture(handed, &handedFrame);
        EXPECT_GE(handedRmse, 0.0);
        EXPECT_LE(handedRmse, kSameTestPictureRmse);
        // The difference alone would accept a good picture of some other moment; the equal frame
        // number shows that it is the captured one.
        EXPECT_EQ(handedFrame, frame) << "another picture than the one taken";
        EndTransfer();
    }
    EXPECT_TRUE(TakeErrorBoxes().empty());
}

using simcam::kFormatMjpg;
using simcam::kFormatNv12;
using simcam::kFormatYuy2;
using simcam::kMjpgNoHuffman;
using simcam::kNoDriverInterface;
using simcam::kNoStillPin;
using simcam::kStillFormatOnly;

// The first five cameras come again with kNoDriverInterface. Only the last has no still pin, so it
// alone takes the branch with an empty size list and a 640 by 480 picture.
INSTANTIATE_TEST_SUITE_P(
    Cameras, SourceDialogFormats,
    ::testing::Values(Variant{"Yuy2", kFormatYuy2}, Variant{"Nv12", kFormatNv12}, Variant{"Mjpg", kFormatMjpg},
                      Variant{"MjpgNoHuffman", kFormatMjpg | kMjpgNoHuffman},
                      Variant{"StillPinNv12", kStillFormatOnly | kFormatNv12},
                      Variant{"Yuy2NoDriver", kFormatYuy2 | kNoDriverInterface},
                      Variant{"Nv12NoDriver", kFormatNv12 | kNoDriverInterface},
                      Variant{"MjpgNoDriver", kFormatMjpg | kNoDriverInterface},
                      Variant{"MjpgNoHuffmanNoDriver", kFormatMjpg | kMjpgNoHuffman | kNoDriverInterface},
                      Variant{"StillPinNv12NoDriver", kStillFormatOnly | kFormatNv12 | kNoDriverInterface},
                      Variant{"NoStillPinYuy2NoDriver", kNoStillPin | kNoDriverInterface | kFormatYuy2}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.What); });

// A camera without the driver whose still frames are now and then damaged (cut short, empty,
// garbled): those Captures say so and store nothing, the others store whole pictures.
class SourceDialogDamagedFrames : public SourceDialogFormats {};

// The fixture is a class of its own so that these cameras run this test only, and not the format
// test, which expects each Capture to succeed.
TEST_P(SourceDialogDamagedFrames, DamagedStillsStoreNothingAndTheOthersWholePictures) {
    OpenSource();
    Enable();
    host_->Pump(1000);
    // Throws away boxes seen so far, so that those counted below come from the Captures.
    TakeBoxes();
    int taken = 0;
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        PressCapture();
        const std::vector<SeenDialog> boxes = TakeBoxes();
        if (boxes.empty()) {
            ++taken;
        } else {
            ++refused;
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Text, kNoFrameText);
        }
        // A refused Capture must add no thumbnail: after success, refusal, success the count goes
        // 1, 1, 2.
        ASSERT_EQ(ThumbCount(), taken);
    }
    // Without at least one refusal the run would say nothing about damaged stills.
    EXPECT_GE(refused, 1) << "no damaged still came";
    const std::vector<std::string> files = PictureFiles();
    ASSERT_EQ(files.size(), static_cast<size_t>(taken));
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        TestPicture stored;
        ASSERT_TRUE(ReadBmpPicture(SourcePictureFolder() + name, &stored));
        // No still size is chosen in this test, so the pictures come in the size the dialog starts
        // with.
        EXPECT_EQ(stored.Width, 1600);
        const double rmse = RmseAgainstTestPicture(stored);
        EXPECT_GE(rmse, 0.0);
        EXPECT_LE(rmse, kSameTestPictureRmse);
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, SourceDialogDamagedFrames,
                         ::testing::Values(Variant{"Mjpg", kFormatMjpg | kNoDriverInterface | simcam::kDamagedFrames},
                                           Variant{"Yuy2", kFormatYuy2 | kNoDriverInterface | simcam::kDamagedFrames}),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.What); });

// A camera without the driver whose frames never come: one box saying so, no picture file.
class SourceDialogSilentCamera : public TwainSession {
protected:
    void SetUp() override {
        TwainSession::SetUp();
        // With kRunFails no frame arrives, so Capture has to end by itself with a message.
        ASSERT_TRUE(UseSimulatedDevices(
            {SimCamera(RegistryValue("DeviceName"), kFormatYuy2 | kNoDriverInterface | simcam::kRunFails)}));
    }
};

TEST_F(SourceDialogSilentCamera, CaptureSaysNoPictureCameAndStoresNothing) {
    OpenSource();
    Enable();
    // Empties the list of seen boxes first, so the single box expected below is the one Capture
    // raised.
    TakeBoxes();
    SendMessageA(GetDlgItem(SourceDialog(), kCaptureId), BM_CLICK, 0, 0);
    const std::vector<SeenDialog> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, kNoFrameText);
    EXPECT_EQ(boxes[0].Caption, "Error");
    EXPECT_EQ(ThumbCount(), 0);
    EXPECT_TRUE(PictureFiles().empty());
}

}  // namespace
