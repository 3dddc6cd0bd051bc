/*
 * Builds pins from a list of specs and connects them without negotiation. An output pin proposes a
 * single type, the caller's or the default RGB24 one, and the receiving pin's answer decides the
 * outcome. Both ends then record the peer and type under their own lock.
 */
#include "tests/media/fake_capture_filter.h"

#include <amvideo.h>

#include "media/media_types.h"

void FakeVideoType(AM_MEDIA_TYPE* mt) {
    *mt = AM_MEDIA_TYPE{};
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    // In 100 ns units, so about 30 frames per second.
    info->AvgTimePerFrame = 333333;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 320;
    info->bmiHeader.biHeight = 240;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = BI_RGB;
    // 320 * 3 = 960 bytes per row is already a multiple of 4, so rows need no padding: 230400
    // bytes in all.
    info->bmiHeader.biSizeImage = 320 * 240 * 3;
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = MEDIASUBTYPE_RGB24;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = info->bmiHeader.biSizeImage;
    mt->formattype = FORMAT_VideoInfo;
    mt->cbFormat = sizeof(VIDEOINFOHEADER);
    // The format block now belongs to mt, and the caller must release it with FreeMediaType.
    mt->pbFormat = reinterpret_cast<BYTE*>(info);
}

FakePin::FakePin(FakeCaptureFilter* filter, const FakePinSpec& spec)
    : PinBase(filter, spec.direction, spec.name), category_(spec.category) {}

HRESULT FakePin::QueryExtra(REFIID iid, void** out) {
    // A pin without a category hides the interface, which keeps Get from dereferencing a null
    // category_.
    if (iid == IID_IKsPropertySet && category_) return OfferInterface(static_cast<IKsPropertySet*>(this), out);
    return E_NOINTERFACE;
}

STDMETHODIMP FakePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) {
    if (!receiver) return E_POINTER;
    if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
    if (Connected()) return VFW_E_ALREADY_CONNECTED;
    MediaType offered;
    if (mt) {
        offered = MediaType(*mt);
    } else {
        AM_MEDIA_TYPE video;
        FakeVideoType(&video);
        offered = MediaType(video);
        FreeMediaType(video);
    }
    // The receiver is asked before anything is stored and before lock_ is taken, so a refusal
    // leaves this pin unconnected.
    const HRESULT hr = receiver->ReceiveConnection(this, &offered.Get());
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> g(lock_);
    peer_ = ComPtr<IPin>::Share(receiver);
    type_ = offered;
    return S_OK;
}

STDMETHODIMP FakePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (!connector || !mt) return E_POINTER;
    if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
    // One lock covers both the check and the store, so two connectors cannot both succeed.
    std::lock_guard<std::mutex> g(lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    peer_ = ComPtr<IPin>::Share(connector);
    type_ = MediaType(*mt);
    return S_OK;
}

FakeCaptureFilter* FakeCaptureFilter::Create(const std::vector<FakePinSpec>& pins) {
    auto* filter = new FakeCaptureFilter;
    for (const auto& spec : pins) filter->pins_.push_back(std::make_unique<FakePin>(filter, spec));
    return filter;
}

std::vector<ComPtr<IPin>> FakeCaptureFilter::Pins() {
    std::vector<ComPtr<IPin>> pins;
    for (const auto& pin : pins_) pins.push_back(ComPtr<IPin>::Share(pin.get()));
    return pins;
}
