// The simulated microphone: one capture pin of 16-bit PCM carrying a steady tone.
#include "simcam/microphone_filter.h"

#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "simcam/source_filter.h"

#include <cmath>

namespace {

struct PcmMode { int Rate, Bits, Channels; };
// The pin offers its types in this order, 44100 Hz stereo first. FillTone produces data for 16-bit
// formats only, so a new mode must keep that depth.
const PcmMode kPcmModes[] = {
    {44100, 16, 2}, {44100, 16, 1}, {48000, 16, 2}, {22050, 16, 2}, {22050, 16, 1}, {11025, 16, 1}, {8000, 16, 1},
};
constexpr double kToneHz = 440.0;

// A 440 Hz tone at half scale; the phase follows the sample index, so chunks join smoothly.
long FillTone(const AM_MEDIA_TYPE& mt, BYTE* data, long capacity, uint64_t sequence) {
    const WAVEFORMATEX* wfx = WaveFormatOf(mt);
    if (!wfx || wfx->wBitsPerSample != 16 || wfx->nBlockAlign == 0) return 0;
    // At 44100 Hz this is 2205 frames, or 8820 bytes in stereo. At 11025 Hz the division drops a
    // fraction and gives 551 frames.
    const long frames = static_cast<long>(wfx->nSamplesPerSec / 20);  // 50 ms a chunk
    const long bytes = frames * wfx->nBlockAlign;
    // A chunk is written whole or not at all.
    if (bytes > capacity) return 0;
    auto* out = reinterpret_cast<int16_t*>(data);
    // Counts in whole frames rather than in time, so rounding the chunk length leaves no gap: at
    // 44100 Hz, chunk 3 starts at frame 6615.
    const uint64_t first = sequence * static_cast<uint64_t>(frames);
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / wfx->nSamplesPerSec;
        const int16_t v = static_cast<int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * kToneHz * t));
        // Every channel gets the same sample, interleaved.
        for (int c = 0; c < wfx->nChannels; ++c) *out++ = v;
    }
    return bytes;
}

class MicrophoneFilter : public SourceFilter {
public:
    MicrophoneFilter() : SourceFilter(CLSID_SimCamMicrophone) {}
    // The empty id selects the first configured microphone or the default one, so the filter has
    // its pin before any device is named.
    HRESULT Init() { return LoadDevice(std::wstring()); }

protected:
    HRESULT LoadDevice(const std::wstring& id) override {
        const simcam::DeviceConfig config = simcam::FindDeviceConfig(id, simcam::DeviceKind::Microphone);
        // The flag counts only for a named device; with the empty id that Init passes it is
        // ignored.
        if (!id.empty() && (config.Flags & simcam::kBindFails)) return E_FAIL;
        // Drops the pin left by an earlier call, such as Init's, so the filter ends up with one
        // capture pin.
        ClearPins();
        PinSpec spec;
        spec.Name = L"Capture";
        spec.Category = PIN_CATEGORY_CAPTURE;
        for (const PcmMode& m : kPcmModes) spec.Types.push_back(MakePcm(m.Rate, m.Bits, m.Channels));
        spec.Fill = FillTone;
        spec.RefusesConnections = (config.Flags & simcam::kCaptureRefused) != 0;
        AddPin(std::move(spec));
        return S_OK;
    }
};

}  // namespace

HRESULT CreateMicrophoneFilter(REFIID riid, void** out) {
    auto* filter = new MicrophoneFilter();
    HRESULT hr = filter->Init();
    if (SUCCEEDED(hr)) hr = filter->QueryInterface(riid, out);
    // Drops the creation reference on success and failure alike; the filter lives on only if
    // QueryInterface took a reference for the caller.
    filter->Release();
    return hr;
}
