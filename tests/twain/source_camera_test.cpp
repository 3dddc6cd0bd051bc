// The source's camera access driven in-process against the simulated devices and the
// simulated still-image service: launch by the camera's buttons, matching the configured
// camera, the preview and still graph, still sizes, still pictures through the driver, and
// what happens at module unload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/raw_still.h"
#include "media/media_types.h"
#include "simsti/simsti_config.h"
#include "tests/support/message_pump.h"
#include "tests/support/picture_compare.h"
#include "tests/twain/source_camera_fixture.h"
#include "tests/twain/twain_fixture.h"
#include "twain/protocol/source_state.h"
#include "twain/source/camera_source.h"
#include "twain/source/folder_name.h"

namespace {

// A missing file, an empty file and a failed read all come back as an empty vector, so callers
// check the size before they look at an offset.
std::vector<uint8_t> ReadAll(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    const DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    if (size && !ReadFile(file, bytes.data(), size, &got, nullptr)) got = 0;
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

std::wstring RawPath() {
    wchar_t path[MAX_PATH];
    EXPECT_TRUE(RawStillPath(path, MAX_PATH));
    return path;
}

std::string TempFile(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

// Copies the bytes because BMP offsets such as 2 and 10 are not aligned for an int32_t. The caller
// must know that four bytes exist at that offset.
int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Lays out a raw still: a 24-byte header with the width at 16 and the height at 20, then the
// pixels. The pattern i * 13 kept to one byte (20 gives 260, stored as 4) repeats only after 256
// bytes, so a copy shifted by a few bytes does not compare equal.
std::vector<uint8_t> RawStillBytes(int32_t width, int32_t height, size_t pixelBytes) {
    std::vector<uint8_t> b(24 + pixelBytes);
    std::memcpy(b.data() + 16, &width, 4);
    std::memcpy(b.data() + 20, &height, 4);
    for (size_t i = 0; i < pixelBytes; ++i) b[24 + i] = static_cast<uint8_t>(i * 13);
    return b;
}

// ---- launch by the camera's buttons ----

TEST_F(SourceCameraTest, LaunchInformationDecidesTheFlagsAndOpensNoCamera) {
    struct Case {
        const wchar_t* Event;  // null: not launched by an event
        StillImageLaunch Launch;
        bool Button, Auto;
    } cases[] = {
        {nullptr, StillImageLaunch::None, false, false},
        {kButtonEvent, StillImageLaunch::Button, true, false},
        {kAutoTransferEvent, StillImageLaunch::AutoTransfer, true, true},
        {L"{e76f3028-ca52-468E-b06e-2f32e2f6b59e}", StillImageLaunch::AutoTransfer, true, true},  // case is ignored
        {L"{E76F3029-CA52-468e-B06E-2F32E2F6B59E}", StillImageLaunch::None, false, false},  // another event
    };
    ASSERT_TRUE(UseSimulatedDevices({SimCamera()}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Event ? std::string(c.Event, c.Event + wcslen(c.Event)) : "no event");
        Session.LaunchedByButton = Session.AutoTransfer = false;
        manager_ = std::make_unique<SourceCameraManager>();
        ScopedVariable event(simsti::kLaunchEventVariable, c.Event);
        ScopedVariable device(simsti::kLaunchDeviceVariable, L"STI\\camera 7");
        ASSERT_TRUE(manager_->OpenCameraAtDialogStart());
        ASSERT_NE(SimStiLiveObjects(), -1) << "the simulated still-image service is not the one loaded";
        // Kept loaded here, so its count can be read after the manager lets it go.
        HMODULE keep = LoadLibraryW(L"sti.dll");
        EXPECT_EQ(manager_->LastLaunch(), c.Launch);
        EXPECT_EQ(Session.LaunchedByButton, c.Button);
        EXPECT_EQ(Session.AutoTransfer, c.Auto);
        EXPECT_EQ(manager_->HasStillImageDevice(), c.Button);
        // A launch by a button opens no camera; otherwise the configured camera is opened.
        EXPECT_EQ(manager_->CurrentCamera() == nullptr, c.Button);
        const std::wstring log = SimStiLog();
        EXPECT_EQ(log.find(L"Create(2);Launch;"), 0u) << std::string(log.begin(), log.end());
        if (c.Button) {
            EXPECT_NE(log.find(L"CreateDevice(STI\\camera 7,3);GetDeviceInfo(STI\\camera 7);"), std::wstring::npos);
        } else {
            EXPECT_EQ(log.find(L"CreateDevice"), std::wstring::npos);
        }
        manager_->CloseStillImageService();
        EXPECT_EQ(SimStiLiveObjects(), 0) << "instance and device released";
        ResetSimStiLog();
        FreeLibrary(keep);
    }
}

TEST_F(SourceCameraTest, FlagsStaySetForLaterDialogStarts) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera()}));
    {
        ScopedVariable event(simsti::kLaunchEventVariable, kAutoTransferEvent);
        ASSERT_TRUE(manager_->OpenCameraAtDialogStart());
    }
    // The next start finds no launch, and the module flags keep their values.
    ASSERT_TRUE(manager_->OpenCameraAtDialogStart());
    EXPECT_EQ(manager_->LastLaunch(), StillImageLaunch::None);
    EXPECT_TRUE(Session.LaunchedByButton);
    EXPECT_TRUE(Session.AutoTransfer);
    EXPECT_NE(manager_->CurrentCamera(), nullptr);
}

TEST_F(SourceCameraTest, WithoutTheStillImageServiceMatchingIsRefused) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera()}));
    // Stays set to the end of the test, so the dialog start below meets the same refusal as the
    // direct call.
    ScopedVariable fails(simsti::kCreateFailsVariable, L"1");
    EXPECT_FALSE(manager_->OpenStillImageService());
    // A value that no match here could give shows that a refused call leaves the count alone
    // instead of writing 0.
    int count = 7;
    EXPECT_FALSE(manager_->MatchCameras(&count));
    EXPECT_EQ(count, 7);
    // The dialog start opens no camera, so the dialog then reports the video error.
    EXPECT_TRUE(manager_->OpenCameraAtDialogStart());
    EXPECT_EQ(manager_->CurrentCamera(), nullptr);
    EXPECT_FALSE(manager_->StartCameraVideo(PreviewWindow()));
}

// ---- matching the configured camera ----

TEST_F(SourceCameraTest, TwoCamerasWithTheNameBothMatchAndTheLastIsOpened) {
    const int count = Match({SimCamera(), SimCamera("Orvanta Other Camera"), SimCamera(), SimMicrophone()});
    ASSERT_EQ(count, 2);
    ASSERT_EQ(manager_->Devices().size(), 3u) << "video inputs only";
    // These are positions among the video inputs: the configured name sits at 0 and 2, with the
    // other camera at 1 between them.
    EXPECT_EQ(manager_->Matches(), (std::vector<int>{0, 2}));
    ASSERT_TRUE(manager_->OpenCameraAtDialogStart());
    ASSERT_NE(manager_->CurrentCamera(), nullptr);
    EXPECT_TRUE(manager_->CurrentCamera()->Valid);
    EXPECT_NE(manager_->CurrentCamera()->KsHandle, nullptr);
    EXPECT_EQ(std::wstring(manager_->OpenedDeviceName()), manager_->Devices()[2].DisplayName);
    // Both cameras carry the same configured name, so the display names must differ for the checks
    // to tell which one was opened.
    EXPECT_NE(manager_->Devices()[0].DisplayName, manager_->Devices()[2].DisplayName);
    // Opening the first one replaces the camera.
    ASSERT_TRUE(manager_->OpenCamera(0));
    EXPECT_EQ(std::wstring(manager_->OpenedDeviceName()), manager_->Devices()[0].DisplayName);
    // OpenCamera takes a position in Matches(), not a device number. There is a device 2, but the
    // two matches are numbered 0 and 1, so 2 is refused.
    EXPECT_FALSE(manager_->OpenCamera(2)) << "only match numbers can be opened";
    EXPECT_FALSE(manager_->OpenCamera(-1));
}

// The comparison is exact: another letter case, a trailing blank or a missing word each rule a
// device out. The second row finds device 1 because that one is spelled in lower case. The long
// name has 37 characters, so it cannot fit in 32 bytes.
TEST_F(SourceCameraTest, OnlyTheExactNameMatches) {
    struct Case {
        const char* Configured;  // null: no value
        std::vector<int> Matches;
    } cases[] = {
        {kCameraName, {0}},
        {"orvanta nb pc camera", {1}},
        {"ORVANTA NB PC CAMERA", {}},
        {"Orvanta NB PC Camera ", {}},
        {"Orvanta NB PC", {}},
        {nullptr, {}},
        {"", {}},
        // Too long for the 32-byte buffer: matches nothing, even where a device carries it.
        {"Orvanta NB PC Camera with a long name", {}},
        {"..\\..\\..\\windows\\system32", {}},
    };
    ASSERT_TRUE(UseSimulatedDevices({SimCamera(), SimCamera("orvanta nb pc camera"),
                                     SimCamera("Orvanta NB PC Camera with a long name")}));
    ASSERT_TRUE(manager_->OpenStillImageService());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Configured ? c.Configured : "(no value)");
        // The configured name changes on every turn while the devices and the service stay, so
        // MatchCameras has to read it afresh at each call.
        ScopedRegistryValue name("DeviceName", c.Configured);
        int count = -1;
        ASSERT_TRUE(manager_->MatchCameras(&count));
        EXPECT_EQ(count, static_cast<int>(c.Matches.size()));
        EXPECT_EQ(manager_->Matches(), c.Matches);
    }
}

TEST_F(SourceCameraTest, NoDeviceOrNoKeyIsAFailure) {
    ASSERT_TRUE(UseSimulatedDevices({SimMicrophone()}));
    ASSERT_TRUE(manager_->OpenStillImageService());
    int count = 5;
    EXPECT_FALSE(manager_->MatchCameras(&count)) << "no video input at all";
    EXPECT_EQ(count, 5);
    // The devices are exchanged with the service still open; the successful match at the end shows
    // that each call looks at the devices again.
    ASSERT_TRUE(UseSimulatedDevices({SimCamera()}));
    {
        ScopedMissingSourceKey missing;
        EXPECT_FALSE(manager_->MatchCameras(&count)) << "no registry key";
        EXPECT_EQ(count, 5);
        // A failed match does not fail the dialog start: it returns true with no camera. Only a
        // camera that was found but cannot be opened makes it return false.
        EXPECT_TRUE(manager_->OpenCameraAtDialogStart());
        EXPECT_EQ(manager_->CurrentCamera(), nullptr);
    }
    EXPECT_TRUE(manager_->MatchCameras(&count));
    EXPECT_EQ(count, 1);
}

// With 15 other cameras ahead, the configured one is the sixteenth device and falls past the limit
// of 15. Once the first is erased it moves up to index 14 and matches.
TEST_F(SourceCameraTest, TheSixteenthDeviceIsNeverConsidered) {
    std::vector<SimDevice> devices;
    for (int i = 0; i < 15; ++i) devices.push_back(SimCamera("Camera " + std::to_string(i)));
    devices.push_back(SimCamera());
    EXPECT_EQ(Match(devices), 0);
    EXPECT_EQ(manager_->Devices().size(), 15u);
    devices.erase(devices.begin());
    EXPECT_EQ(Match(devices), 1);
}

TEST_F(SourceCameraTest, ACameraThatCannotBeOpenedEndsTheDialogStart) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera(kCameraName, simcam::kBindFails)}));
    EXPECT_FALSE(manager_->OpenCameraAtDialogStart());
    EXPECT_FALSE(manager_->HasStillImageService()) << "the still-image connection is ended";
    ASSERT_NE(manager_->CurrentCamera(), nullptr) << "the camera stays current, not valid";
    EXPECT_FALSE(manager_->CurrentCamera()->Valid);
    // This call discards the invalid camera, so it has to come after the checks that still read
    // CurrentCamera.
    EXPECT_FALSE(manager_->StartCameraVideo(PreviewWindow()));
    EXPECT_EQ(manager_->CurrentCamera(), nullptr) << "an invalid camera is destroyed by the video start";
}

// ---- preview, still branch and still sizes ----

TEST_F(SourceCameraTest, VideoStartPreviewsWithTheStillBranchAndListsTheStillSizes) {
    ASSERT_EQ(Match({SimCamera()}), 1);
    ASSERT_TRUE(manager_->OpenCamera(0));
    ASSERT_TRUE(manager_->StartCameraVideo(PreviewWindow()));
    // The pointer is used again after StopCameraVideo, which is allowed only because stopping
    // leaves the camera object in place.
    SourceCamera* camera = manager_->CurrentCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->StillPinPresent);
    EXPECT_TRUE(camera->PreviewRendered);
    EXPECT_TRUE(camera->StillBranchBuilt);
    EXPECT_TRUE(camera->Running);
    EXPECT_TRUE(camera->PreviewShown);
    BITMAPINFOHEADER headers[kMaxStillFormats] = {};
    int count = 0;
    ASSERT_TRUE(manager_->GetStillSizes(headers, &count));
    ASSERT_EQ(count, 4);
    // The place in this table is the index that SelectStillSize takes, so 2 stands for 640x480.
    const int expected[][2] = {{1600, 1200}, {1280, 1024}, {640, 480}, {320, 240}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(headers[i].biWidth, expected[i][0]);
        EXPECT_EQ(headers[i].biHeight, expected[i][1]);
    }
    // The preview window sits in the owner's client area.
    HWND child = GetWindow(window_, GW_CHILD);
    ASSERT_NE(child, nullptr);
    RECT r;
    GetClientRect(child, &r);
    EXPECT_GT(r.right, 0);
    // Stopping releases the graph, not the camera; the video starts again.
    manager_->StopCameraVideo();
    EXPECT_FALSE(camera->Graph);
    EXPECT_FALSE(camera->Running);
    EXPECT_EQ(manager_->CurrentCamera(), camera);
    ASSERT_TRUE(manager_->StartCameraVideo(PreviewWindow()));
    EXPECT_TRUE(camera->Running);
    EXPECT_TRUE(camera->StillBranchBuilt);
}

// The preview does not depend on the still pin: the graph runs without a still branch. Asking for
// sizes then fails, and the marks 123 and 77 show that neither the headers nor the count were
// written.
TEST_F(SourceCameraTest, ADeviceWithoutStillPinPreviewsWithoutSizes) {
    ASSERT_EQ(Match({SimCamera(kCameraName, simcam::kNoStillPin)}), 1);
    ASSERT_TRUE(manager_->OpenCamera(0));
    ASSERT_TRUE(manager_->StartCameraVideo(PreviewWindow()));
    SourceCamera* camera = manager_->CurrentCamera();
    EXPECT_TRUE(camera->Running);
    EXPECT_FALSE(camera->StillPinPresent);
    EXPECT_FALSE(camera->StillBranchBuilt);
    BITMAPINFOHEADER headers[kMaxStillFormats] = {};
    headers[0].biWidth = 123;
    int count = 77;
    EXPECT_FALSE(manager_->GetStillSizes(headers, &count));
    EXPECT_EQ(count, 77);
    EXPECT_EQ(headers[0].biWidth, 123);
}

// The answers differ by operation. Asking for sizes and showing the two property pages succeed
// without doing anything, while choosing a size, taking a still and starting the video fail. A
// true from GetStillSizes is therefore no proof that the count was written.
TEST_F(SourceCameraTest, WithoutACameraTheForwardedOperationsAnswerAsStated) {
    BITMAPINFOHEADER headers[kMaxStillFormats] = {};
    int count = 9;
    EXPECT_TRUE(manager_->GetStillSizes(headers, &count));
    EXPECT_EQ(count, 9);
    EXPECT_FALSE(manager_->SelectStillSize(0));
    BYTE buffer[64];
    DWORD bytes = sizeof buffer;
    EXPECT_FALSE(manager_->TakeStill(buffer, &bytes));
    EXPECT_TRUE(manager_->ShowCameraSettings());
    EXPECT_TRUE(manager_->ShowCameraFormat());
    EXPECT_FALSE(manager_->StartCameraVideo(PreviewWindow()));
    manager_->StopCameraVideo();
}

// ---- still pictures ----

class SourceStillTest : public SourceCameraTest {
protected:
    // The order matters, since OpenCamera takes a match number and StartCameraVideo needs an
    // opened camera. camera_ is only borrowed from manager_ and is stale once the base TearDown
    // resets the manager.
    void SetUp() override {
        SourceCameraTest::SetUp();
        ASSERT_EQ(Match({SimCamera()}), 1);
        ASSERT_TRUE(manager_->OpenCamera(0));
        ASSERT_TRUE(manager_->StartCameraVideo(PreviewWindow()));
        camera_ = manager_->CurrentCamera();
        buffer_.assign(imaging::kRawStillBufferBytes, 0);
    }
    void TearDown() override {
        DeleteFileA(bmp_.c_str());
        SourceCameraTest::TearDown();
    }
    // Takes a still and writes its BMP; the raw file as the driver left it.
    std::vector<uint8_t> TakeAndWrite(DWORD* bytes) {
        *bytes = static_cast<DWORD>(buffer_.size());
        // bytes goes in as the room in the buffer and comes out as the length of the still, which
        // WriteStillBmp then needs to check the rows.
        EXPECT_TRUE(manager_->TakeStill(buffer_.data(), bytes));
        EXPECT_TRUE(SourceCameraManager::WriteStillBmp(bmp_.c_str(), buffer_.data(), *bytes));
        return ReadAll(RawPath());
    }

    SourceCamera* camera_ = nullptr;
    std::vector<uint8_t> buffer_;
    std::string bmp_ = TempFile("source_still_test.bmp");
};

TEST_F(SourceStillTest, TakeStillGivesABmpWhosePixelsAreTheRawFiles) {
    DWORD bytes = 0;
    const std::vector<uint8_t> raw = TakeAndWrite(&bytes);
    ASSERT_GT(raw.size(), 24u);
    EXPECT_EQ(bytes, raw.size());
    EXPECT_EQ(Le32(raw, 16), 1600) << "the still pin runs in the first table entry";
    EXPECT_EQ(Le32(raw, 20), 1200);
    const std::vector<uint8_t> bmp = ReadAll(std::wstring(bmp_.begin(), bmp_.end()));
    // The 24-byte raw header gives way to 54 bytes of BMP headers. At 1600x1200 with three bytes a
    // pixel, 5,760,000 pixel bytes make a raw file of 5,760,024 and a BMP of 5,760,054.
    ASSERT_EQ(bmp.size(), 54 + raw.size() - 24);
    EXPECT_EQ(Le32(bmp, 2), static_cast<int32_t>(bmp.size()));
    EXPECT_EQ(Le32(bmp, 10), 54);
    EXPECT_EQ(Le32(bmp, 18), 1600);
    EXPECT_EQ(Le32(bmp, 22), 1200);
    EXPECT_EQ(0, std::memcmp(bmp.data() + 54, raw.data() + 24, raw.size() - 24));
}

TEST_F(SourceStillTest, ChoosingAStillSizeWhileRunningRebuildsTheStillBranch) {
    // The graph is already running here, so the flags are checked right after the call to show
    // that it was started again, and a real still then confirms the new size.
    ASSERT_TRUE(manager_->SelectStillSize(2));
    EXPECT_EQ(camera_->SelectedStillFormat, 2);
    EXPECT_TRUE(camera_->Running);
    EXPECT_TRUE(camera_->StillBranchBuilt);
    EXPECT_TRUE(camera_->PreviewRendered);
    DWORD bytes = 0;
    const std::vector<uint8_t> raw = TakeAndWrite(&bytes);
    ASSERT_GT(raw.size(), 24u);
    EXPECT_EQ(Le32(raw, 16), 640);
    EXPECT_EQ(Le32(raw, 20), 480);
    // A size outside the table is refused and changes nothing.
    for (int index : {4, 16, -1, 1000}) {
        // Index 4 is one past the four sizes; the other values lie farther out on both sides.
        EXPECT_FALSE(manager_->SelectStillSize(index)) << index;
        EXPECT_EQ(camera_->SelectedStillFormat, 2);
        EXPECT_TRUE(camera_->Running);
    }
}

TEST_F(SourceStillTest, AStillTheDriverCannotWriteFails) {
    // A folder in the raw file's place: the driver cannot write it, the source cannot read it.
    const std::wstring raw = RawPath();
    DeleteFileW(raw.c_str());
    ASSERT_TRUE(CreateDirectoryW(raw.c_str(), nullptr));
    DWORD bytes = static_cast<DWORD>(buffer_.size());
    EXPECT_FALSE(manager_->TakeStill(buffer_.data(), &bytes));
    RemoveDirectoryW(raw.c_str());
    // The folder is gone by now, so this refusal comes from the null buffer with no room.
    bytes = 0;
    EXPECT_FALSE(manager_->TakeStill(nullptr, &bytes));
}

TEST_F(SourceStillTest, FrameCallbackKeepsTheLastFrameWithinItsBuffer) {
    StillFrameCallback& callback = camera_->FrameCallback;
    void* out = nullptr;
    EXPECT_EQ(callback.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
    EXPECT_EQ(out, &callback);
    // out still holds the callback from the call before, so finding null afterwards proves that
    // the failing call cleared it, as COM requires.
    EXPECT_EQ(callback.QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(callback.AddRef(), 2u);
    EXPECT_EQ(callback.Release(), 1u);
    // Offers 4096 bytes more than the buffer holds. The copy has to stop at kFrameBufferBytes, and
    // the last byte kept shows that it went all the way to that end.
    std::vector<BYTE> big(kFrameBufferBytes + 4096, 0x5A);
    EXPECT_EQ(callback.BufferCB(0, big.data(), static_cast<long>(big.size())), 0);
    EXPECT_EQ(callback.LastFrameLength(), static_cast<long>(kFrameBufferBytes));
    EXPECT_EQ(callback.Frame()[kFrameBufferBytes - 1], 0x5A);
}

// ---- cameras of other formats, with and without the driver's still ----

// A still as the source hands it on, against the camera's test picture of its frame.
void ExpectRawStillOfTheTestPicture(const std::vector<uint8_t>& buffer, DWORD bytes, int width, int height) {
    imaging::RawStill still;
    ASSERT_EQ(imaging::ParseRawStill(buffer.data(), bytes, &still), imaging::RawStillCheck::Ok);
    EXPECT_EQ(still.Width, width);
    EXPECT_EQ(still.Height, height);
    TestPicture picture;
    ASSERT_TRUE(PictureFromDibPixels(buffer.data() + imaging::kRawStillHeaderSize, still.PixelBytes, still.Width,
                                     still.Height, true, &picture));
    const double rmse = RmseAgainstTestPicture(picture);
    EXPECT_GE(rmse, 0.0) << "no frame stamp in the picture";
    EXPECT_LE(rmse, kSameTestPictureRmse);
}

struct StillFormatCase {
    const char* What;
    unsigned long Flags;
    const GUID* Subtype;  // the format every still size is listed in
};

class SourceStillFormats : public SourceCameraTest, public ::testing::WithParamInterface<StillFormatCase> {};

TEST_P(SourceStillFormats, ListEachSizeOnceInTheBestFormatAndTakeStillsAtTheChosenSize) {
    const StillFormatCase& c = GetParam();
    ASSERT_EQ(Match({SimCamera(kCameraName, c.Flags)}), 1);
    ASSERT_TRUE(manager_->OpenCamera(0));
    ASSERT_TRUE(manager_->StartCameraVideo(PreviewWindow()));
    SourceCamera* camera = manager_->CurrentCamera();
    ASSERT_TRUE(camera->Running) << "no preview";
    BITMAPINFOHEADER headers[kMaxStillFormats] = {};
    int count = 0;
    ASSERT_TRUE(manager_->GetStillSizes(headers, &count));
    const int sizes[][2] = {{1600, 1200}, {1280, 1024}, {1280, 720}, {640, 480}, {320, 240}};
    ASSERT_EQ(count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(headers[i].biWidth, sizes[i][0]) << i;
        EXPECT_EQ(headers[i].biHeight, sizes[i][1]) << i;
        EXPECT_TRUE(IsEqualGUID(camera->StillSubtypes[i], *c.Subtype)) << i;
    }
    std::vector<uint8_t> buffer(imaging::kRawStillBufferBytes);
    // The largest size, the smallest, and the pin's own default.
    for (int index : {0, 4, 3}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(manager_->SelectStillSize(index));
        ASSERT_TRUE(camera->StillBranchBuilt);
        AM_MEDIA_TYPE connected = {};
        ASSERT_EQ(camera->Grabber->GetConnectedMediaType(&connected), S_OK);
        EXPECT_TRUE(IsEqualGUID(connected.subtype, *c.Subtype));
        ASSERT_TRUE(IsEqualGUID(connected.formattype, FORMAT_VideoInfo));
        EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader.biWidth, sizes[index][0]);
        FreeMediaType(connected);
        DWORD bytes = static_cast<DWORD>(buffer.size());
        ASSERT_TRUE(manager_->TakeStill(buffer.data(), &bytes));
        ExpectRawStillOfTheTestPicture(buffer, bytes, sizes[index][0], sizes[index][1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, SourceStillFormats,
    ::testing::Values(
        StillFormatCase{"AllFormats", simcam::kFormatMjpg | simcam::kFormatNv12 | simcam::kFormatYuy2 | simcam::kAlsoRgb24,
                        &MEDIASUBTYPE_RGB24},
        StillFormatCase{"MjpgNv12Yuy2", simcam::kFormatMjpg | simcam::kFormatNv12 | simcam::kFormatYuy2,
                        &MEDIASUBTYPE_YUY2},
        StillFormatCase{"MjpgNv12", simcam::kFormatMjpg | simcam::kFormatNv12, &MEDIASUBTYPE_NV12},
        StillFormatCase{"Mjpg", simcam::kFormatMjpg, &MEDIASUBTYPE_MJPG},
        StillFormatCase{"Yuy2NoDriver", simcam::kFormatYuy2 | simcam::kNoDriverInterface, &MEDIASUBTYPE_YUY2},
        StillFormatCase{"Nv12NoDriver", simcam::kFormatNv12 | simcam::kNoDriverInterface, &MEDIASUBTYPE_NV12},
        StillFormatCase{"MjpgNoHuffmanNoDriver", simcam::kFormatMjpg | simcam::kMjpgNoHuffman | simcam::kNoDriverInterface,
                        &MEDIASUBTYPE_MJPG},
        StillFormatCase{"StillPinYuy2NoDriver", simcam::kStillFormatOnly | simcam::kFormatYuy2 | simcam::kNoDriverInterface,
                        &MEDIASUBTYPE_YUY2}),
    [](const ::testing::TestParamInfo<StillFormatCase>& info) { return std::string(info.param.What); });

TEST_F(SourceCameraTest, WithoutDriverOrStillPinAStillIsTheNextPreviewFrame) {
    ASSERT_EQ(Match({SimCamera(kCameraName, simcam::kNoStillPin | simcam::kNoDriverInterface | simcam::kFormatYuy2)}),
              1);
    ASSERT_TRUE(manager_->OpenCamera(0));
    ASSERT_TRUE(manager_->StartCameraVideo(PreviewWindow()));
    ASSERT_TRUE(manager_->CurrentCamera()->Running);
    EXPECT_TRUE(manager_->TakesFrameStills());
    std::vector<uint8_t> buffer(imaging::kRawStillBufferBytes);
    uint32_t frames[2] = {};
    for (uint32_t& frame : frames) {
        DWORD bytes = static_cast<DWORD>(buffer.size());
        ASSERT_TRUE(manager_->TakeStill(buffer.data(), &bytes));
        ExpectRawStillOfTheTestPicture(buffer, bytes, 640, 480);
        TestPicture picture;
        ASSERT_TRUE(PictureFromDibPixels(buffer.data() + 24, bytes - 24, 640, 480, true, &picture));
        ASSERT_TRUE(ReadStampByBrightness(picture, &frame));
        PumpMessages(200);
    }
    EXPECT_GT(frames[1], frames[0]) << "the second still is an older frame";
}

TEST_F(SourceCameraTest, WithoutDriverAStillOfACameraThatSendsNothingFailsInTime) {
    // The camera pauses but never runs: no frame ever comes.
    ASSERT_EQ(Match({SimCamera(kCameraName, simcam::kNoDriverInterface | simcam::kFormatYuy2 | simcam::kRunFails)}),
              1);
    ASSERT_TRUE(manager_->OpenCamera(0));
    manager_->StartCameraVideo(PreviewWindow());
    std::vector<uint8_t> buffer(imaging::kRawStillBufferBytes);
    DWORD bytes = static_cast<DWORD>(buffer.size());
    const DWORD start = GetTickCount();
    EXPECT_FALSE(manager_->TakeStill(buffer.data(), &bytes));
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_TRUE(manager_->TakesFrameStills());
}

// ---- the still BMP file ----

TEST(StillBmpFile, RefusedRawBytesWriteNoFile) {
    const std::string path = TempFile("still_bmp_refused.bmp");
    // Rows are padded to four bytes, so a picture of 4x4 at three bytes a pixel needs 4 * 12 = 48
    // bytes, and the 36 given for missing rows fall short. The product of the huge dimensions does
    // not fit in 32 bits, so it must not wrap to a size that seems to fit.
    struct Case {
        const char* What;
        std::vector<uint8_t> Raw;
    } cases[] = {
        {"shorter than its header", std::vector<uint8_t>(23, 0)},
        // The 54-byte BMP of a header-only raw file would claim pixels it does not have.
        {"header only", RawStillBytes(4, 4, 0)},
        {"rows missing", RawStillBytes(4, 4, 12 * 3)},
        {"zero width", RawStillBytes(0, 4, 64)},
        {"negative height", RawStillBytes(4, -4, 64)},
        {"huge", RawStillBytes(0x7FFFFFFF, 0x7FFFFFFF, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Deleted first, so that a file found after the call can only come from WriteStillBmp.
        DeleteFileA(path.c_str());
        EXPECT_FALSE(SourceCameraManager::WriteStillBmp(path.c_str(), c.Raw.data(), static_cast<DWORD>(c.Raw.size())));
        EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // A good one replaces what is there; bytes after the last row are left out.
    std::vector<uint8_t> raw = RawStillBytes(3, 2, 12 * 2 + 5);
    // Three pixels take 9 bytes, padded to 12, so two rows make 24. The 5 bytes after them are
    // dropped and the file ends at 54 + 24 = 78.
    ASSERT_TRUE(SourceCameraManager::WriteStillBmp(path.c_str(), raw.data(), static_cast<DWORD>(raw.size())));
    const std::vector<uint8_t> bmp = ReadAll(std::wstring(path.begin(), path.end()));
    ASSERT_EQ(bmp.size(), 54u + 24u);
    EXPECT_EQ(Le32(bmp, 2), 78);
    EXPECT_EQ(0, std::memcmp(bmp.data() + 54, raw.data() + 24, 24));
    DeleteFileA(path.c_str());
}

// ---- property pages ----

TEST_F(SourceStillTest, FormatPagesStopAndRestartThePreview) {
    // The property pages are modal, so something other than this thread has to cancel them while
    // ShowCameraFormat is still running. The watcher's count goes on over both calls, hence 1 and
    // then 2.
    DialogWatcher watcher(GetCurrentProcessId(), [](HWND, const SeenDialog&) { return IDCANCEL; });
    EXPECT_TRUE(manager_->ShowCameraFormat());
    EXPECT_TRUE(watcher.WaitForCount(1, 5000));
    EXPECT_TRUE(camera_->Running);
    EXPECT_TRUE(camera_->PreviewShown);
    EXPECT_TRUE(camera_->StillBranchBuilt);
    EXPECT_TRUE(manager_->ShowCameraSettings());
    EXPECT_TRUE(watcher.WaitForCount(2, 5000));
    EXPECT_TRUE(camera_->Running);
}

// ---- registry names that become a folder ----

TEST(FolderName, OnlyOnePlainFolderNameIsAccepted) {
    for (const char* good : {"", "Orvanta", "OEM 2", "a.b", "Orvanta-Camera_1"}) EXPECT_TRUE(IsPlainFolderName(good)) << good;
    // Windows drops a trailing dot or blank from a name, so "x." would really lead to the folder
    // "x"; such names are refused along with separators, drive letters and wildcards.
    for (const char* bad : {".", "..", "...", "..\\..\\windows", "../x", "a\\b", "C:", "c:x", "x.", "x ", "*",
                            "iTwn?", "a\"b", "<x>", "a|b", "tab\there"})
        EXPECT_FALSE(IsPlainFolderName(bad)) << bad;
    EXPECT_FALSE(IsPlainFolderName(nullptr));
}

// ---- module unload ----

TEST_F(SourceCameraTest, ModuleUnloadReleasesEverything) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera()}));
    // This is the module's own manager, not the fixture's manager_. The reference is dead after
    // ReleaseCameraManager, so the checks at the end call CameraManager() again.
    SourceCameraManager& manager = CameraManager();
    {
        // The launch by a button makes the service open a device as well; without it only the
        // instance would be live and the count below would be 1.
        ScopedVariable event(simsti::kLaunchEventVariable, kButtonEvent);
        ASSERT_TRUE(manager.OpenStillImageService());
    }
    int count = 0;
    ASSERT_TRUE(manager.MatchCameras(&count));
    ASSERT_TRUE(manager.OpenCamera(0));
    ASSERT_TRUE(manager.StartCameraVideo(PreviewWindow()));
    ASSERT_EQ(SimStiLiveObjects(), 2) << "instance and device";
    ReleaseCameraManager(false);
    // Holds only because nothing else has a reference to sti.dll: the fixture's manager_ never
    // opened the service in this test.
    EXPECT_EQ(GetModuleHandleW(L"sti.dll"), nullptr) << "the service is released and unloaded";
    // A new manager starts empty.
    EXPECT_EQ(CameraManager().CurrentCamera(), nullptr);
    EXPECT_EQ(CameraManager().OpenedDeviceName()[0], L'\0');
    ReleaseCameraManager(false);
}

}  // namespace
