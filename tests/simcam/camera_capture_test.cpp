// The camera's capture pin under the platform's real graph: formats, pacing, frame
// numbers, dropped-frame counts, and start/stop cycles that must never hang.
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

#include <cstdlib>

namespace {

// SetUp and the clock drift test both ask BindDevice for this name, so it has to match the camera
// that UseDefaultSimulatedDevices sets up.
const char kCamera[] = "Orvanta NB PC Camera";

struct Size { long Width, Height; };

// A type that is not FORMAT_VideoInfo, or whose block is too short to hold the header, gives {0,
// 0}, so the callers' size comparisons fail instead of reading past the block. The height is made
// positive because a negative biHeight marks a top-down picture of the same size.
Size SizeOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return {0, 0};
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    return {vih->bmiHeader.biWidth, std::labs(vih->bmiHeader.biHeight)};
}

// Frees a media type the pin handed out, with the struct itself last because the pointers to the
// format block and to pUnk live in it. Null is accepted.
void FreeType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk) mt->pUnk->Release();
    CoTaskMemFree(mt);
}

// Frames that arrived within windowMs after the first one.
size_t FramesWithin(const std::vector<Frame>& frames, DWORD windowMs) {
    size_t n = 0;
    // An empty list gives 0, as front() is only reached from inside the loop. The first frame
    // counts itself and the window's end is left out: at 30 frames a second, 3000 ms holds frames
    // 0 to 89, which is 90.
    for (const Frame& f : frames)
        if (f.ArrivalMs - frames.front().ArrivalMs < windowMs) ++n;
    return n;
}

// Binds the default camera and its capture pin's format interface afresh for each test. The tests
// then set the format through config_ where they need another one, build a GrabberGraph around
// camera_, and read the frames from its collector and the counts from the pin.
class SimCamCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UseDefaultSimulatedDevices());
        camera_ = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
        ASSERT_TRUE(camera_);
        ComPtr<IPin> pin = FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE);
        ASSERT_TRUE(pin);
        ASSERT_EQ(pin.As(config_), S_OK);
    }

    // Takes the first listed type of the wanted size, puts the wanted frame interval into it and
    // sets it on the pin. Returns SetFormat's result, or E_INVALIDARG when no listed type has that
    // size.
    HRESULT SetCaptureFormat(long width, long height, REFERENCE_TIME interval) {
        int count = 0, size = 0;
        config_->GetNumberOfCapabilities(&count, &size);
        // GetStreamCaps writes a capability structure along with the type, so the buffer has the
        // size the pin itself reported.
        std::vector<BYTE> caps(size);
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            if (config_->GetStreamCaps(i, &mt, caps.data()) != S_OK) continue;
            const Size s = SizeOf(*mt);
            // S_FALSE stands for "not this entry": it sends the loop on to the next type, while a
            // result from SetFormat, success or failure, ends it. The type is freed before either
            // happens.
            HRESULT hr = S_FALSE;
            if (s.Width == width && s.Height == height) {
                // The cast is sound here because SizeOf gives {0, 0} for anything but a full
                // VIDEOINFOHEADER, and the sizes asked for are not zero.
                reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = interval;
                hr = config_->SetFormat(mt);
            }
            FreeType(mt);
            if (hr != S_FALSE) return hr;
        }
        return E_INVALIDARG;
    }

    // Declared first so that it is destroyed last: the camera and the pin interface below must be
    // released while COM is still running on this thread.
    ComApartment com_;
    ComPtr<IBaseFilter> camera_;
    ComPtr<IAMStreamConfig> config_;
};

TEST_F(SimCamCapture, OffersFourRgb24SizesWith640x480CurrentButNotFirst) {
    Watchdog dog("caps", 20000);
    int count = 0, size = 0;
    ASSERT_EQ(config_->GetNumberOfCapabilities(&count, &size), S_OK);
    ASSERT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    std::vector<std::pair<long, long>> sizes;
    for (int i = 0; i < count; ++i) {
        VIDEO_STREAM_CONFIG_CAPS caps{};
        AM_MEDIA_TYPE* mt = nullptr;
        ASSERT_EQ(config_->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
        EXPECT_EQ(mt->subtype, MEDIASUBTYPE_RGB24);
        // Intervals are in units of 100 ns, so 333333 is 33.3333 ms, or 30 frames a second.
        EXPECT_EQ(caps.MinFrameInterval, 333333);
        sizes.push_back({SizeOf(*mt).Width, SizeOf(*mt).Height});
        FreeType(mt);
    }
    // The order is compared as well as the sizes. 640x480 stands second in the list, yet GetFormat
    // below must report it, so a program that simply takes the first entry gets a different size
    // from the current one.
    const std::vector<std::pair<long, long>> expected{{320, 240}, {640, 480}, {1280, 1024}, {1600, 1200}};
    EXPECT_EQ(sizes, expected);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config_->GetFormat(&current), S_OK);
    EXPECT_EQ(SizeOf(*current).Width, 640);
    EXPECT_EQ(SizeOf(*current).Height, 480);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat)->AvgTimePerFrame, 333333);
    FreeType(current);
}

TEST_F(SimCamCapture, RefusesASizeItDoesNotOfferAndKeepsTheCurrentOne) {
    Watchdog dog("refuse", 20000);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config_->GetFormat(&mt), S_OK);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    // Only the copy that GetFormat handed out is changed here; the pin sees the new size when
    // SetFormat is called.
    vih->bmiHeader.biWidth = 800;
    vih->bmiHeader.biHeight = 600;
    EXPECT_TRUE(FAILED(config_->SetFormat(mt)));
    FreeType(mt);
    // The format is fetched again from the pin, since the freed copy held the refused 800x600 and
    // would say nothing about what the pin kept.
    ASSERT_EQ(config_->GetFormat(&mt), S_OK);
    EXPECT_EQ(SizeOf(*mt).Width, 640);
    FreeType(mt);
}

TEST_F(SimCamCapture, DeliversThirtyFramesASecondWithConsecutiveNumbers) {
    Watchdog dog("30 fps for 3 s", 30000);
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(1, 3000));
    // Counting starts at the first frame, not at Run, so the time the graph takes to start does
    // not matter. The extra 300 ms make sure the 3000 ms window is over before the stop.
    Sleep(3300);
    ASSERT_TRUE(SUCCEEDED(g.Stop()));
    const std::vector<Frame> frames = g.Capture.Collector.Frames();
    const size_t inThreeSeconds = FramesWithin(frames, 3000);
    RecordProperty("frames_in_3s", static_cast<int>(inThreeSeconds));
    // Thirty frames a second for three seconds is 90; the limits leave six either way for uneven
    // arrival.
    EXPECT_GE(inThreeSeconds, 84u);
    EXPECT_LE(inThreeSeconds, 96u);
    // A frame the pin had no time to send on a loaded machine is skipped whole: its number and
    // its time slot go, and the pin counts it.
    long gaps = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].Stamped) << "frame " << i;
        EXPECT_EQ(frames[i].Length, 640 * 480 * 3);
        if (i > 0) {
            // Both numbers are cast before the subtraction, so a number that repeats or goes back
            // gives a step below 1 and stops the test.
            const long step = static_cast<long>(frames[i].Number) - static_cast<long>(frames[i - 1].Number);
            ASSERT_GE(step, 1) << "frame " << i;
            // Numbers 7 and then 9 give a step of 2: one frame missing, and a time difference of
            // 0.0666666 s expected below instead of 0.0333333 s.
            gaps += step - 1;
            EXPECT_NEAR(frames[i].SampleTime - frames[i - 1].SampleTime, 0.0333333 * step, 0.0005) << "frame " << i;
        }
    }
    // The counters agree with what arrived.
    auto dropped = FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).As<IAMDroppedFrames>();
    ASSERT_TRUE(dropped);
    long notDropped = -1, lost = -1;
    EXPECT_EQ(dropped->GetNumNotDropped(&notDropped), S_OK);
    EXPECT_EQ(dropped->GetNumDropped(&lost), S_OK);
    EXPECT_EQ(notDropped, static_cast<long>(frames.size()));
    EXPECT_EQ(lost, gaps);
    EXPECT_LE(lost, 3) << "a quiet machine drops none";
}

// A camera whose clock runs fast or slow delivers that many more or fewer frames a second
// than its format states, time-stamped as they come.
TEST_F(SimCamCapture, ClockRunningFastOrSlowChangesTheFramesASecond) {
    Watchdog dog("clock drift", 60000);
    for (long percent : {10L, -10L}) {
        SCOPED_TRACE(percent);
        SimDevice camera = SimCamera(kCamera);
        camera.ClockPercent = percent;
        // Replaces the default devices from SetUp, so the drifting camera is bound anew and the
        // fixture's camera_ takes no part in the streaming.
        ASSERT_TRUE(UseSimulatedDevices({camera}));
        ComPtr<IBaseFilter> drifting = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
        ASSERT_TRUE(drifting);
        GrabberGraph g;
        ASSERT_EQ(g.Build(drifting.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
        ASSERT_TRUE(SUCCEEDED(g.Run()));
        ASSERT_TRUE(g.Capture.Collector.WaitForFrames(1, 3000));
        Sleep(3300);
        ASSERT_TRUE(SUCCEEDED(g.Stop()));
        const std::vector<Frame> frames = g.Capture.Collector.Frames();
        // Gives 99 frames for 10 percent fast and 81 for 10 percent slow. With a tolerance of 4,
        // neither range reaches the 90 of a camera that ignores its clock setting.
        const double expected = 3 * 30 * (100 + percent) / 100.0;
        EXPECT_NEAR(static_cast<double>(FramesWithin(frames, 3000)), expected, 4);
        ASSERT_GE(frames.size(), 2u);
        // Dividing by the difference in frame numbers, not by the count of frames, keeps the mean
        // right when a frame was skipped. It should be about 0.0303 s when fast and 0.0370 s when
        // slow.
        const double step = (frames.back().SampleTime - frames.front().SampleTime) /
                            static_cast<double>(frames.back().Number - frames.front().Number);
        EXPECT_NEAR(step, 1.0 / 30 * 100 / (100 + percent), 0.0002);
    }
}

struct FormatCase {
    const char* Name;
    long Width, Height;
    REFERENCE_TIME Interval;
};

// Inherits the fixture's SetUp, so the camera is bound and in its default format before each case
// sets its own.
class SimCamCaptureFormat : public SimCamCapture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SimCamCaptureFormat, StreamsInTheFormatSet) {
    Watchdog dog("format", 30000);
    const FormatCase& c = GetParam();
    // Set before the graph is built, so that the pins connect in this format.
    ASSERT_EQ(SetCaptureFormat(c.Width, c.Height, c.Interval), S_OK);
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(1, 3000));
    Sleep(2100);
    g.Stop();
    const std::vector<Frame> frames = g.Capture.Collector.Frames();
    // The interval is in 100 ns units, 10000000 to the second. Large15, at 666667, should give 30
    // frames in two seconds, and the tolerance of a tenth plus one then allows 26 to 34.
    const double expectedInTwoSeconds = 2.0 * 10000000.0 / static_cast<double>(c.Interval);
    EXPECT_NEAR(static_cast<double>(FramesWithin(frames, 2000)), expectedInTwoSeconds, expectedInTwoSeconds * 0.1 + 1);
    // RGB rows are padded to a multiple of 4 bytes. The widths used here need no padding: 320
    // pixels take 960 bytes.
    const long stride = (c.Width * 3 + 3) & ~3L;
    for (const Frame& f : frames) {
        EXPECT_EQ(f.Length, stride * c.Height);
        EXPECT_TRUE(f.Stamped);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SimCamCaptureFormat,
                         ::testing::Values(FormatCase{"Small30", 320, 240, 333333},
                                           FormatCase{"Large15", 1600, 1200, 666667},
                                           FormatCase{"Medium10", 1280, 1024, 1000000}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.Name); });

// The average frame size (the status line's data rate) is that of the frames in the format
// streamed, not mixed with those of an earlier run in another format.
TEST_F(SimCamCapture, AverageFrameSizeIsThatOfTheFormatStreamed) {
    Watchdog dog("average frame size", 30000);
    // The same pin interface serves all the runs below, so counts left over from one format would
    // show in the next one's average.
    auto counters = FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).As<IAMDroppedFrames>();
    ASSERT_TRUE(counters);
    const struct {
        long Width, Height;
    } formats[] = {{640, 480}, {1600, 1200}, {320, 240}};
    // The large size comes between two smaller ones, so an average mixed with the run before would
    // be too low for 1600x1200 and too high for 320x240.
    for (const auto& f : formats) {
        SCOPED_TRACE(std::to_string(f.Width) + "x" + std::to_string(f.Height));
        ASSERT_EQ(SetCaptureFormat(f.Width, f.Height, 333333), S_OK);
        GrabberGraph g;
        ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
        ASSERT_TRUE(SUCCEEDED(g.Run()));
        ASSERT_TRUE(g.Capture.Collector.WaitForFrames(10, 5000));
        g.Stop();
        long average = -1;
        ASSERT_EQ(counters->GetAverageFrameSize(&average), S_OK);
        EXPECT_EQ(average, ((f.Width * 3 + 3) & ~3L) * f.Height);
    }
}

TEST_F(SimCamCapture, CountsFramesLostWhileDownstreamStalls) {
    Watchdog dog("dropped frames", 30000);
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    // Has to be set before Run, as the stall is tied to the tenth frame.
    g.Capture.Collector.StallOnFrame(10, 400);  // about 12 frame slots pass meanwhile
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(40, 5000));
    g.Stop();
    const std::vector<Frame> frames = g.Capture.Collector.Frames();
    long missing = 0;
    // Consecutive numbers add nothing; 10 followed by 23 adds 12.
    for (size_t i = 1; i < frames.size(); ++i) missing += static_cast<long>(frames[i].Number - frames[i - 1].Number - 1);
    auto counters = FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).As<IAMDroppedFrames>();
    long dropped = -1, delivered = -1;
    counters->GetNumDropped(&dropped);
    counters->GetNumNotDropped(&delivered);
    // Lower than the 12 or so slots the stall covers, to leave room for timing. The exact check is
    // the next one, against the gaps.
    EXPECT_GE(dropped, 8);
    EXPECT_EQ(dropped, missing);  // every gap in the numbers is counted, nothing else
    // The frame in flight when the graph stops reached the callback but may be refused
    // further downstream, so it can be missing from the delivered count.
    EXPECT_LE(delivered, static_cast<long>(frames.size()));
    EXPECT_GE(delivered, static_cast<long>(frames.size()) - 1);
    std::vector<long> info(64, -1);
    long copied = 0;
    // The pin can report at most 64 entries here, so the copied count equals the dropped count
    // only while fewer than 65 frames are lost, far above what the stall causes.
    ASSERT_EQ(counters->GetDroppedInfo(64, info.data(), &copied), S_OK);
    EXPECT_EQ(copied, dropped);
}

TEST_F(SimCamCapture, StartStopStartAndReleaseWhileRunningNeverHang) {
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    size_t before = 0;
    for (int round = 0; round < 3; ++round) {
        // A new watchdog for each round, so the 8 seconds apply to one round and a hang is caught
        // in the round where it happens.
        Watchdog dog("run/stop round", 8000);
        ASSERT_TRUE(SUCCEEDED(g.Run()));
        // The collector keeps its frames from round to round, so each wait is counted from the
        // total at the end of the round before. Otherwise later rounds would pass on old frames.
        ASSERT_TRUE(g.Capture.Collector.WaitForFrames(before + 5, 3000)) << "round " << round;
        // Pausing and running again without a stop between is a separate transition from the full
        // stop and start that each round ends with.
        ASSERT_TRUE(SUCCEEDED(g.Control->Pause()));
        ASSERT_TRUE(SUCCEEDED(g.Run()));
        ASSERT_TRUE(g.Capture.Collector.WaitForFrames(before + 10, 3000)) << "round " << round;
        ASSERT_TRUE(SUCCEEDED(g.Stop()));
        before = g.Capture.Collector.Frames().size();
    }
    // Numbers continue across runs.
    const std::vector<Frame> frames = g.Capture.Collector.Frames();
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].Number, frames[i - 1].Number);
    {
        Watchdog dog("release while running", 8000);
        ASSERT_TRUE(SUCCEEDED(g.Run()));
        ASSERT_TRUE(g.Capture.Collector.WaitForFrames(before + 3, 3000));
        // The graph is let go without a Stop. All references go, including the fixture's camera_
        // and config_, because one left over would keep the filter alive. The collector belongs to
        // g and can still be read afterwards.
        g.Control.Reset();
        g.Builder.Reset();
        g.Capture.Grabber.Reset();
        g.Capture.Sink.Reset();
        g.Graph.Reset();
        camera_.Reset();
        config_.Reset();
    }
    const size_t after = g.Capture.Collector.Frames().size();
    // About nine frame slots at 30 frames a second, enough for a streaming thread that was still
    // running to show itself.
    Sleep(300);
    EXPECT_EQ(g.Capture.Collector.Frames().size(), after);  // nothing streams into a released graph
}

}  // namespace
