#include "simcam/video_compressor.h"

#include "simcam/configured_filter.h"
#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "simcam/media_type.h"
#include "simcam/yuv_encoder.h"
#include "media/stream_filter.h"

#include <dshow.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr long kLargestFrame = 1600 * 1200 * 2;  // the camera's largest mode, two bytes a pixel

// The width must be even because YUY2 stores one U and one V for two pixels. A negative height, a
// top-down picture, is accepted. The 64-bit product keeps a huge size from wrapping below the
// limit: 1600 x 1200 just fits, 1602 x 1200 does not.
bool IsRgb24Video(const AM_MEDIA_TYPE& mt) {
    const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
    return IsEqualGUID(mt.majortype, MEDIATYPE_Video) && IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24) && vih &&
           vih->bmiHeader.biBitCount == 24 && vih->bmiHeader.biWidth > 0 && vih->bmiHeader.biWidth % 2 == 0 &&
           vih->bmiHeader.biHeight != 0 &&
           static_cast<long long>(vih->bmiHeader.biWidth) * std::abs(vih->bmiHeader.biHeight) * 2 <= kLargestFrame;
}

// The packed 4:2:2 type of the same picture size and frame rate.
MediaType Yuy2TypeFor(const VIDEOINFOHEADER& in) {
    VIDEOINFOHEADER vih = in;
    SetRectEmpty(&vih.rcSource);
    SetRectEmpty(&vih.rcTarget);
    vih.bmiHeader.biHeight = std::abs(in.bmiHeader.biHeight);  // top-down, as YUY2 always is
    vih.bmiHeader.biBitCount = 16;
    vih.bmiHeader.biCompression = kYuy2;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(vih.bmiHeader.biWidth * vih.bmiHeader.biHeight * 2);
    vih.dwBitRate = 0;
    return MakeVideoType(MEDIASUBTYPE_YUY2, vih);
}

class CompressorFilter final : public ConfiguredFilter<StreamFilter> {
public:
    CompressorFilter() : ConfiguredFilter<StreamFilter>(CLSID_SimCamCompressor) {
        input_ = AddInput(L"Input");
        output_ = AddOutput(L"Output", {}, kLargestFrame);
    }

    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE& mt) override {
        return IsRgb24Video(mt) && !(flags_ & simcam::kCompressorTakesNothing) ? S_OK : S_FALSE;
    }

    // The output offers the input's picture in its own format (or, broken, nothing at all).
    void OnInputConnected(size_t) override {
        const MediaType in = input_->ConnectionType();
        const VIDEOINFOHEADER* vih = VideoInfoOf(in.Get());
        if (vih && !(flags_ & simcam::kCompressorGivesNothing)) output_->SetTypes({Yuy2TypeFor(*vih)});
    }

    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        HRESULT hr = SampleBytes(sample, &data, &length);
        if (FAILED(hr)) return hr;
        const MediaType in = input_->ConnectionType();
        const VIDEOINFOHEADER* vih = VideoInfoOf(in.Get());
        if (!vih) return VFW_E_NOT_CONNECTED;
        const long width = vih->bmiHeader.biWidth, height = std::abs(vih->bmiHeader.biHeight);
        if (length < ((width * 3 + 3) & ~3L) * height) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(streamLock_);
        frame_.resize(static_cast<size_t>(width * height * 2));
        simcam::RgbToYuy2(data, width, height, vih->bmiHeader.biHeight > 0, frame_.data());
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        hr = output_->Deliver(frame_.data(), static_cast<long>(frame_.size()), timed ? &start : nullptr, true);
        return hr == S_FALSE ? S_OK : hr;  // an unconnected output does not stop the stream
    }

protected:
    HRESULT Configure(const std::wstring& id) override {
        flags_ = simcam::FindDeviceConfig(id, simcam::DeviceKind::Compressor).Flags;
        return S_OK;
    }

private:
    DWORD flags_ = 0;
    StreamInputPin* input_ = nullptr;
    StreamOutputPin* output_ = nullptr;
    std::mutex streamLock_;
    std::vector<BYTE> frame_;
};

}  // namespace

HRESULT CreateVideoCompressorFilter(REFIID riid, void** out) {
    auto* filter = new (std::nothrow) CompressorFilter();
    if (!filter) return E_OUTOFMEMORY;
    const HRESULT hr = filter->QueryInterface(riid, out);
    // Drops the creation reference: the caller's remains on success, and after a failed
    // QueryInterface the filter is destroyed here.
    filter->Release();
    return hr;
}
