// Webcams of other makers: cameras that deliver YUY2, NV12 or Motion-JPEG (with and without
// Huffman tables) instead of RGB24, and one offering several. For each: the subtype the program
// keeps, the live picture (moving, and the camera's test picture), the frame rate in the status
// line, and a recording with sound that the host check reads back (codec, frames, decoding).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/app_state.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"
#include "tests/support/dialog_script.h"
#include "tests/app/recording/recording_fixture.h"
#include "tests/support/avifile_reader.h"
#include "tests/support/message_pump.h"
#include "tests/support/picture_compare.h"
#include "tests/support/screenshot.h"

namespace {

struct FormatCase {
    const char* Name;
    unsigned long Flags;
    GUID Subtype;          // what the program keeps
    bool Converted;        // the preview goes through our converter
    const char* Codec;     // the video stream's tag in the file
};

const FormatCase kCases[] = {
    {"yuy2", simcam::kFormatYuy2, MEDIASUBTYPE_YUY2, true, "YUY2"},
    // With a preview pin of its own the preview converts that pin's frames, not a split capture pin's.
    {"yuy2_preview_pin", simcam::kFormatYuy2 | simcam::kPreviewPin, MEDIASUBTYPE_YUY2, true, "YUY2"},
    {"nv12", simcam::kFormatNv12, MEDIASUBTYPE_NV12, true, "NV12"},
    {"mjpg", simcam::kFormatMjpg, MEDIASUBTYPE_MJPG, true, "MJPG"},
    {"mjpg_no_huffman", simcam::kFormatMjpg | simcam::kMjpgNoHuffman, MEDIASUBTYPE_MJPG, true, "MJPG"},
    // Listed MJPG first: YUY2 is taken before it.
    {"yuy2_before_mjpg", simcam::kFormatMjpg | simcam::kFormatYuy2, MEDIASUBTYPE_YUY2, true, "YUY2"},
    // Offered in every format: RGB24 is taken first and needs no converter.
    {"rgb_among_others", simcam::kFormatMjpg | simcam::kFormatYuy2 | simcam::kAlsoRgb24, MEDIASUBTYPE_RGB24, false,
     ""},
};

struct VideoFormat {
    GUID Subtype = GUID_NULL;
    long Width = 0, Height = 0;
    double Fps = 0;
};

VideoFormat CurrentFormat() {
    VideoFormat f;
    MediaType type;
    if (!App.VideoStreamConfig || App.VideoStreamConfig->GetFormat(type.Put()) != S_OK || !type.Get().pbFormat ||
        type.Get().cbFormat < sizeof(VIDEOINFOHEADER)) {
        return f;
    }
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Get().pbFormat);
    f.Subtype = type.Get().subtype;
    f.Width = vih->bmiHeader.biWidth;
    f.Height = std::labs(vih->bmiHeader.biHeight);
    f.Fps = vih->AvgTimePerFrame > 0 ? 1e7 / static_cast<double>(vih->AvgTimePerFrame) : 0;
    return f;
}

bool HasFilter(const std::string& name) {
    const std::vector<std::string> names = GraphFilterNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The video window's picture on the screen, as the camera's frames are compared.
TestPicture VideoOnScreen() {
    TestPicture picture;
    long left = 0, top = 0, width = 0, height = 0;
    if (!App.VideoWindow || FAILED(App.VideoWindow->GetWindowPosition(&left, &top, &width, &height))) return picture;
    // Placed at the client area's origin (its position reads in screen terms under Wine).
    POINT origin{0, 0};
    ClientToScreen(App.MainWindow, &origin);
    const RECT r{origin.x, origin.y, origin.x + width, origin.y + height};
    const std::vector<uint32_t> pixels = CaptureScreenRect(r);
    if (pixels.size() != static_cast<size_t>(width) * height) return picture;
    picture.Width = static_cast<int>(width);
    picture.Height = static_cast<int>(height);
    for (uint32_t p : pixels) {
        picture.Bgr.push_back(static_cast<uint8_t>(p & 0xFF));
        picture.Bgr.push_back(static_cast<uint8_t>((p >> 8) & 0xFF));
        picture.Bgr.push_back(static_cast<uint8_t>((p >> 16) & 0xFF));
    }
    return picture;
}

// Two looks at the live picture a little apart: both the test picture, of later frames; and
// the rate in the status line, which counts the capture pin's frames (a camera previewing from
// a preview pin of its own delivers none there).
void ExpectLivePicture(const std::string& name, bool rateShown = true) {
    ASSERT_TRUE(App.Previewing) << name;
    PumpMessages(1000);
    uint32_t first = 0, second = 0;
    const TestPicture a = VideoOnScreen();
    PumpMessages(500);
    const TestPicture b = VideoOnScreen();
    SaveScreenshot(App.MainWindow, "camera_format_" + name);
    const double rmseA = RmseAgainstTestPicture(a, &first);
    const double rmseB = RmseAgainstTestPicture(b, &second);
    EXPECT_GE(rmseA, 0) << name << ": no stamp on the screen";
    EXPECT_LE(rmseA, kSameTestPictureRmse) << name;
    EXPECT_GE(rmseB, 0) << name << ": no stamp on the screen";
    EXPECT_LE(rmseB, kSameTestPictureRmse) << name;
    EXPECT_GT(second, first) << name << ": the picture does not move";
    if (rateShown) {
        EXPECT_TRUE(WaitFor([] { return StatusText().find(" framerate ") != std::string::npos; }, 3000))
            << name << ": " << StatusText();
    }
}

class CameraFormatsTest : public RecordingTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CameraFormatsTest, PreviewsAndRecordsTheFormatAsDelivered) {
    const FormatCase& c = GetParam();
    StartWithAudio({SimCamera("Cam", c.Flags), SimMicrophone("Mic")});
    const VideoFormat format = CurrentFormat();
    EXPECT_TRUE(IsEqualGUID(format.Subtype, c.Subtype));
    EXPECT_EQ(HasFilter("Frame Converter"), c.Converted);
    ExpectLivePicture(c.Name, !(c.Flags & simcam::kPreviewPin));

    const std::string file = std::string("format_") + c.Name + ".avi";
    Start(file);
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    // The recording's own preview is converted as well.
    EXPECT_EQ(HasFilter("Frame Converter"), c.Converted);
    EXPECT_TRUE(App.VideoWindow);
    PumpMessages(2500);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    EXPECT_FALSE(App.Capturing);
    const long frames = FinalStatusFrames();
    ASSERT_GE(frames, 0) << StatusText();
    KeepFile(file, format.Width, format.Height, format.Fps, frames, 1, frames, 5, c.Codec);
    EXPECT_TRUE(App.Previewing);  // the preview is back after the recording
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

INSTANTIATE_TEST_SUITE_P(Webcams, CameraFormatsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.Name); });

// Every 5th frame is damaged in turn: cut short, empty, or garbage inside. The preview goes
// on past them; the file leaves out the cut and empty ones (2 of every 15 frames) and keeps
// the others as the camera sent them (a JPEG with garbage in its entropy-coded data then
// decodes with errors, as it came: no codec is given for the check to decode cleanly).
struct DamagedCase {
    const char* Name;
    unsigned long Flags;
    const char* Codec;
};

const DamagedCase kDamagedCases[] = {{"yuy2", simcam::kFormatYuy2, "YUY2"}, {"mjpg", simcam::kFormatMjpg, ""}};

class DamagedFramesTest : public RecordingTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFramesTest, AreLeftOutOfTheFileAndPreviewAndRecordingGoOn) {
    const DamagedCase& c = GetParam();
    StartWithAudio({SimCamera("Cam", c.Flags | simcam::kDamagedFrames), SimMicrophone("Mic")});
    ExpectLivePicture(std::string("damaged_") + c.Name);
    const VideoFormat format = CurrentFormat();
    const std::string file = std::string("damaged_") + c.Name + ".avi";
    Start(file);
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    PumpMessages(3000);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    const long frames = FinalStatusFrames();
    ASSERT_GE(frames, 0) << StatusText();
    // With the sound as master stream the frames kept share the sound's time: the file's rate
    // is the camera's less the frames left out.
    KeepFile(file, format.Width, format.Height, format.Fps * 13 / 15, frames * 13 / 15, 1, -1, 8, c.Codec);
    EXPECT_TRUE(App.Previewing);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());

    // Every frame in the file is a whole one: a raw frame of its full size, a JPEG from its
    // start marker to its end marker.
    AviFileContents contents;
    ASSERT_TRUE(ReadWithAviFile(std::wstring(script_.file.begin(), script_.file.end()), &contents));
    EXPECT_GE(contents.Frames.size(), static_cast<size_t>(frames * 12 / 15));
    const bool jpeg = (c.Flags & simcam::kFormatMjpg) != 0;
    for (size_t i = 0; i < contents.Frames.size(); ++i) {
        const std::string& f = contents.Frames[i];
        if (jpeg) {
            ASSERT_GE(f.size(), 4u) << i;
            EXPECT_EQ(f.substr(0, 2), "\xFF\xD8") << "frame " << i;
            EXPECT_EQ(f.substr(f.size() - 2), "\xFF\xD9") << "frame " << i;
        } else {
            EXPECT_EQ(f.size(), static_cast<size_t>(format.Width * format.Height * 2)) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Webcams, DamagedFramesTest, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.Name); });

}  // namespace
