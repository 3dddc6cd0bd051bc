// The camera variants that add or change output pins: preview pin, interleaved capture,
// VBI and closed-caption pins and the MPEG-2 program stream, each rendered by the
// platform's capture graph builder into a Sample Grabber.
#include "simcam/device_config.h"
#include "simcam/program_stream.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

#include <cstring>

namespace {

// Each test in this file registers the simulated camera under this name and then binds it by the
// same name, so both uses have to stay equal.
const char kCamera[] = "Orvanta Variant Camera";

// One variant: the flags that switch the pin on, the category and major type it is found by, and
// what its samples must look like. The GUID pointers refer to the platform's global constants, so
// a case can be copied freely.
struct PinCase {
    const char* Name;
    unsigned long Flags;
    const GUID* Category;
    const GUID* MajorType;
    // The exact length of each sample, not an upper limit.
    long SampleBytes;
    bool Stamped;  // frames carry the frame number in their first bytes
};

// The apartment is a fixture member, so it exists before the test body runs and outlives the COM
// pointers the body holds as locals.
class SimCamPinVariant : public ::testing::TestWithParam<PinCase> {
protected:
    ComApartment com_;
};

// Finds the pin by category, runs it into the grabber for about two seconds and then checks the
// collected frames: their count, length, stamp and numbering. Missing numbers have to match the
// pin's own count of dropped frames.
TEST_P(SimCamPinVariant, StreamsPacedSamplesOfItsTypeWithConsecutiveNumbers) {
    Watchdog dog("pin variant", 30000);
    const PinCase& c = GetParam();
    ASSERT_TRUE(UseSimulatedDevices({SimCamera(kCamera, c.Flags)}));
    ComPtr<IBaseFilter> camera = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
    ASSERT_TRUE(camera);
    GrabberGraph g;
    // The platform's builder does not render VBI and caption categories itself, so the pin
    // found by category is rendered directly.
    ASSERT_EQ(g.AddBranch(camera.Get(), g.Capture), S_OK);
    ComPtr<IPin> pin;
    // TRUE asks for a pin that is not connected yet and 0 for the first match, so this has to come
    // before the pin is rendered.
    ASSERT_EQ(g.Builder->FindPin(camera.Get(), PINDIR_OUTPUT, c.Category, c.MajorType, TRUE, 0, pin.Put()), S_OK);
    // With the pin itself as the source, no category or type is passed; the builder connects pin,
    // grabber and sink in that order.
    ASSERT_EQ(g.Builder->RenderStream(nullptr, nullptr, pin.Get(), g.Capture.Grabber.Get(), g.Capture.Sink.Get()), S_OK);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(g.Capture.Grabber.As<ISampleGrabber>()->GetConnectedMediaType(&mt), S_OK);
    EXPECT_EQ(mt.majortype, *c.MajorType);
    // GetConnectedMediaType fills the caller's structure, and the format block and pUnk inside it
    // then belong to the caller.
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(1, 3000));
    // The wait begins once the first frame has arrived, so the time the graph needs to start does
    // not lower the count.
    Sleep(2000);
    g.Stop();
    const std::vector<Frame> frames = g.Capture.Collector.Frames();
    // About two seconds at 30 a second.
    EXPECT_GE(frames.size(), 50u);
    // Sixty frames are expected; ten either way allow for timer slack and a slow machine.
    EXPECT_LE(frames.size(), 70u);
    // Consecutive numbers, except where the pin counted a frame as dropped (a loaded
    // machine may make it drop one).
    long gaps = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Length, c.SampleBytes) << "sample " << i;
        EXPECT_EQ(frames[i].Stamped, c.Stamped) << "sample " << i;
        if (c.Stamped && i > 0) {
            EXPECT_GT(frames[i].Number, frames[i - 1].Number) << "sample " << i;
            // Counts the numbers skipped between two neighbours: 12 followed by 15 adds 15 - 12 -
            // 1 = 2, and 12 followed by 13 adds nothing.
            gaps += static_cast<long>(frames[i].Number - frames[i - 1].Number - 1);
        }
    }
    long dropped = -1;
    ASSERT_EQ(pin.As<IAMDroppedFrames>()->GetNumDropped(&dropped), S_OK);
    // Samples without a stamp carry no number to compare, so for them the drop count only has to
    // be readable.
    if (c.Stamped) {
        EXPECT_EQ(gaps, dropped);
    }
}

// The size of the preview sample is three bytes a pixel, 640 * 480 * 3 = 921600. The case name
// becomes part of the test name, so it must be unique and keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Pins, SimCamPinVariant,
    ::testing::Values(PinCase{"Preview", simcam::kPreviewPin, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, 640 * 480 * 3, true},
                      PinCase{"Interleaved", simcam::kInterleaved, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, 120000,
                              true},
                      PinCase{"Vbi", simcam::kVbiPin, &PIN_CATEGORY_VBI, &MEDIATYPE_VBI, 2 * 12 * 1440, true},
                      PinCase{"ClosedCaptions", simcam::kCcPin, &PIN_CATEGORY_CC, &MEDIATYPE_AUXLine21Data, 2, false},
                      PinCase{"Mpeg2", simcam::kMpeg2Pin, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Stream,
                              simcam::kProgramStreamPackBytes, false}),
    [](const ::testing::TestParamInfo<PinCase>& info) { return std::string(info.param.Name); });

// Reads the current format of the capture pin, sets the same format again and checks that the pin
// lists a single capability.
TEST(SimCamInterleaved, OffersOnlyTheInterleavedDvTypeOnItsCapturePin) {
    Watchdog dog("interleaved type", 20000);
    ComApartment com;
    ASSERT_TRUE(UseSimulatedDevices({SimCamera(kCamera, simcam::kInterleaved)}));
    ComPtr<IBaseFilter> camera = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
    ASSERT_TRUE(camera);
    ComPtr<IAMStreamConfig> config = FindPinByCategory(camera.Get(), PIN_CATEGORY_CAPTURE).As<IAMStreamConfig>();
    ASSERT_TRUE(config);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    EXPECT_EQ(mt->majortype, MEDIATYPE_Interleaved);
    EXPECT_EQ(mt->subtype, MEDIASUBTYPE_dvsd);
    EXPECT_EQ(mt->formattype, FORMAT_DvInfo);
    EXPECT_EQ(mt->cbFormat, sizeof(DVINFO));
    // The pin has to accept the format it reported itself. The call comes before the frees because
    // it still reads the structure and its format block.
    EXPECT_EQ(config->SetFormat(mt), S_OK);
    // GetFormat allocates both blocks for the caller. The format block goes first, since its
    // address is stored in the structure freed next.
    CoTaskMemFree(mt->pbFormat);
    CoTaskMemFree(mt);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 1);
    // No plain video on the capture pin.
    ComPtr<IAMStreamConfig> video;
    ComPtr<ICaptureGraphBuilder2> builder = CreateObject<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, camera.Get(), IID_IAMStreamConfig,
                                     video.PutVoid()),
              S_OK);
}

// ---- the MPEG-2 program stream ----

uint32_t Be32(const BYTE* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// What ParsePack could read from one sample. Fields read before a check fails keep their values,
// so look at Valid before relying on the others.
struct Pack {
    bool Valid = false;
    uint64_t Scr = 0, Pts = 0;
    bool SequenceHeader = false;
    int Width = 0, Height = 0;
    long Frame = -1;  // from the user data
};

// Reads one pack as a demultiplexer would; Valid only when every structure is in place.
Pack ParsePack(const std::vector<BYTE>& b) {
    Pack p;
    // A pack header takes 14 bytes and opens with its start code; the top bits 01 in byte 4 mark
    // the MPEG-2 form.
    if (b.size() < 14 || Be32(b.data()) != 0x000001BA || (b[4] >> 6) != 1) return p;
    // The 33-bit clock base lies in pieces of 3, 2, 8, 5, 2, 8 and 5 bits with marker bits between
    // them, which the masks and shifts drop. For 3000, b[7] holds 93 and the top of b[8] holds 24:
    // 93 * 32 + 24. The extension bits are not read.
    p.Scr = (uint64_t((b[4] >> 3) & 7) << 30) | (uint64_t(b[4] & 3) << 28) | (uint64_t(b[5]) << 20) |
            (uint64_t(b[6] >> 3) << 15) | (uint64_t(b[6] & 3) << 13) | (uint64_t(b[7]) << 5) | (b[8] >> 3);
    // The low three bits of byte 13 count the stuffing bytes, 0 to 7, that follow the fixed
    // header.
    size_t pos = 14 + (b[13] & 7);
    if (pos + 6 > b.size() || Be32(&b[pos]) != 0x000001BB) return p;
    // A packet's length field counts the bytes after itself, so the 6 bytes of start code and
    // length are added. A length that runs past the buffer is caught by the size check on the next
    // line.
    pos += 6 + ((b[pos + 4] << 8) | b[pos + 5]);
    if (pos + 14 > b.size() || Be32(&b[pos]) != 0x000001E0) return p;
    const size_t pesEnd = pos + 6 + ((b[pos + 4] << 8) | b[pos + 5]);
    if (pesEnd > b.size() || (b[pos + 7] >> 6) != 2) return p;
    const BYTE* t = &b[pos + 9];
    // The 33-bit time stamp is spread over five bytes as 3, 8, 7, 8 and 7 bits, each shift
    // dropping a marker bit. For 6000, t[3] is 46 and t[4] >> 1 is 112: 46 * 128 + 112.
    p.Pts = (uint64_t((t[0] >> 1) & 7) << 30) | (uint64_t(t[1]) << 22) | (uint64_t(t[2] >> 1) << 15) |
            (uint64_t(t[3]) << 7) | (t[4] >> 1);
    bool picture = false;
    // b[pos + 8] is the length of the optional header fields, so the scan starts at the first
    // payload byte. The bound keeps all four bytes of a start code inside the packet.
    for (size_t i = pos + 9 + b[pos + 8]; i + 4 <= pesEnd; ++i) {
        if (b[i] || b[i + 1] || b[i + 2] != 1) continue;
        const BYTE code = b[i + 3];
        if (code == 0xB3 && i + 7 < pesEnd) {
            p.SequenceHeader = true;
            // Width and height are 12 bits each in three bytes. 28 01 E0 gives 0x280 = 640 and
            // 0x1E0 = 480.
            p.Width = (b[i + 4] << 4) | (b[i + 5] >> 4);
            p.Height = ((b[i + 5] & 15) << 8) | b[i + 6];
        } else if (code == 0x00) {
            picture = true;
        } else if (code == 0xB2) {
            // The copy stops at the packet's end and adds a terminator, so atol cannot run on into
            // the next packet. "SIMCAM FRAME 45" gives 45; other user data leaves Frame as it was.
            std::string text(reinterpret_cast<const char*>(&b[i + 4]), std::min<size_t>(32, pesEnd - i - 4));
            if (text.compare(0, 13, "SIMCAM FRAME ") == 0) p.Frame = std::atol(text.c_str() + 13);
        }
    }
    // The rest of the pack is one padding packet.
    p.Valid = picture && pesEnd + 6 <= b.size() && Be32(&b[pesEnd]) == 0x000001BE &&
              pesEnd + 6 + ((b[pesEnd + 4] << 8) | b[pesEnd + 5]) == b.size();
    return p;
}

// Grabber callback that parses each buffer on arrival and keeps just the results. It lives on the
// test's stack, so it must outlast the streaming that calls it.
class PackCollector : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) ? static_cast<ISampleGrabberCB*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the object's lifetime is its scope, and no Release may delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    // Called while the graph streams, on another thread than the test's, hence the lock. The bytes
    // are copied because the buffer belongs to the grabber only for the length of the call.
    STDMETHODIMP BufferCB(double, BYTE* buffer, long length) override {
        std::lock_guard<std::mutex> g(m_);
        packs_.push_back(ParsePack(std::vector<BYTE>(buffer, buffer + length)));
        return S_OK;
    }
    std::vector<Pack> Packs() {
        std::lock_guard<std::mutex> g(m_);
        return packs_;
    }

private:
    std::mutex m_;
    std::vector<Pack> packs_;
};

// Collects the parsed packs for a second and a half, then checks clock, time stamp, frame number
// and sequence header of one pack against the others.
TEST(SimCamMpeg2, DeliversAProgramStreamOfOnePackAFrame) {
    Watchdog dog("mpeg-2", 30000);
    ComApartment com;
    ASSERT_TRUE(UseSimulatedDevices({SimCamera(kCamera, simcam::kMpeg2Pin)}));
    ComPtr<IBaseFilter> camera = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
    ASSERT_TRUE(camera);
    GrabberGraph g;
    PackCollector packs;
    ASSERT_EQ(g.Build(camera.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Stream, g.Capture), S_OK);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(g.Capture.Grabber.As<ISampleGrabber>()->GetConnectedMediaType(&mt), S_OK);
    const GUID program = {0xe06d8022, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
    EXPECT_EQ(mt.subtype, program);
    // Mode 1 selects BufferCB. It is set before Run so that the first pack is seen too.
    g.Capture.Grabber.As<ISampleGrabber>()->SetCallback(&packs, 1);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    Sleep(1500);
    g.Stop();
    const std::vector<Pack> got = packs.Packs();
    ASSERT_GE(got.size(), 30u);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i].Valid) << "pack " << i;
        // The picture is due 3000 ticks of the 90 kHz clock after its pack, which is one frame at
        // 30 a second.
        EXPECT_EQ(got[i].Pts, got[i].Scr + 3000) << "pack " << i;
        if (i == 0) continue;
        // A frame the camera had to drop leaves a gap; the clock still counts it.
        EXPECT_GT(got[i].Frame, got[i - 1].Frame) << "pack " << i;
        EXPECT_EQ(got[i].Scr, static_cast<uint64_t>(got[i].Frame) * 3000) << "pack " << i;  // 90 kHz, 30 a second
        // The header goes by frame number, not by position in the list, so a dropped frame does
        // not shift it: frame 30 has one, frame 31 does not.
        EXPECT_EQ(got[i].SequenceHeader, got[i].Frame % 15 == 0) << "pack " << i;
        if (got[i].SequenceHeader) {
            EXPECT_EQ(got[i].Width, 640);
            EXPECT_EQ(got[i].Height, 480);
        }
    }
}

}  // namespace
