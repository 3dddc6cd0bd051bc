// The camera's still pin (one frame per trigger, in the chosen still format) and the
// driver's private control interface that writes the raw still file.
#include "simcam/guids.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const char kCamera[] = "Orvanta NB PC Camera";

// Accepts null. What the structure points to is released before the structure itself, since those
// pointers are lost with it.
void FreeType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk) mt->pUnk->Release();
    CoTaskMemFree(mt);
}

// Binds the camera and keeps its still pin and the interface that triggers it. Still formats are
// chosen on that pin, separately from the capture format.
class SimCamStill : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UseDefaultSimulatedDevices());
        camera_ = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
        ASSERT_TRUE(camera_);
        still_ = FindPinByCategory(camera_.Get(), PIN_CATEGORY_STILL);
        ASSERT_TRUE(still_);
        ASSERT_EQ(camera_.As(control_), S_OK);
    }

    // The still pin's media types as the program lists them (width, height).
    std::vector<std::pair<long, long>> StillSizes() {
        std::vector<std::pair<long, long>> out;
        ComPtr<IEnumMediaTypes> types;
        if (FAILED(still_->EnumMediaTypes(types.Put()))) return out;
        AM_MEDIA_TYPE* mt = nullptr;
        // Passing null for the fetched count is allowed only when asking for one item at a time.
        // Each type returned belongs to this loop and is freed in it.
        while (types->Next(1, &mt, nullptr) == S_OK) {
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
            out.push_back({vih->bmiHeader.biWidth, std::labs(vih->bmiHeader.biHeight)});
            FreeType(mt);
        }
        return out;
    }

    HRESULT SelectStillSize(long width, long height) {
        ComPtr<IEnumMediaTypes> types;
        still_->EnumMediaTypes(types.Put());
        AM_MEDIA_TYPE* mt = nullptr;
        // E_INVALIDARG doubles as "not found yet": the loop goes on while it stands and ends with
        // another result from SetFormat. If no listed type matches, it is what the caller gets.
        HRESULT hr = E_INVALIDARG;
        while (hr == E_INVALIDARG && types->Next(1, &mt, nullptr) == S_OK) {
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
            if (vih->bmiHeader.biWidth == width && std::labs(vih->bmiHeader.biHeight) == height)
                hr = still_.As<IAMStreamConfig>()->SetFormat(mt);
            FreeType(mt);
        }
        return hr;
    }

    ComApartment com_;
    ComPtr<IBaseFilter> camera_;
    ComPtr<IPin> still_;
    ComPtr<IAMVideoControl> control_;
};

TEST_F(SimCamStill, ListsItsOwnSizesWith640x480Third) {
    Watchdog dog("still sizes", 20000);
    // Order matters here: the list starts with 1600x1200, unlike the capture pin's, so the same
    // index means different sizes on the two pins.
    const std::vector<std::pair<long, long>> expected{{1600, 1200}, {1280, 1024}, {640, 480}, {320, 240}};
    EXPECT_EQ(StillSizes(), expected);
    long caps = 0;
    ASSERT_EQ(control_->GetCaps(still_.Get(), &caps), S_OK);
    // Tests the one bit, since the pin may report other abilities beside it.
    EXPECT_TRUE(caps & VideoControlFlag_Trigger);
}

struct StillCase {
    const char* Name;
    long Width, Height;
};

class SimCamStillFormat : public SimCamStill, public ::testing::WithParamInterface<StillCase> {};

TEST_P(SimCamStillFormat, DeliversExactlyOneFramePerTriggerInTheChosenSize) {
    Watchdog dog("still triggers", 30000);
    const StillCase& c = GetParam();
    // Chosen before the graph is built, so the still pin connects in this size.
    ASSERT_EQ(SelectStillSize(c.Width, c.Height), S_OK);
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_STILL, MEDIATYPE_Video, g.Still), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    // Capture frames prove that the graph is streaming, so the empty still list checked below is
    // not just a slow start.
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(3, 3000));
    Sleep(300);
    EXPECT_TRUE(g.Still.Collector.Frames().empty());  // nothing without a trigger
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(control_->SetMode(still_.Get(), VideoControlFlag_Trigger), S_OK);
        ASSERT_TRUE(g.Still.Collector.WaitForFrames(n, 2000)) << "trigger " << n;
        // The wait above ends at the first frame to arrive. These 300 ms give a surplus frame time
        // to show up, which the exact count then catches.
        Sleep(300);
        // The collector adds up over the triggers, so the total after trigger n is n.
        EXPECT_EQ(g.Still.Collector.Frames().size(), n) << "trigger " << n;
    }
    g.Stop();
    // Rows are rounded up to a multiple of 4 bytes; for 640x480 that is 1920 * 480 = 921600 bytes
    // a frame.
    const long stride = (c.Width * 3 + 3) & ~3L;
    for (const Frame& f : g.Still.Collector.Frames()) {
        EXPECT_EQ(f.Length, stride * c.Height);
        EXPECT_TRUE(f.Stamped);
    }
    // The capture stream went on meanwhile: every gap in its numbers is a frame it counted
    // as dropped (a loaded machine may make it drop one).
    const std::vector<Frame> capture = g.Capture.Collector.Frames();
    long gaps = 0;
    for (size_t i = 1; i < capture.size(); ++i) {
        EXPECT_GT(capture[i].Number, capture[i - 1].Number);
        // Numbers 20 and 22 side by side add one gap; direct neighbours add none.
        gaps += static_cast<long>(capture[i].Number - capture[i - 1].Number - 1);
    }
    long dropped = -1;
    ASSERT_EQ(FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).As<IAMDroppedFrames>()->GetNumDropped(&dropped), S_OK);
    EXPECT_EQ(gaps, dropped);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SimCamStillFormat,
                         ::testing::Values(StillCase{"Default640", 640, 480}, StillCase{"Large1600", 1600, 1200},
                                           StillCase{"Small320", 320, 240}),
                         [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.Name); });

TEST_F(SimCamStill, TriggerWhileStoppedDeliversNothingLater) {
    Watchdog dog("trigger stopped", 20000);
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_STILL, MEDIATYPE_Video, g.Still), S_OK);
    // A trigger with the graph stopped must be refused and also forgotten: the run that follows
    // waits 600 ms to show that no frame was kept for later.
    EXPECT_TRUE(FAILED(control_->SetMode(still_.Get(), VideoControlFlag_Trigger)));
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    Sleep(600);
    g.Stop();
    EXPECT_TRUE(g.Still.Collector.Frames().empty());
}

std::string RawPath() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\Temp\\qvimg.raw";
}

TEST_P(SimCamStillFormat, DriverCommandWritesTheRawStillFileWithin600ms) {
    Watchdog dog("raw still", 20000);
    const StillCase& c = GetParam();
    ASSERT_EQ(SelectStillSize(c.Width, c.Height), S_OK);
    // A file left by an earlier case would open at once and be taken for this one's result.
    DeleteFileA(RawPath().c_str());
    ComPtr<ICameraDriverControl> driver;
    ASSERT_EQ(camera_->QueryInterface(IID_CameraDriverControl, driver.PutVoid()), S_OK);
    const DWORD t0 = GetTickCount();
    ASSERT_TRUE(SUCCEEDED(driver->Command(8, 1, 0, 0, 0)));
    std::ifstream file;
    // The file is written outside this thread, so opening is retried every 10 ms. The unsigned
    // difference of tick counts stays right when the counter wraps to 0.
    while (!file.is_open() && GetTickCount() - t0 < 600) {
        file.open(RawPath(), std::ios::binary);
        if (!file.is_open()) Sleep(10);
    }
    ASSERT_TRUE(file.is_open()) << "no raw file within 600 ms";
    const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const long stride = (c.Width * 3 + 3) & ~3L;
    // The pixels follow a 24-byte header: for 320x240 that is 24 + 960 * 240 = 230424 bytes.
    ASSERT_EQ(raw.size(), static_cast<size_t>(24 + stride * c.Height));
    int32_t w = 0, h = 0;
    // Width is stored at offset 16 and height at 20. Copying the bytes avoids reading integers
    // through a pointer that may not be aligned.
    memcpy(&w, raw.data() + 16, 4);
    memcpy(&h, raw.data() + 20, 4);
    EXPECT_EQ(w, c.Width);
    EXPECT_EQ(h, c.Height);
    uint32_t number = 0;
    // The stamp is looked for in the pixels, so the header is skipped and the length shortened by
    // the same 24 bytes.
    EXPECT_TRUE(simcam::ReadFrameStamp(raw.data() + 24, raw.size() - 24, &number));
}

}  // namespace

namespace {

// A still frame held downstream while the graph stops, pauses and runs again: neither
// the stop nor the next trigger may hang, and the next trigger still delivers. The second
// trigger comes before the stream has started; a frame stamped ahead of the stream made
// the renderer wait on the clock, and releasing the graph then hung now and then.
TEST_F(SimCamStill, StopWhileTheStillFrameIsHeldDownstreamReturnsAndTheNextRunDelivers) {
    Watchdog dog("stop with held still", 30000);
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_STILL, MEDIATYPE_Video, g.Still), S_OK);
    // Frame 0 is the first still: the collector holds it for 1.5 seconds, which keeps the
    // streaming call busy while the graph is paused and stopped.
    g.Still.Collector.StallOnFrame(0, 1500);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(3, 3000));
    ASSERT_EQ(control_->SetMode(still_.Get(), VideoControlFlag_Trigger), S_OK);
    ASSERT_TRUE(g.Still.Collector.WaitForFrames(1, 2000));
    const DWORD t0 = GetTickCount();
    ASSERT_TRUE(SUCCEEDED(g.Control->Pause()));
    ASSERT_TRUE(SUCCEEDED(g.Stop()));
    // The stop may have to wait for the held frame, so the limit lies well above the 1500 ms stall
    // and still below the watchdog's 30 seconds.
    EXPECT_LT(GetTickCount() - t0, 8000u);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    // Sent straight after Run, with no wait for capture frames as in the first round, because the
    // early trigger is the case being tested.
    ASSERT_EQ(control_->SetMode(still_.Get(), VideoControlFlag_Trigger), S_OK);
    // The held frame is still in the collector, so a total of 2 means that the new trigger
    // delivered one more.
    EXPECT_TRUE(g.Still.Collector.WaitForFrames(2, 3000));
    g.Stop();
}

}  // namespace
