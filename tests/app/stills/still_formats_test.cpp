// Stills of cameras that deliver YUY2, NV12 or Motion-JPEG (on every pin or on the still pin
// alone), against the RGB camera: the still window, SAVE and autosave show and write the
// camera's test picture; damaged frames are refused, said once and never written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "app/stills/still_frame.h"
#include "imaging/jpeg_file.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/stills/still_test_support.h"
#include "tests/support/message_pump.h"
#include "tests/support/picture_compare.h"
#include "tests/support/screenshot.h"

namespace {

struct Variant {
    const char* Name;
    unsigned long Flags;
};

const Variant kVariants[] = {
    {"Rgb24", 0},
    {"Yuy2", simcam::kFormatYuy2},
    {"Nv12", simcam::kFormatNv12},
    {"Mjpg", simcam::kFormatMjpg},
    {"MjpgNoHuffman", simcam::kFormatMjpg | simcam::kMjpgNoHuffman},
    {"Yuy2StillOnly", simcam::kFormatYuy2 | simcam::kStillFormatOnly},
    {"Nv12StillOnly", simcam::kFormatNv12 | simcam::kStillFormatOnly},
    {"MjpgStillOnly", simcam::kFormatMjpg | simcam::kStillFormatOnly},
    {"MjpgNoHuffmanStillOnly", simcam::kFormatMjpg | simcam::kMjpgNoHuffman | simcam::kStillFormatOnly},
};

HMENU StillMenu() { return GetSubMenu(TopMenu(MENU_POS_STICAP), 2); }

// The still pin's current format as its stream configuration reports it.
bool StillPinFormat(GUID* subtype, long* width, long* height) {
    ComPtr<IAMStreamConfig> config;
    MediaType type;
    if (App.CaptureBuilder->FindInterface(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, App.VideoCaptureFilter.Get(),
                                          config) != S_OK ||
        FAILED(config->GetFormat(type.Put())) || type.Empty() || type.Get().cbFormat < sizeof(VIDEOINFOHEADER)) {
        return false;
    }
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Get().pbFormat);
    *subtype = type.Get().subtype;
    *width = vih->bmiHeader.biWidth;
    *height = vih->bmiHeader.biHeight;
    return true;
}

// The picture the callback keeps, as the window paints it and the files are made of it.
bool KeptPicture(TestPicture* out) {
    bool ok = false;
    ReadStillFrame([&](const uint8_t* pixels, size_t length) {
        ok = PictureFromDibPixels(pixels, length, App.StillWidth, App.StillHeight, true, out);
    });
    return ok;
}

// What the still window's client area shows on the screen.
TestPicture ClientAreaOnScreen(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    POINT at = {0, 0};
    ClientToScreen(window, &at);
    OffsetRect(&r, at.x, at.y);
    const std::vector<uint32_t> pixels = CaptureScreenRect(r);
    TestPicture shown;
    shown.Width = r.right - r.left;
    shown.Height = r.bottom - r.top;
    for (uint32_t p : pixels) {
        shown.Bgr.push_back(static_cast<uint8_t>(p));
        shown.Bgr.push_back(static_cast<uint8_t>(p >> 8));
        shown.Bgr.push_back(static_cast<uint8_t>(p >> 16));
    }
    return shown;
}

// The picture shrunk the way the window's stretch drops rows and columns.
TestPicture ShrunkTo(const TestPicture& picture, int width, int height) {
    TestPicture out;
    out.Width = width;
    out.Height = height;
    out.Bgr.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t from = (static_cast<size_t>(y * picture.Height / height) * picture.Width +
                                 static_cast<size_t>(x * picture.Width / width)) * 3;
            const size_t to = (static_cast<size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) out.Bgr[to + c] = picture.Bgr[from + c];
        }
    }
    return out;
}

// The picture is the camera's test picture of some frame; that frame's number.
uint32_t ExpectTestPicture(const TestPicture& picture, const std::string& what) {
    uint32_t number = 0;
    const double rmse = RmseAgainstTestPicture(picture, &number);
    EXPECT_GE(rmse, 0.0) << what << ": no readable stamp";
    EXPECT_LE(rmse, kSameTestPictureRmse) << what;
    return number;
}

// The pictures of a passed test go: at 1600x1200 they fill the shared disk fast. A failed
// test's stay for people to look at.
void RemoveWhenPassed(const std::string& name) {
    if (::testing::Test::HasFailure()) return;
    RemoveDirectoryA(FreshArtifactFolder(name).c_str());
}

bool ReadStillFile(const std::string& path, TestPicture* picture) {
    const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    return jpeg ? ReadJpegPicture(path, picture) : ReadBmpPicture(path, picture);
}

// A written still: a whole 24-bit picture of the still size showing the frame kept.
void ExpectStillFile(const std::string& path, uint32_t frame) {
    SCOPED_TRACE(path);
    TestPicture written;
    ASSERT_TRUE(ReadStillFile(path, &written));
    EXPECT_EQ(written.Width, App.StillWidth);
    EXPECT_EQ(written.Height, App.StillHeight);
    EXPECT_EQ(ExpectTestPicture(written, path), frame);
    if (path.compare(path.size() - 4, 4, ".bmp") == 0) {
        // Headers that match the pixels: exactly the rows the size needs.
        EXPECT_EQ(ReadFileBytes(path).size(), 54 + imaging::FrameRowBytes(App.StillWidth) * App.StillHeight);
    }
}

class StillFormatsTest : public StillAppTest, public ::testing::WithParamInterface<Variant> {
protected:
    bool Start(unsigned long extraFlags = 0) {
        return StartStills({SimCamera("Cam", GetParam().Flags | extraFlags), SimMicrophone()});
    }
    // Chooses the listed still size; false when the menu does not list it.
    bool ChooseSize(long width, long height) {
        const std::string text = std::to_string(width) + " * " + std::to_string(height);
        const auto entries = ReadMenu(StillMenu());
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].Text != text) continue;
            if (App.StillFormatIndex != static_cast<int>(i) || App.StillWidth != width) {
                SendMessageA(App.MainWindow, WM_COMMAND, IDM_STILL_FIRST + i, 0);
                PumpMessages(500);  // stream time starts some 200 ms after Run
            }
            return App.StillWidth == width && App.StillHeight == height && App.Previewing;
        }
        return false;
    }
    // GetImage; true once a frame was kept (and the window shows it), false when none came.
    bool GetImage(DWORD timeoutMs = 10000) {
        const LONG before = App.StillFrameReady;
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
        HWND window = App.StillWindow;
        return window &&
               WaitFor([&] { return App.StillFrameReady != before && IsWindowVisible(window); }, timeoutMs);
    }
    void Autosave(const std::string& prefix, int type) {
        snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s", prefix.c_str());
        App.ImageFileType = type;
        App.AutosaveCounter = 0;
        App.AutosaveImages = 1;
    }
};

TEST_P(StillFormatsTest, GetImageSaveAndAutosaveShowAndWriteTheTestPicture) {
    Watchdog dog("stills of a camera format", 110000);
    ASSERT_TRUE(Start());
    const std::string folder = FreshArtifactFolder(std::string("stills_format_") + GetParam().Name);
    struct Size { long width, height; };
    for (Size size : {Size{640, 480}, Size{1600, 1200}}) {
        const std::string tag = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(tag);
        ASSERT_TRUE(ChooseSize(size.width, size.height));

        Autosave(folder + "\\Auto" + tag, 2);
        ASSERT_TRUE(GetImage());
        TestPicture kept;
        ASSERT_TRUE(KeptPicture(&kept));
        const uint32_t frame = ExpectTestPicture(kept, "the picture kept");
        if (size.width == 640) {
            // What a wrong conversion would give is far from the test picture.
            EXPECT_GT(RmseAgainstTestPicture(Flipped(kept)), kSameTestPictureRmse);
            EXPECT_GT(RmseAgainstTestPicture(ChannelsSwapped(kept)), kSameTestPictureRmse);
        }
        ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "\\Auto" + tag + "0000.bmp"); }, 5000));
        ExpectStillFile(folder + "\\Auto" + tag + "0000.bmp", frame);

        // The window shows that picture, at full size or shrunk to half.
        HWND window = App.StillWindow;
        PumpMessages(300);
        TestPicture shown = ClientAreaOnScreen(window);
        WaitFor([&] {
            shown = ClientAreaOnScreen(window);
            return PictureRmse(shown, ShrunkTo(kept, shown.Width, shown.Height)) <= kSameTestPictureRmse;
        }, 5000);
        EXPECT_EQ(shown.Width, size.width > 800 ? size.width / 2 : size.width);
        const double onScreen = PictureRmse(shown, ShrunkTo(kept, shown.Width, shown.Height));
        EXPECT_GE(onScreen, 0.0);
        EXPECT_LE(onScreen, kSameTestPictureRmse);
        if (size.width == 640) ExpectTestPicture(shown, "the still window");
        SaveScreenshot(window, std::string("still_window_") + GetParam().Name + "_" + tag);

        App.AutosaveImages = 0;
        Save(folder + "\\Saved" + tag + ".bmp", 2);
        ExpectStillFile(folder + "\\Saved" + tag + ".bmp", frame);
        Save(folder + "\\Saved" + tag + ".jpg", 1);
        ExpectStillFile(folder + "\\Saved" + tag + ".jpg", frame);

        Autosave(folder + "\\Auto" + tag, 1);
        ASSERT_TRUE(GetImage());
        TestPicture next;
        ASSERT_TRUE(KeptPicture(&next));
        const uint32_t nextFrame = ExpectTestPicture(next, "the next picture kept");
        ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "\\Auto" + tag + "0000.jpg"); }, 5000));
        ExpectStillFile(folder + "\\Auto" + tag + "0000.jpg", nextFrame);
        App.AutosaveImages = 0;
    }
    EXPECT_TRUE(MessageBoxesSeen().empty());
    RemoveWhenPassed(std::string("stills_format_") + GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Variants, StillFormatsTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.Name); });

// The converted variants with damaged frames among the whole ones (the RGB camera keeps its
// frames as delivered, short ones included).
class DamagedStillsTest : public StillFormatsTest {};

TEST_P(DamagedStillsTest, DamagedFramesWriteNothingAreSaidAndTheWholeOnesAreSaved) {
    Watchdog dog("damaged stills", 110000);
    ASSERT_TRUE(Start(simcam::kDamagedFrames));
    const std::string folder = FreshArtifactFolder(std::string("stills_damaged_") + GetParam().Name);
    ASSERT_TRUE(ChooseSize(640, 480));
    Autosave(folder + "\\Still", 2);
    // The still pin damages its frames 4 (cut to half), 9 (empty) and 14 (garbage in its
    // middle). A raw frame with garbage in it is a whole frame to anyone; a JPEG's is not.
    const bool jpeg = (GetParam().Flags & simcam::kFormatMjpg) != 0;
    const int triggers = jpeg ? 15 : 14;
    int good = 0, refused = 0;
    uint32_t shownFrame = 0;
    for (int i = 0; i < triggers; ++i) {
        SCOPED_TRACE(i);
        const size_t boxesBefore = MessageBoxesSeen().size();
        const LONG before = App.StillFrameReady;
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
        HWND window = App.StillWindow;
        ASSERT_TRUE(window);
        WaitFor([&] { return App.StillFrameReady != before || MessageBoxesSeen().size() != boxesBefore; }, 4000);
        if (App.StillFrameReady == before) {
            // Refused and said, or (an empty frame) never delivered: nothing new either way.
            if (MessageBoxesSeen().size() != boxesBefore) ++refused;
            PumpMessages(200);
            EXPECT_EQ(App.StillFrameReady, before);
            EXPECT_FALSE(IsWindowVisible(window));
            TestPicture still;
            if (good > 0 && KeptPicture(&still)) {
                uint32_t number = 0;
                EXPECT_TRUE(ReadStampByBrightness(still, &number));
                EXPECT_EQ(number, shownFrame);  // the earlier picture stays
            }
            continue;
        }
        TestPicture still;
        ASSERT_TRUE(KeptPicture(&still));
        shownFrame = ExpectTestPicture(still, "a whole frame");
        char name[32];
        snprintf(name, sizeof name, "\\Still%04d.bmp", good);
        ASSERT_TRUE(WaitFor([&] { return FileExists(folder + name); }, 5000)) << name;
        ExpectStillFile(folder + name, shownFrame);
        ++good;
    }
    EXPECT_EQ(good, triggers - (jpeg ? 3 : 2));
    EXPECT_EQ(refused, jpeg ? 2 : 1);  // cut short, and for a JPEG the garbage too
    PumpMessages(300);
    // One box for each: a whole frame in between starts a new streak.
    const auto boxes = MessageBoxesSeen();
    EXPECT_EQ(static_cast<int>(boxes.size()), refused);
    for (const SeenDialog& box : boxes) {
        EXPECT_NE(box.Text.find("The still picture could not be taken."), std::string::npos) << box.Text;
    }
    // Nothing but the whole frames' files, numbered without gaps.
    char next[32];
    snprintf(next, sizeof next, "\\Still%04d.bmp", good);
    EXPECT_FALSE(FileExists(folder + next));
    EXPECT_EQ(App.AutosaveCounter, good);
    App.AutosaveImages = 0;
    RemoveWhenPassed(std::string("stills_damaged_") + GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Variants, DamagedStillsTest, ::testing::ValuesIn(kVariants + 1, kVariants + 9),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.Name); });

struct ResolutionCase {
    const char* Name;
    unsigned long Flags;
    const GUID* Subtype;  // the format every size is taken in
};

const ResolutionCase kResolutionCases[] = {
    {"AllFour", simcam::kFormatYuy2 | simcam::kFormatNv12 | simcam::kFormatMjpg | simcam::kAlsoRgb24,
     &MEDIASUBTYPE_RGB24},
    {"Yuy2Nv12Mjpg", simcam::kFormatYuy2 | simcam::kFormatNv12 | simcam::kFormatMjpg, &MEDIASUBTYPE_YUY2},
    {"Nv12MjpgStillOnly", simcam::kFormatNv12 | simcam::kFormatMjpg | simcam::kStillFormatOnly, &MEDIASUBTYPE_NV12},
    {"Mjpg", simcam::kFormatMjpg, &MEDIASUBTYPE_MJPG},
};

class StillResolutionsTest : public StillAppTest, public ::testing::WithParamInterface<ResolutionCase> {};

// A still pin offering each size in several formats: each size listed once, taken in the
// format nearest to the picture.
TEST_P(StillResolutionsTest, EachSizeIsListedOnceAndChosenInThePreferredFormat) {
    Watchdog dog("still resolutions of several formats", 60000);
    ASSERT_TRUE(StartStills({SimCamera("Cam", GetParam().Flags), SimMicrophone()}));
    std::vector<std::string> texts;
    for (const auto& e : ReadMenu(StillMenu())) texts.push_back(e.Text);
    // Five sizes in two to four formats each: listed once each, in the pin's order.
    EXPECT_EQ(texts, (std::vector<std::string>{"1600 * 1200", "1280 * 1024", "1280 * 720", "640 * 480", "320 * 240"}));
    EXPECT_EQ(App.StillFormatCount, 5);
    EXPECT_EQ(App.StillWidth, 640);  // the default, found among the entries left
    GUID subtype = GUID_NULL;
    long width = 0, height = 0;
    ASSERT_TRUE(StillPinFormat(&subtype, &width, &height));
    EXPECT_TRUE(IsEqualGUID(subtype, *GetParam().Subtype));
    EXPECT_EQ(width, 640);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STILL_FIRST + 0, 0);
    ASSERT_TRUE(StillPinFormat(&subtype, &width, &height));
    EXPECT_TRUE(IsEqualGUID(subtype, *GetParam().Subtype));
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 1200);
    EXPECT_TRUE(App.StillGrabberInserted);
    // The grabber takes the pin's own type, whatever it is: nothing is put between them.
    ASSERT_TRUE(App.StillSampleGrabber);
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(App.StillSampleGrabber->GetConnectedMediaType(&connected), S_OK);
    EXPECT_TRUE(IsEqualGUID(connected.subtype, *GetParam().Subtype));
    ASSERT_GE(connected.cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader.biWidth, 1600);
    FreeMediaType(connected);
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, StillResolutionsTest, ::testing::ValuesIn(kResolutionCases),
                         [](const ::testing::TestParamInfo<ResolutionCase>& info) {
                             return std::string(info.param.Name);
                         });

// A JPEG file's bytes of the test frame of that size.
std::vector<uint8_t> JpegFrame(const std::string& folder, int width, int height, uint32_t number) {
    const std::string path = folder + "\\frame.jpg";
    const std::vector<uint8_t> frame = TestFrame(width, height, number);
    if (!imaging::WriteJpegFile(width, height, frame.data(), frame.size(), path.c_str(), 90, 0, 0)) return {};
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    DeleteFileA(path.c_str());
    return bytes;
}

using MjpgStillFramesTest = StillAppTest;

// Motion-JPEG frames handed to the callback as the grabber would: empty, cut short, of
// another size; each streak of them is said once, and a whole frame in between is kept.
TEST_F(MjpgStillFramesTest, BrokenFramesAreRefusedAndAWholeOneIsKept) {
    Watchdog dog("broken MJPG frames", 90000);
    ASSERT_TRUE(StartStills({SimCamera("Cam", simcam::kFormatMjpg | simcam::kStillFormatOnly), SimMicrophone()}));
    ASSERT_EQ(App.StillWidth, 640);
    const std::string folder = FreshArtifactFolder("stills_broken_mjpg");
    const std::vector<uint8_t> whole = JpegFrame(folder, 640, 480, 5);
    const std::vector<uint8_t> other = JpegFrame(folder, 320, 240, 6);
    ASSERT_GT(whole.size(), 1000u);
    ASSERT_GT(other.size(), 1000u);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
    TestPicture expected;
    const std::vector<uint8_t> raw = TestFrame(640, 480, 5);
    ASSERT_TRUE(PictureFromDibPixels(raw.data(), raw.size(), 640, 480, true, &expected));
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Still", folder.c_str());
    App.ImageFileType = 2;
    App.AutosaveCounter = 0;
    App.AutosaveImages = 1;

    struct Step { const char* name; const std::vector<uint8_t>* frame; size_t length; bool kept; size_t boxes; };
    const Step steps[] = {
        {"whole", &whole, whole.size(), true, 0},
        {"zero length", &whole, 0, false, 1},
        {"cut short", &cut, cut.size(), false, 1},  // the same streak: no second box
        {"another size", &other, other.size(), false, 1},
        {"whole again", &whole, whole.size(), true, 1},
        {"cut short after a whole one", &cut, cut.size(), false, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const LONG before = App.StillFrameReady;
        ASSERT_EQ(DeliverFrame(step.frame->data(), step.length), S_OK);
        PumpMessages(300);
        EXPECT_EQ(App.StillFrameReady, before + (step.kept ? 1 : 0));
        EXPECT_EQ(MessageBoxesSeen().size(), step.boxes);
        TestPicture kept;
        ASSERT_TRUE(KeptPicture(&kept));
        const double rmse = PictureRmse(kept, expected);
        EXPECT_GE(rmse, 0.0);
        EXPECT_LE(rmse, kSameTestPictureRmse);  // a refused frame leaves the whole one in place
    }
    // Two whole frames, two files: nothing for the broken ones.
    EXPECT_EQ(App.AutosaveCounter, 2);
    EXPECT_TRUE(FileExists(folder + "\\Still0001.bmp"));
    EXPECT_FALSE(FileExists(folder + "\\Still0002.bmp"));
    App.AutosaveImages = 0;
    RemoveWhenPassed("stills_broken_mjpg");
}

using TopDownStillTest = StillAppTest;

// A pin of top-down RGB rows: its frames are turned bottom-up when kept, so the window and the
// files must use the picture's own row order, not the pin's.
TEST_F(TopDownStillTest, IsShownAndWrittenTheRightWayUp) {
    Watchdog dog("top-down RGB still", 90000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    ASSERT_EQ(App.StillWidth, 640);
    ASSERT_EQ(App.StillHeight, 480);
    // GetImage opens the still window (with the camera's own frame); the frames below follow.
    const LONG before = App.StillFrameReady;
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
    ASSERT_TRUE(WaitFor([&] { return App.StillFrameReady != before && App.StillWindow && IsWindowVisible(App.StillWindow); },
                        10000));
    StillFrameForm form;
    form.Kind = StillFrameKind::Converted;
    form.Layout.Format = imaging::FrameFormat::Bgr24;
    form.Layout.Width = 640;
    form.Layout.Height = 480;
    form.Layout.TopDown = true;
    SetStillFrameForm(form);
    App.StillHeight = -480;  // what such a pin's format says
    const std::vector<uint8_t> bottomUp = TestFrame(640, 480, 12);
    const size_t row = bottomUp.size() / 480;
    std::vector<uint8_t> topDown(bottomUp.size());
    for (size_t y = 0; y < 480; ++y)
        std::copy(bottomUp.begin() + static_cast<long>(row * (479 - y)), bottomUp.begin() + static_cast<long>(row * (480 - y)),
                  topDown.begin() + static_cast<long>(row * y));

    const std::string folder = FreshArtifactFolder("stills_top_down");
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Still", folder.c_str());
    App.AutosaveCounter = 0;
    App.AutosaveImages = 1;
    App.ImageFileType = 0;
    ASSERT_EQ(DeliverFrame(topDown), S_OK);
    App.ImageFileType = 1;
    ASSERT_EQ(DeliverFrame(topDown), S_OK);
    PumpMessages(500);
    App.AutosaveImages = 0;
    EXPECT_TRUE(MessageBoxesSeen().empty());

    TestPicture expected;
    ASSERT_TRUE(PictureFromDibPixels(bottomUp.data(), bottomUp.size(), 640, 480, true, &expected));
    TestPicture bmp, jpeg;
    const bool haveBmp = ReadBmpPicture(folder + "\\Still0000.bmp", &bmp);
    const bool haveJpeg = ReadJpegPicture(folder + "\\Still0001.jpg", &jpeg);
    EXPECT_TRUE(haveBmp);
    EXPECT_TRUE(haveJpeg);
    InvalidateRect(App.StillWindow, nullptr, TRUE);
    PumpMessages(300);
    const TestPicture shown = ClientAreaOnScreen(App.StillWindow);
    struct Seen { const char* what; const TestPicture* picture; bool present; };
    const Seen seen[] = {{"the BMP file", &bmp, haveBmp}, {"the JPEG file", &jpeg, haveJpeg}, {"the still window", &shown, true}};
    for (const Seen& s : seen) {
        if (!s.present) continue;
        SCOPED_TRACE(s.what);
        // Red below, blue above: upside down, the two halves change places.
        const double rmse = PictureRmse(*s.picture, expected);
        EXPECT_GE(rmse, 0.0);
        EXPECT_LE(rmse, kSameTestPictureRmse);
        uint32_t frame = 0;
        EXPECT_TRUE(ReadStampByBrightness(*s.picture, &frame));
        EXPECT_EQ(frame, 12u);
    }
    SetStillFrameForm(StillFrameForm());
    RemoveWhenPassed("stills_top_down");
}

}  // namespace
