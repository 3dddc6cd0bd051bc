// The frames of the webcams of other makers as a program receives them: of the length
// their format gives (an MJPG frame its JPEG's), decoding to the camera's test picture of
// the frame their stamp names; every 5th one damaged with kDamagedFrames.
#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/simcam/webcam_frames.h"
#include "tests/support/picture_compare.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Runs the simulated camera in a real DirectShow filter graph and checks the bytes that arrive. A
// test chooses a pin's format, connects the pin through a Sample Grabber to a Null Renderer, runs
// the graph and waits until SampleKeeper has collected enough samples. The streaming thread fills
// the keeper under a lock, and the test stops the graph before it examines a copy. Each frame is
// then decoded, the frame number stamped in its picture is read, and the picture is compared with
// the test picture of that number. The format must be set before the pin is connected.
const char kCamera[] = "Webcam Of Another Maker";
// The frame interval in seconds, the unit of the sample times, so that time divided by interval
// gives a frame's place in the stream.
constexpr double kInterval = 333333 / 1e7;
// YUV loses only chroma detail at the bars' edges; JPEG at quality 90 somewhat more. A
// flipped, channel-swapped or full-range picture is far above either.
constexpr double kSameYuvPicture = 4.0;

// The bytes are a copy, because the sample's own buffer goes back to the allocator after the
// callback and is used again.
struct Sample {
    double Time = 0;
    std::vector<BYTE> Bytes;
};

// Keeps the first frames whole, with their sample times (empty ones too, which the Sample
// Grabber hands to no buffer callback).
class SampleKeeper : public ISampleGrabberCB {
public:
    // Samples past this number are dropped while the stream runs on, which bounds the memory taken
    // by large frames.
    explicit SampleKeeper(size_t keep) : keep_(keep) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) ? static_cast<ISampleGrabberCB*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Keepers are locals of a test and not heap objects, so the counts are constants and Release
    // deletes nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Called on the streaming thread while the test waits on its own, hence the lock around
    // samples_.
    STDMETHODIMP SampleCB(double time, IMediaSample* sample) override {
        BYTE* buffer = nullptr;
        // The length of the data and not the capacity of the buffer: it differs from frame to
        // frame for MJPG, and 0 is a valid value that is stored as an empty vector.
        const long length = sample->GetActualDataLength();
        if (FAILED(sample->GetPointer(&buffer)) || length < 0) return S_OK;
        std::lock_guard<std::mutex> g(m_);
        if (samples_.size() < keep_) samples_.push_back(Sample{time, std::vector<BYTE>(buffer, buffer + length)});
        cv_.notify_all();
        return S_OK;
    }
    // Not used, since Render registers the keeper for SampleCB; the interface requires it to
    // exist.
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
    // Returns false on a timeout. The count must not exceed the number given to the constructor,
    // because samples_ stops growing there and the wait could only time out. Testing the size in
    // the predicate also covers samples that arrived before the wait began.
    bool WaitFor(size_t count, DWORD ms) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return samples_.size() >= count; });
    }
    std::vector<Sample> Samples() {
        std::lock_guard<std::mutex> g(m_);
        return samples_;
    }

private:
    size_t keep_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Sample> samples_;
};

const GUID* SubtypeOf(WebcamFormat f) {
    switch (f) {
    case WebcamFormat::Yuy2: return &MEDIASUBTYPE_YUY2;
    case WebcamFormat::Nv12: return &MEDIASUBTYPE_NV12;
    case WebcamFormat::Mjpg: return &MEDIASUBTYPE_MJPG;
    case WebcamFormat::Rgb24: break;
    }
    return &MEDIASUBTYPE_RGB24;
}

// The exact length of an uncompressed frame, for instance 1843200 bytes for YUY2 at 1280x720. MJPG
// has no fixed length and gives -1, so callers test for a value above zero before they compare.
long WholeFrameBytes(WebcamFormat f, long w, long h) {
    switch (f) {
    case WebcamFormat::Yuy2: return w * h * 2;
    case WebcamFormat::Nv12: return w * h * 3 / 2;
    case WebcamFormat::Mjpg: return -1;  // its JPEG's length
    case WebcamFormat::Rgb24: break;
    }
    return ((w * 3 + 3) & ~3L) * h;
}

// Sets the pin's format to a listed type of this subtype and size; S_OK when it took it.
HRESULT ChooseFormat(IPin* pin, WebcamFormat format, long width, long height) {
    auto config = ComPtr<IPin>::Share(pin).As<IAMStreamConfig>();
    int count = 0, size = 0;
    if (!config || FAILED(config->GetNumberOfCapabilities(&count, &size))) return E_FAIL;
    // This code doubles as "nothing found yet": the loop goes on while it stands and it is the
    // result when no listed type matches. Any other result of SetFormat, success or failure, ends
    // the search.
    HRESULT hr = E_INVALIDARG;
    for (int i = 0; i < count && hr == E_INVALIDARG; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK) continue;
        // Points into mt, so the two frees come after the comparison and after SetFormat.
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        if (mt->subtype == *SubtypeOf(format) && vih->bmiHeader.biWidth == width && vih->bmiHeader.biHeight == height)
            hr = config->SetFormat(mt);
        if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
        CoTaskMemFree(mt);
    }
    return hr;
}

// Control is obtained from Builder, so Builder has to be declared first. The destructor stops the
// graph before the members release it, also when an ASSERT leaves the test early.
struct Graph {
    ComPtr<IGraphBuilder> Builder = CreateObject<IGraphBuilder>(CLSID_FilterGraph);
    ComPtr<IMediaControl> Control = Builder.As<IMediaControl>();
    ~Graph() {
        if (Control) Control->Stop();
    }
    // pin -> Sample Grabber (calling back keeper) -> Null Renderer, connected directly.
    HRESULT Render(IBaseFilter* camera, IPin* pin, SampleKeeper* keeper) {
        HRESULT hr = Builder->AddFilter(camera, L"Camera");
        // The still test calls Render twice with the same camera. A duplicate name is let through
        // so that the second call can go on to connect the still pin.
        if (FAILED(hr) && hr != VFW_E_DUPLICATE_NAME) return hr;
        auto grabber = CreateObject<IBaseFilter>(kClsidSampleGrabber);
        auto sink = CreateObject<IBaseFilter>(kClsidNullRenderer);
        if (!grabber || !sink) return E_FAIL;
        // RenderStream expects the intermediate filter and the renderer to be in the graph
        // already, so both are added before it is called.
        Builder->AddFilter(grabber.Get(), nullptr);
        Builder->AddFilter(sink.Get(), nullptr);
        grabber.As<ISampleGrabber>()->SetBufferSamples(FALSE);
        // The 0 selects SampleCB, which receives the media sample itself with its time and real
        // length. Buffering is off because the keeper makes its own copies.
        grabber.As<ISampleGrabber>()->SetCallback(keeper, 0);
        auto builder = CreateObject<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
        builder->SetFiltergraph(Builder.Get());
        // The source is the pin itself, so no category or media type is needed to find one. The
        // tests require S_OK exactly, and a partial success fails them.
        return builder->RenderStream(nullptr, nullptr, pin, grabber.Get(), sink.Get());
    }
};

struct FrameCase {
    const char* Name;
    unsigned long Flags;
    const GUID* Category;
    WebcamFormat Format;
    long Width, Height;
};

class SimCamWebcamFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    void Open(unsigned long flags) {
        camera_ = BindOnlyCamera(kCamera, flags);
        ASSERT_TRUE(camera_);
    }
    ComApartment com_;
    // Declared after com_ and therefore destroyed before it, so the camera is released while com_
    // still exists.
    ComPtr<IBaseFilter> camera_;
};

TEST_P(SimCamWebcamFrames, DeliverFramesOfTheirFormatThatDecodeToTheTestPicture) {
    Watchdog dog("webcam frames", 60000);
    const FrameCase& c = GetParam();
    Open(c.Flags);
    const bool still = *c.Category == PIN_CATEGORY_STILL;
    ComPtr<IPin> pin = FindPinByCategory(camera_.Get(), *c.Category);
    ASSERT_TRUE(pin);
    // Done before Render, as the connection is made with the format the pin has at that moment.
    ASSERT_EQ(ChooseFormat(pin.Get(), c.Format, c.Width, c.Height), S_OK);
    Graph g;
    SampleKeeper capture(4), stills(3);
    // The capture pin is connected in every case, also when a still is tested: the still branch
    // waits for a capture frame before it triggers anything.
    ASSERT_EQ(g.Render(camera_.Get(), FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).Get(), &capture), S_OK);
    if (still) {
        ASSERT_EQ(g.Render(camera_.Get(), pin.Get(), &stills), S_OK);
    }
    // The call fills a structure on the stack but allocates the format block, so only that block
    // is freed, after the image size has been read from it.
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(pin->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, *SubtypeOf(c.Format));
    const long biggest = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader.biSizeImage;
    CoTaskMemFree(connected.pbFormat);
    ASSERT_TRUE(SUCCEEDED(g.Control->Run()));
    SampleKeeper& keeper = still ? stills : capture;
    if (still) {
        ASSERT_TRUE(capture.WaitFor(1, 3000));  // the stream runs
        auto control = camera_.As<IAMVideoControl>();
        // One still is awaited before the next is triggered, so that every trigger has to yield
        // its own sample and a missing one is reported by number.
        for (size_t n = 1; n <= 3; ++n) {
            ASSERT_EQ(control->SetMode(pin.Get(), VideoControlFlag_Trigger), S_OK);
            ASSERT_TRUE(stills.WaitFor(n, 3000)) << "still " << n;
        }
    }
    ASSERT_TRUE(keeper.WaitFor(3, 10000));
    g.Control->Stop();
    const std::vector<Sample> samples = keeper.Samples();
    uint32_t previous = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::vector<BYTE>& b = samples[i].Bytes;
        if (c.Format == WebcamFormat::Mjpg) {
            // Guards the reads of the first two and last two bytes below.
            ASSERT_GT(b.size(), 4u);
            // For MJPG the connected type states the largest frame, so it is a bound and not the
            // expected length.
            EXPECT_LE(static_cast<long>(b.size()), biggest);
            // A JPEG begins with the marker FF D8 and ends with FF D9. Finding both at the very
            // ends shows that the sample's length is that of the JPEG, with no padding behind it.
            EXPECT_EQ(b[0], 0xFF); EXPECT_EQ(b[1], 0xD8);
            EXPECT_EQ(b[b.size() - 2], 0xFF); EXPECT_EQ(b[b.size() - 1], 0xD9);
            // The tables must be absent exactly when the case sets kMjpgNoHuffman, and present
            // otherwise.
            EXPECT_EQ(JpegHasHuffmanTables(b.data(), b.size()), !(c.Flags & simcam::kMjpgNoHuffman));
        } else {
            EXPECT_EQ(static_cast<long>(b.size()), WholeFrameBytes(c.Format, c.Width, c.Height));
        }
        const DecodedFrame d = DecodeWebcamFrame(c.Format, b.data(), b.size(), c.Width, c.Height);
        ASSERT_TRUE(d.Ok) << d.Error;
        EXPECT_EQ(d.Warnings, 0);
        uint32_t number = 0;
        ASSERT_TRUE(ReadStampByLuma(d.Bgr, &number));
        // The stamp selects the picture to compare with, so a frame is judged against its own
        // number and not against its position in the vector. RGB24 is held to the same limit as
        // YUY2 and NV12 here.
        EXPECT_LE(RmseAgainstTestPicture(d.Bgr, c.Width, c.Height, number),
                  c.Format == WebcamFormat::Mjpg ? kSameTestPictureRmse : kSameYuvPicture);
        // Numbers must rise but may skip, so a dropped frame is no failure. Stills are exempt from
        // this check.
        if (i > 0 && !still) {
            EXPECT_GT(number, previous);
        }
        previous = number;
    }
}

using simcam::kFormatMjpg;
using simcam::kFormatNv12;
using simcam::kFormatYuy2;
const unsigned long kAll = kFormatMjpg | kFormatNv12 | kFormatYuy2 | simcam::kAlsoRgb24;
// The AllChosen cases pick formats that a camera listing several does not start with, so they fail
// if ChooseFormat has no effect on the stream. The StillAlone cases take a still in another format
// while the capture pin stays on its own.
INSTANTIATE_TEST_SUITE_P(
    Formats, SimCamWebcamFrames,
    ::testing::Values(
        FrameCase{"Yuy2", kFormatYuy2, &PIN_CATEGORY_CAPTURE, WebcamFormat::Yuy2, 640, 480},
        FrameCase{"Nv12", kFormatNv12, &PIN_CATEGORY_CAPTURE, WebcamFormat::Nv12, 640, 480},
        FrameCase{"Mjpg", kFormatMjpg, &PIN_CATEGORY_CAPTURE, WebcamFormat::Mjpg, 640, 480},
        FrameCase{"MjpgNoHuffman", kFormatMjpg | simcam::kMjpgNoHuffman, &PIN_CATEGORY_CAPTURE, WebcamFormat::Mjpg, 640, 480},
        FrameCase{"AllChosenYuy2At720", kAll, &PIN_CATEGORY_CAPTURE, WebcamFormat::Yuy2, 1280, 720},
        FrameCase{"AllChosenNv12At320", kAll, &PIN_CATEGORY_CAPTURE, WebcamFormat::Nv12, 320, 240},
        FrameCase{"AllChosenRgb", kAll, &PIN_CATEGORY_CAPTURE, WebcamFormat::Rgb24, 640, 480},
        FrameCase{"Mjpg1600", kFormatMjpg, &PIN_CATEGORY_CAPTURE, WebcamFormat::Mjpg, 1600, 1200},
        FrameCase{"StillAloneNv12", simcam::kStillFormatOnly | kFormatNv12, &PIN_CATEGORY_STILL, WebcamFormat::Nv12, 1280, 720},
        FrameCase{"StillAloneMjpg", simcam::kStillFormatOnly | kFormatMjpg | simcam::kMjpgNoHuffman, &PIN_CATEGORY_STILL,
                  WebcamFormat::Mjpg, 1600, 1200},
        FrameCase{"StillYuy2", kFormatYuy2, &PIN_CATEGORY_STILL, WebcamFormat::Yuy2, 320, 240}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.Name); });

struct DamageCase {
    const char* Name;
    unsigned long Flags;
    WebcamFormat Format;
};

class SimCamDamagedFrames : public ::testing::TestWithParam<DamageCase> {
protected:
    ComApartment com_;
};

// A JPEG decoder can often produce a picture from broken data and merely warn, so a result with
// warnings counts as damaged too.
bool DecodesClean(const DecodedFrame& d) { return d.Ok && d.Warnings == 0; }

// Frames 4, 9, 14, ... are damaged in turn (half, empty, garbage in the middle), keeping their
// sample times; the frames between are whole and their stamps count on.
TEST_P(SimCamDamagedFrames, EveryFifthFrameIsDamagedInTurnAndTheOthersAreWhole) {
    Watchdog dog("damaged frames", 60000);
    const DamageCase& c = GetParam();
    constexpr long kWidth = 640, kHeight = 480;
    ComPtr<IBaseFilter> camera = BindOnlyCamera(kCamera, c.Flags | simcam::kDamagedFrames);
    ASSERT_TRUE(camera);
    ComPtr<IPin> pin = FindPinByCategory(camera.Get(), PIN_CATEGORY_CAPTURE);
    ASSERT_EQ(ChooseFormat(pin.Get(), c.Format, kWidth, kHeight), S_OK);
    Graph g;
    // Damage repeats every 15 frames (five frames times three kinds), so 32 consecutive frames
    // hold each kind at least twice.
    SampleKeeper keeper(32);
    ASSERT_EQ(g.Render(camera.Get(), pin.Get(), &keeper), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.Control->Run()));
    ASSERT_TRUE(keeper.WaitFor(32, 20000));
    g.Control->Stop();
    const std::vector<Sample> samples = keeper.Samples();
    // Negative for MJPG. Below, whole > 0 separates the formats with a fixed length from the JPEG
    // ones.
    const long whole = WholeFrameBytes(c.Format, kWidth, kHeight);
    // Rounds a sample time to a whole number of intervals: 0.1333 s gives 4. Deviations of less
    // than half an interval do not matter.
    auto slot = [](const Sample& s) { return static_cast<long long>(std::llround(s.Time / kInterval)); };
    // The frame number of the first sample, from the first whole frame's stamp.
    long long base = -1;
    for (const Sample& s : samples) {
        const DecodedFrame d = DecodeWebcamFrame(c.Format, s.Bytes.data(), s.Bytes.size(), kWidth, kHeight);
        uint32_t n = 0;
        if (DecodesClean(d) && ReadStampByLuma(d.Bgr, &n)) {
            base = static_cast<long long>(n) - slot(s);
            break;
        }
    }
    // Still -1 if no sample decoded cleanly, in which case no frame could be numbered.
    ASSERT_GE(base, 0);
    int seen[3] = {0, 0, 0};
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::vector<BYTE>& b = samples[i].Bytes;
        const long long number = base + slot(samples[i]);
        SCOPED_TRACE("sample " + std::to_string(i) + ", frame " + std::to_string(number));
        // A damaged frame must keep its own time. Two samples in one slot would give both the same
        // number and upset the choice of kind below.
        if (i > 0) {
            EXPECT_GT(slot(samples[i]), slot(samples[i - 1]));
        }
        const DecodedFrame d = DecodeWebcamFrame(c.Format, b.data(), b.size(), kWidth, kHeight);
        // Looked at only for MJPG; in a raw frame the last two bytes are just picture data.
        const bool jpegEnds = b.size() >= 4 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
        if (number % 5 != 4) {
            if (whole > 0) {
                EXPECT_EQ(static_cast<long>(b.size()), whole);
            }
            ASSERT_TRUE(DecodesClean(d)) << d.Error << " (" << d.Warnings << " warnings)";
            uint32_t stamp = 0;
            ASSERT_TRUE(ReadStampByLuma(d.Bgr, &stamp));
            // Links the two sources of the number: the stamp in the picture must equal base plus
            // the slot for every whole frame, so the count has to go on across the damaged ones.
            EXPECT_EQ(stamp, number);
            EXPECT_LE(RmseAgainstTestPicture(d.Bgr, kWidth, kHeight, stamp), kSameTestPictureRmse);
            continue;
        }
        // Integer division numbers the damaged frames and the remainder picks the kind: frame 4
        // gives 0, 9 gives 1, 14 gives 2 and 19 gives 0 again.
        const int kind = static_cast<int>(number / 5 % 3);
        ++seen[kind];
        if (kind == 0) {  // cut to half
            ASSERT_FALSE(b.empty());
            // A raw frame must have exactly half its bytes, such as 307200 of 614400 for YUY2. The
            // whole length of a JPEG is not known here, so the test looks for the missing end
            // marker and a decode that is not clean.
            if (whole > 0) {
                EXPECT_EQ(static_cast<long>(b.size()), whole / 2);
            } else {
                EXPECT_FALSE(jpegEnds);
                EXPECT_FALSE(DecodesClean(d));
            }
        } else if (kind == 1) {  // empty
            // The sample itself still has to arrive. A frame left out altogether would not be
            // counted under this kind.
            EXPECT_TRUE(b.empty());
        } else {  // garbage in the middle
            // Raw formats carry nothing that reveals altered bytes, so the frame keeps its length
            // and decodes. Only the distance from the test picture shows the damage, and the
            // number comes from the time because the stamp may be spoilt.
            if (whole > 0) {
                EXPECT_EQ(static_cast<long>(b.size()), whole);
                ASSERT_TRUE(d.Ok);
                EXPECT_GT(RmseAgainstTestPicture(d.Bgr, kWidth, kHeight, static_cast<uint32_t>(number)), 20.0);
            } else {
                // The headers are whole: the picture's size is read, its data is broken.
                ASSERT_GE(b.size(), 4u);
                EXPECT_EQ(b[0], 0xFF);
                EXPECT_EQ(b[1], 0xD8);
                EXPECT_TRUE(jpegEnds);
                EXPECT_NE(d.Error, "picture of another size");
                EXPECT_FALSE(DecodesClean(d));
            }
        }
    }
    // Without this the test could pass on a run in which some kind of damage never appeared.
    for (int kind = 0; kind < 3; ++kind) EXPECT_GT(seen[kind], 0) << "no damaged frame of kind " << kind;
}

// RGB24 needs no format flag, as it is what a camera with flags 0 lists. The two MJPG cases run
// the JPEG branches with and without Huffman tables in the frames.
INSTANTIATE_TEST_SUITE_P(
    Formats, SimCamDamagedFrames,
    ::testing::Values(DamageCase{"Rgb", 0, WebcamFormat::Rgb24}, DamageCase{"Yuy2", kFormatYuy2, WebcamFormat::Yuy2},
                      DamageCase{"Nv12", kFormatNv12, WebcamFormat::Nv12}, DamageCase{"Mjpg", kFormatMjpg, WebcamFormat::Mjpg},
                      DamageCase{"MjpgNoHuffman", kFormatMjpg | simcam::kMjpgNoHuffman, WebcamFormat::Mjpg}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

}  // namespace
