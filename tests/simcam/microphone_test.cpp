// The simulated microphone delivers PCM of the chosen format with audible content.
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

#include <cstdlib>

namespace {

struct PcmCase {
    const char* Name;
    DWORD Rate;
    WORD Channels;
};

class SimCamMicrophone : public ::testing::TestWithParam<PcmCase> {
protected:
    ComApartment com_;
};

// Sets the format on the pin before the graph is built, then checks it twice: in the media type of
// the finished connection and in the number of bytes that arrive.
TEST_P(SimCamMicrophone, DeliversTheChosenPcmFormatAtItsByteRate) {
    Watchdog dog("microphone", 30000);
    const PcmCase& c = GetParam();
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    auto mic = BindDevice(CLSID_AudioInputDeviceCategory, "Orvanta NB PC Microphone");
    ASSERT_TRUE(mic);
    auto config = FindPinByCategory(mic.Get(), PIN_CATEGORY_CAPTURE).As<IAMStreamConfig>();
    ASSERT_TRUE(config);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
    EXPECT_EQ(wfx->nSamplesPerSec, 44100u);  // the default
    EXPECT_EQ(wfx->nChannels, 2);
    EXPECT_EQ(wfx->wBitsPerSample, 16);
    wfx->nSamplesPerSec = c.Rate;
    wfx->nChannels = c.Channels;
    // Two bytes per 16-bit sample: Stereo44100 gets a block of 4 bytes and 176400 bytes per
    // second, Mono8000 a block of 2 and 16000.
    wfx->nBlockAlign = static_cast<WORD>(c.Channels * 2);
    wfx->nAvgBytesPerSec = c.Rate * wfx->nBlockAlign;
    // Copied out because wfx points into the format block, which is freed below.
    const DWORD byteRate = wfx->nAvgBytesPerSec;
    EXPECT_EQ(config->SetFormat(mt), S_OK);
    CoTaskMemFree(mt->pbFormat);
    CoTaskMemFree(mt);

    GrabberGraph g;
    ASSERT_EQ(g.Build(mic.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Audio, g.Capture), S_OK);
    AM_MEDIA_TYPE connected{};
    auto grabber = g.Capture.Grabber.As<ISampleGrabber>();
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    const auto* got = reinterpret_cast<const WAVEFORMATEX*>(connected.pbFormat);
    EXPECT_EQ(got->nSamplesPerSec, c.Rate);
    EXPECT_EQ(got->nChannels, c.Channels);
    CoTaskMemFree(connected.pbFormat);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(1, 3000));
    // Slightly longer than the 2000 ms counted below, so the window is full before the graph
    // stops.
    Sleep(2100);
    g.Stop();
    const std::vector<Frame> chunks = g.Capture.Collector.Frames();
    long bytes = 0;
    for (const Frame& f : chunks) {
        // Time runs from the first chunk's arrival, which leaves the start-up delay out. The
        // unsigned difference stays right even if the tick count wraps.
        if (f.ArrivalMs - chunks.front().ArrivalMs < 2000) bytes += f.Length;
        EXPECT_EQ(f.Length % (c.Channels * 2), 0);
    }
    // Two seconds of data, give or take a tenth: for Mono8000 that is 32000 bytes, plus or minus
    // 3200.
    EXPECT_NEAR(static_cast<double>(bytes), 2.0 * byteRate, 0.1 * 2.0 * byteRate);
    // A tone, not silence.
    const std::vector<BYTE> last = g.Capture.Collector.LastBuffer();
    int peak = 0;
    // Joins two bytes, low one first, into a signed sample: 0x00 0x80 becomes -32768. Widening to
    // int before abs keeps 32768 representable.
    for (size_t i = 0; i + 1 < last.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(last[i] | (last[i + 1] << 8)))));
    EXPECT_GT(peak, 8000);
}

INSTANTIATE_TEST_SUITE_P(Formats, SimCamMicrophone,
                         ::testing::Values(PcmCase{"Stereo44100", 44100, 2}, PcmCase{"Mono22050", 22050, 1},
                                           PcmCase{"Mono8000", 8000, 1}),
                         [](const ::testing::TestParamInfo<PcmCase>& info) { return std::string(info.param.Name); });

}  // namespace
