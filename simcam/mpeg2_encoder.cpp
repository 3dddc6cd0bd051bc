/*
 * Simulates a hardware encoder and a multiplexer as stream filters that write synthetic MPEG data.
 * The encoder uses each raw sample only as a trigger: it sends one prepared video or audio frame
 * and ignores the picture or sound. The multiplexer does carry its input on, wrapping each sample
 * into one program stream pack. The encoder's pins depend on its device flags and appear in
 * Configure, while the multiplexer's are fixed in its constructor. Both tell inputs apart by
 * index, so the order of AddInput calls matters, and both serialize their streaming under
 * streamLock_.
 */
#include "simcam/mpeg2_encoder.h"

#include "simcam/configured_filter.h"
#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "simcam/ks_pin.h"
#include "simcam/program_stream.h"
#include "media/stream_filter.h"

#include <dshow.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Serves both as the stack buffer for one video frame and as the size given to the video output
// pin, so the two must change together.
constexpr long kEncodedFrameBuffer = 4096;

// Types named by major and subtype only (the format is whatever the stream carries).
MediaType Named(const GUID& major, const GUID& sub) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = major;
    mt.subtype = sub;
    mt.bFixedSizeSamples = TRUE;
    return MediaType(mt);
}

MediaType EncodedVideoType() {
    MPEG2VIDEOINFO info{};
    SetRect(&info.hdr.rcSource, 0, 0, simcam::kProgramStreamWidth, simcam::kProgramStreamHeight);
    // In 100 ns units: 10000000 / 333333 is about 30 frames a second.
    info.hdr.AvgTimePerFrame = 333333;
    info.hdr.dwPictAspectRatioX = 4;
    info.hdr.dwPictAspectRatioY = 3;
    info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.hdr.bmiHeader.biWidth = simcam::kProgramStreamWidth;
    info.hdr.bmiHeader.biHeight = simcam::kProgramStreamHeight;
    info.dwProfile = 2 /* main profile */;
    info.dwLevel = 2 /* main level */;
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
    mt.formattype = FORMAT_MPEG2Video;
    mt.cbFormat = sizeof info;
    mt.pbFormat = reinterpret_cast<BYTE*>(&info);
    return MediaType(mt);
}

MediaType EncodedAudioType() {
    MPEG1WAVEFORMAT f{};
    f.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    f.wfx.nChannels = 2;
    f.wfx.nSamplesPerSec = 48000;
    // Bytes, where dwHeadBitrate is in bits: 256000 / 8 = 32000. Change both together.
    f.wfx.nAvgBytesPerSec = 32000;
    f.wfx.nBlockAlign = simcam::kMpegAudioFrameBytes;
    // Counts only the bytes that follow the WAVEFORMATEX part.
    f.wfx.cbSize = sizeof f - sizeof f.wfx;
    f.fwHeadLayer = ACM_MPEG_LAYER2;
    f.dwHeadBitrate = 256000;
    f.fwHeadMode = ACM_MPEG_STEREO;
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_MPEG1AudioPayload;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof f;
    mt.pbFormat = reinterpret_cast<BYTE*>(&f);
    return MediaType(mt);
}

// Looks at the subtype alone, so callers that care about video or audio must check the major type
// too.
bool IsEncoded(const AM_MEDIA_TYPE& mt) {
    return IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_VIDEO) || IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_PROGRAM) ||
           IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG1AudioPayload) || IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_AUDIO);
}

// Takes raw video (and audio) and gives the MPEG-2 video (and MPEG audio) of each sample.
class EncoderFilter final : public ConfiguredFilter<StreamFilter> {
public:
    EncoderFilter() : ConfiguredFilter<StreamFilter>(CLSID_SimCamEncoder) {}

    // Wider than the offered types: any subtype of the right major type passes unless it is
    // already encoded, which keeps one encoder from feeding another.
    HRESULT CheckInput(size_t pin, const AM_MEDIA_TYPE& mt) override {
        if (IsEncoded(mt)) return S_FALSE;
        const GUID& wanted = pin == audioIn_ ? MEDIATYPE_Audio : MEDIATYPE_Video;
        return IsEqualGUID(mt.majortype, wanted) ? S_OK : S_FALSE;
    }

    HRESULT ReceiveSample(size_t pin, IMediaSample*) override {
        // Video and audio may arrive on different threads; the lock guards the frame counter and
        // keeps deliveries one at a time.
        std::lock_guard<std::mutex> g(streamLock_);
        if (pin == audioIn_) {
            BYTE frame[simcam::kMpegAudioFrameBytes];
            const long n = simcam::WriteMpegAudioFrame(frame, sizeof frame);
            return audioOut_ ? Pass(audioOut_->Deliver(frame, n, nullptr, true)) : S_OK;
        }
        BYTE frame[kEncodedFrameBuffer];
        // The frame number advances even when nothing is delivered, for want of an output or
        // because no frame was written.
        const long n = simcam::WriteVideoElementaryFrame(frame, sizeof frame, videoFrames_++);
        return videoOut_ && n > 0 ? Pass(videoOut_->Deliver(frame, n, nullptr, true)) : S_OK;
    }

protected:
    HRESULT Configure(const std::wstring& id) override {
        if (configured_) return S_OK;
        // Set before any pin is added, so a repeated call can't add the pins twice.
        configured_ = true;
        const simcam::DeviceConfig config = simcam::FindDeviceConfig(id, simcam::DeviceKind::Encoder);
        const GUID medium = (config.Flags & simcam::kEncoderMedium) ? kSimCamMediumSet : GUID_NULL;
        // Wins over kEncoderTakesAudio: with both flags set the filter has just the audio pins,
        // and audio is input 0.
        if (config.Flags & simcam::kAudioEncoder) {
            audioIn_ = 0;
            StreamInputPin* in = AddInput(L"Audio In");
            in->SetOfferedTypes({Named(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)});
            ks_.reset(new KsPinMediums(static_cast<IPin*>(in), medium));
            // The pin gets a bare pointer; ks_ owns the object, which in turn passes its reference
            // counting on to the pin.
            in->SetExtraInterface(kIID_IKsPin, ks_.get());
            audioOut_ = AddOutput(L"MPEG Audio", {EncodedAudioType()}, simcam::kMpegAudioFrameBytes);
            return S_OK;
        }
        StreamInputPin* in = AddInput(L"Video In");
        in->SetOfferedTypes({Named(MEDIATYPE_Video, MEDIASUBTYPE_RGB24)});
        ks_.reset(new KsPinMediums(static_cast<IPin*>(in), medium));
        in->SetExtraInterface(kIID_IKsPin, ks_.get());
        videoOut_ = AddOutput(L"MPEG-2 Video", {EncodedVideoType()}, kEncodedFrameBuffer);
        if (config.Flags & simcam::kEncoderTakesAudio) {
            // Input 1 because Video In was added first; adding the pins in another order would
            // send audio samples down the video path.
            audioIn_ = 1;
            // This second input gets no medium object, so only the video input reports the wiring.
            AddInput(L"Audio In")->SetOfferedTypes({Named(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)});
            audioOut_ = AddOutput(L"MPEG Audio", {EncodedAudioType()}, simcam::kMpegAudioFrameBytes);
        }
        return S_OK;
    }

private:
    // A downstream that is not connected or refuses a sample does not stop the source.
    static HRESULT Pass(HRESULT hr) { return hr == S_FALSE ? S_OK : hr; }

    std::unique_ptr<KsPinMediums> ks_;  // the IKsPin of the (first) input pin
    bool configured_ = false;
    // Matches no pin index, so without an audio input every sample is treated as video.
    size_t audioIn_ = static_cast<size_t>(-1);
    StreamOutputPin* videoOut_ = nullptr;
    StreamOutputPin* audioOut_ = nullptr;
    std::mutex streamLock_;
    uint64_t videoFrames_ = 0;
};

// Wraps MPEG-2 video and MPEG audio into one program stream.
class MultiplexerFilter final : public ConfiguredFilter<StreamFilter> {
public:
    // The order of these calls makes video input 0 and audio input 1, which CheckInput and
    // ReceiveSample rely on.
    MultiplexerFilter() : ConfiguredFilter<StreamFilter>(CLSID_SimCamMultiplexer) {
        AddInput(L"Video")->SetOfferedTypes({Named(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO)});
        AddInput(L"Audio")->SetOfferedTypes({Named(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload)});
        output_ = AddOutput(L"Program Stream", {Named(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM)}, 64 * 1024);
    }

    HRESULT CheckInput(size_t pin, const AM_MEDIA_TYPE& mt) override {
        if (pin == 0) return IsEqualGUID(mt.majortype, MEDIATYPE_Video) && IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_VIDEO)
                                 ? S_OK
                                 : S_FALSE;
        // Takes MPEG-2 audio as well as the offered MPEG-1 payload; the major type test shuts out
        // the video subtypes IsEncoded also accepts.
        return IsEqualGUID(mt.majortype, MEDIATYPE_Audio) && IsEncoded(mt) ? S_OK : S_FALSE;
    }

    HRESULT ReceiveSample(size_t pin, IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data))) return E_POINTER;
        const long length = sample->GetActualDataLength();
        // With the 256 bytes added below for headers, the largest pack is 60256 bytes, which fits
        // the output's 65536.
        if (length < 0 || length > 60000) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(streamLock_);
        std::vector<BYTE> pack(static_cast<size_t>(length) + 256);
        // Both inputs share the counter, so clock values rise in arrival order: 0, 3000, 6000. On
        // the 90 kHz clock of MPEG systems one step is 1/30 second.
        const uint64_t scr = packs_++ * 3000;
        // 0xE0 and 0xC0 are the first video and first audio stream ids of an MPEG program stream.
        const long n = simcam::WriteProgramStreamPayload(pack.data(), static_cast<long>(pack.size()),
                                                         pin == 0 ? 0xE0 : 0xC0, scr, data, length);
        if (n <= 0) return E_FAIL;
        const HRESULT hr = output_->Deliver(pack.data(), n, nullptr, true);
        return hr == S_FALSE ? S_OK : hr;
    }

protected:
    HRESULT Configure(const std::wstring&) override { return S_OK; }

private:
    StreamOutputPin* output_ = nullptr;
    std::mutex streamLock_;
    uint64_t packs_ = 0;
};

// Release drops the creating reference, so a filter that lacks the requested interface is freed
// here and the caller gets QueryInterface's error.
template <typename T>
HRESULT Create(REFIID riid, void** out) {
    auto* filter = new (std::nothrow) T();
    if (!filter) return E_OUTOFMEMORY;
    const HRESULT hr = filter->QueryInterface(riid, out);
    filter->Release();
    return hr;
}

}  // namespace

HRESULT CreateEncoderFilter(REFIID riid, void** out) { return Create<EncoderFilter>(riid, out); }
HRESULT CreateMultiplexerFilter(REFIID riid, void** out) { return Create<MultiplexerFilter>(riid, out); }
