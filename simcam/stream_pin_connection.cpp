#include "simcam/stream_pin.h"

#include "media/enumerators.h"
#include "simcam/source_filter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr long kMinBuffers = 3;  // the platform's Smart Tee stalls with fewer upstream buffers
}

// ---- connection ----

STDMETHODIMP StreamPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    if (!receivePin) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (!MayReconnect()) return VFW_E_NOT_STOPPED;
    if (spec_.RefusesConnections) return VFW_E_NO_ACCEPTABLE_TYPES;
    // The current format first, then the rest of the table.
    std::vector<const AM_MEDIA_TYPE*> candidates{&current_.Get()};
    for (const MediaType& t : spec_.Types)
        if (!SameMediaType(t.Get(), current_.Get())) candidates.push_back(&t.Get());
    for (const AM_MEDIA_TYPE* mt : candidates) {
        if (pmt && !MediaTypeMatchesPartial(*mt, *pmt)) continue;
        if (pmt && pmt->formattype != GUID_NULL && pmt->pbFormat) {
            // A full type is taken only in the configured format: the platform's reconnection
            // offers our first listed type, which must not undo IAMStreamConfig::SetFormat.
            if (FindTableEntry(*pmt) != FindTableEntry(current_.Get())) break;
            if (TryConnection(receivePin, *pmt) == S_OK) return S_OK;
            break;
        }
        if (TryConnection(receivePin, *mt) == S_OK) return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT StreamPin::TryConnection(IPin* receivePin, const AM_MEDIA_TYPE& mt) {
    MediaType candidate(mt);
    peer_ = ComPtr<IPin>::Share(receivePin);
    HRESULT hr = receivePin->ReceiveConnection(this, &candidate.Get());
    if (hr == S_OK) {
        ComPtr<IMemInputPin> input;
        hr = peer_.As(input);
        if (SUCCEEDED(hr)) hr = DecideAllocator(input.Get(), candidate.Get());
        if (SUCCEEDED(hr)) {
            peerInput_ = input;
            type_ = candidate;
            current_ = candidate;
            return S_OK;
        }
        receivePin->Disconnect();
    }
    peer_.Reset();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT StreamPin::DecideAllocator(IMemInputPin* input, const AM_MEDIA_TYPE& mt) {
    ALLOCATOR_PROPERTIES want{}, got{};
    // The result is ignored because a peer may state no requirements. With want left at zero, the
    // lines below ask for 3 buffers of SampleSize(mt) bytes at alignment 1.
    input->GetAllocatorRequirements(&want);
    want.cBuffers = std::max(want.cBuffers, kMinBuffers);
    want.cbBuffer = std::max(want.cbBuffer, SampleSize(mt));
    want.cbAlign = std::max(want.cbAlign, 1L);
    // The downstream allocator first, our own (the platform's memory allocator) otherwise.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ComPtr<IMemAllocator> alloc;
        HRESULT hr = attempt == 0 ? input->GetAllocator(alloc.Put())
                                  : CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IMemAllocator, alloc.PutVoid());
        if (FAILED(hr) || !alloc) continue;
        // An allocator may grant less than was asked. The buffer size must be met in full, but
        // fewer buffers than requested will do down to kMinBuffers: with 8 wanted, 4 granted
        // passes and 2 does not.
        if (FAILED(alloc->SetProperties(&want, &got)) || got.cbBuffer < want.cbBuffer ||
            got.cBuffers < kMinBuffers)
            continue;
        if (FAILED(input->NotifyAllocator(alloc.Get(), FALSE))) continue;
        allocator_ = alloc;
        return S_OK;
    }
    return VFW_E_NO_ALLOCATOR;
}

void StreamPin::OnDisconnect() {
    std::lock_guard<std::mutex> g(lock_);
    if (allocator_) allocator_->Decommit();
    allocator_.Reset();
    peerInput_.Reset();
}

STDMETHODIMP StreamPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    return FindTableEntry(*pmt) >= 0 ? S_OK : S_FALSE;
}

STDMETHODIMP StreamPin::EnumMediaTypes(IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    if (!peer_) return CreateKeptTypeEnumerator(spec_.Types, out);
    // While connected the connection type leads: the platform's Sample Grabber offers
    // downstream what we enumerate and reconnects us in that type when it differs.
    MediaTypeTable types{type_};
    for (const MediaType& t : spec_.Types)
        if (!SameMediaType(t.Get(), type_.Get())) types.push_back(t);
    return CreateKeptTypeEnumerator(types, out);
}

// ---- stream configuration ----

STDMETHODIMP StreamPin::SetFormat(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    MediaType chosen;
    ComPtr<IPin> peer;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!MayReconnect()) return VFW_E_NOT_STOPPED;
        const int entry = FindTableEntry(*pmt);
        if (entry < 0) return VFW_E_INVALIDMEDIATYPE;
        chosen = spec_.Types[entry];
        if (const VIDEOINFOHEADER* asked = VideoInfoOf(*pmt)) {
            // The frame rate is honoured within 1 to 30 frames a second.
            if (asked->AvgTimePerFrame > 0) {
                if (asked->AvgTimePerFrame < 333333 || asked->AvgTimePerFrame > 10000000) return E_INVALIDARG;
                reinterpret_cast<VIDEOINFOHEADER*>(chosen.Get().pbFormat)->AvgTimePerFrame = asked->AvgTimePerFrame;
            }
        }
        if (!peer_ || SameMediaType(chosen.Get(), type_.Get())) {
            current_ = chosen;
            return S_OK;
        }
        peer = peer_;
    }
    // Connected, as a driver's pin does: the peer must take the new format, then the graph
    // reconnects the pin with it. The lock is not held: reconnecting calls back into the pin.
    if (peer->QueryAccept(&chosen.Get()) != S_OK) return VFW_E_INVALIDMEDIATYPE;
    ComPtr<IFilterGraph2> graph;
    if (!filter_->Graph() || FAILED(filter_->Graph()->QueryInterface(IID_IFilterGraph2, graph.PutVoid()))) {
        return VFW_E_NOT_IN_GRAPH;
    }
    MediaType previous;
    {
        std::lock_guard<std::mutex> g(lock_);
        previous = current_;
        current_ = chosen;
    }
    HRESULT hr = graph->ReconnectEx(this, &chosen.Get());
    if (FAILED(hr)) {
        std::lock_guard<std::mutex> g(lock_);
        current_ = previous;
    }
    return hr;
}

STDMETHODIMP StreamPin::GetFormat(AM_MEDIA_TYPE** pmt) {
    if (!pmt) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *pmt = CreateMediaTypeCopy(&current_.Get());
    return *pmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP StreamPin::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size) return E_POINTER;
    *count = static_cast<int>(spec_.Types.size());
    const bool audio = !spec_.Types.empty() && spec_.Types[0].Get().majortype == MEDIATYPE_Audio;
    *size = audio ? sizeof(AUDIO_STREAM_CONFIG_CAPS) : sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP StreamPin::GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) {
    if (!pmt || !caps) return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= spec_.Types.size()) return S_FALSE;
    const AM_MEDIA_TYPE& t = spec_.Types[index].Get();
    *pmt = CreateMediaTypeCopy(&t);
    if (!*pmt) return E_OUTOFMEMORY;
    if (const VIDEOINFOHEADER* vih = VideoInfoOf(t)) {
        VIDEO_STREAM_CONFIG_CAPS c;
        ZeroMemory(&c, sizeof c);
        c.guid = FORMAT_VideoInfo;
        c.VideoStandard = AnalogVideo_None;
        c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize =
            SIZE{vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
        c.CropGranularityX = c.CropGranularityY = c.OutputGranularityX = c.OutputGranularityY = 1;
        c.CropAlignX = c.CropAlignY = 1;
        c.MinFrameInterval = 333333;
        c.MaxFrameInterval = 10000000;
        c.MinBitsPerSecond = static_cast<LONG>(std::min<LONGLONG>(0x7fffffff, vih->bmiHeader.biSizeImage * 8LL));
        c.MaxBitsPerSecond = static_cast<LONG>(std::min<LONGLONG>(0x7fffffff, vih->bmiHeader.biSizeImage * 8LL * 30));
        memcpy(caps, &c, sizeof c);
    } else if (const WAVEFORMATEX* wfx = WaveFormatOf(t)) {
        AUDIO_STREAM_CONFIG_CAPS c;
        ZeroMemory(&c, sizeof c);
        c.guid = MEDIATYPE_Audio;
        c.MinimumChannels = c.MaximumChannels = wfx->nChannels;
        c.ChannelsGranularity = 1;
        c.MinimumBitsPerSample = c.MaximumBitsPerSample = wfx->wBitsPerSample;
        c.BitsPerSampleGranularity = 8;
        c.MinimumSampleFrequency = c.MaximumSampleFrequency = wfx->nSamplesPerSec;
        c.SampleFrequencyGranularity = 1;
        memcpy(caps, &c, sizeof c);
    } else {
        VIDEO_STREAM_CONFIG_CAPS c;
        ZeroMemory(&c, sizeof c);
        c.guid = t.formattype;
        c.MinFrameInterval = c.MaxFrameInterval = CurrentInterval();
        memcpy(caps, &c, sizeof c);
    }
    return S_OK;
}
