/*
 * Connects the filter's pins to their peers and moves samples across. An output pin's Connect
 * picks a type, TryType offers it to the receiver and settles the allocator, and Deliver then
 * copies bytes into that allocator's buffers and hands them over. An input pin keeps little
 * itself: it passes type checks, samples, flushes and end of stream to its filter with its own
 * index. lock_ guards the connection, and the delivery methods copy the pointers they need and
 * release it before calling downstream.
 */
#include "media/stream_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/enumerators.h"
#include "media/media_types.h"
#include "media/object_creation.h"

namespace {

// Any of the three left as GUID_NULL makes the type partial, and so does passing none; Connect
// then chooses from the pin's own types.
bool IsCompleteType(const AM_MEDIA_TYPE* mt) {
    return mt && !IsEqualGUID(mt->majortype, GUID_NULL) && !IsEqualGUID(mt->subtype, GUID_NULL) &&
           !IsEqualGUID(mt->formattype, GUID_NULL);
}

}  // namespace

HRESULT SampleBytes(IMediaSample* sample, BYTE** data, long* length) {
    HRESULT hr = sample->GetPointer(data);
    if (FAILED(hr)) return hr;
    *length = sample->GetActualDataLength();
    // The bytes stay the sample's own, so the pointer holds only as long as the sample does. A
    // length of zero is accepted.
    return *length < 0 ? E_INVALIDARG : S_OK;
}

// ---- input pin ----

StreamInputPin::StreamInputPin(StreamFilter* filter, size_t index, std::wstring name)
    : PinBase(filter, PINDIR_INPUT, std::move(name)), owner_(filter), index_(index) {}

bool StreamInputPin::MayReconnect() { return owner_->State() == State_Stopped; }

HRESULT StreamInputPin::QueryExtra(REFIID riid, void** out) {
    if (riid == IID_IMemInputPin) return OfferInterface(static_cast<IMemInputPin*>(this), out);
    // Testing extra_ first keeps a request for GUID_NULL, the initial id, from matching when
    // nothing was set.
    if (extra_ && IsEqualGUID(riid, extraIid_)) return OfferInterface(extra_, out);
    return E_NOINTERFACE;
}

// Takes no reference: the object counts on the filter, so one held here would keep the filter
// alive for good.
void StreamInputPin::SetExtraInterface(REFIID iid, IUnknown* object) {
    extraIid_ = iid;
    extra_ = object;
}

STDMETHODIMP StreamInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (!connector || !mt) return E_POINTER;
    if (!MayReconnect()) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION dir = PINDIR_INPUT;
    if (FAILED(connector->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    // S_FALSE is a refusal too, so success is not enough here.
    if (owner_->CheckInput(index_, *mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Checked under the same lock that sets peer_, so of two connectors at once only one gets
        // in.
        if (peer_) return VFW_E_ALREADY_CONNECTED;
        type_ = MediaType(*mt);
        peer_ = ComPtr<IPin>::Share(connector);
    }
    // Called after lock_ is released, so the filter can use this pin's methods from there.
    owner_->OnInputConnected(index_);
    return S_OK;
}

STDMETHODIMP StreamInputPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    return owner_->CheckInput(index_, *mt) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP StreamInputPin::EnumMediaTypes(IEnumMediaTypes** out) { return CreateKeptTypeEnumerator(offered_, out); }

void StreamInputPin::SetOfferedTypes(std::vector<MediaType> types) { offered_ = std::move(types); }

STDMETHODIMP StreamInputPin::EndOfStream() {
    owner_->EndOfInput(index_);
    return S_OK;
}
STDMETHODIMP StreamInputPin::BeginFlush() {
    owner_->BeginFlush();
    return S_OK;
}
STDMETHODIMP StreamInputPin::EndFlush() {
    owner_->EndFlush();
    return S_OK;
}

STDMETHODIMP StreamInputPin::GetAllocator(IMemAllocator** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Sends the upstream pin to an allocator of its own, as DecideAllocator does.
    if (!offersAllocator_) return VFW_E_NO_ALLOCATOR;
    std::lock_guard<std::mutex> g(lock_);
    // Made on first request and kept, so repeated calls give the same allocator, each with a
    // reference for the caller.
    if (!allocator_) {
        HRESULT hr = CreateObject(CLSID_MemoryAllocator, allocator_);
        if (FAILED(hr)) return hr;
    }
    *out = ComPtr<IMemAllocator>(allocator_).Detach();
    return S_OK;
}

STDMETHODIMP StreamInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    if (!allocator) return E_POINTER;
    if (!offersAllocator_) return S_OK;
    std::lock_guard<std::mutex> g(lock_);
    // Replaces the pin's own allocator with the agreed one, which GetAllocator hands out from now
    // on.
    allocator_ = ComPtr<IMemAllocator>::Share(allocator);
    return S_OK;
}

void StreamInputPin::OnDisconnect() {
    std::lock_guard<std::mutex> g(lock_);
    // The next connection starts without the old one's allocator and its buffer sizes.
    allocator_.Reset();
}

STDMETHODIMP StreamInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    if (!anyState_ && owner_->State() == State_Stopped) return VFW_E_WRONG_STATE;
    return owner_->ReceiveSample(index_, sample);
}

STDMETHODIMP StreamInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* done) {
    if (!samples || !done) return E_POINTER;
    *done = 0;
    HRESULT hr = S_OK;
    // Stops at the first result other than S_OK, S_FALSE included, and done counts the samples
    // taken before it: if the third of five is refused, done is 2.
    while (*done < count) {
        hr = Receive(samples[*done]);
        if (hr != S_OK) break;
        ++*done;
    }
    return hr;
}

// ---- output pin ----

StreamOutputPin::StreamOutputPin(StreamFilter* filter, std::wstring name, std::vector<MediaType> types,
                                 long bufferSize)
    : OutputPinBase(filter, std::move(name)), owner_(filter), types_(std::move(types)),
      bufferSize_(bufferSize > 0 ? bufferSize : 65536) {}

bool StreamOutputPin::MayReconnect() { return owner_->State() == State_Stopped; }

HRESULT StreamOutputPin::SetTypes(std::vector<MediaType> types, long bufferSize) {
    std::lock_guard<std::mutex> g(lock_);
    // The peer has agreed to the current type and buffer size, so neither may change under it.
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    types_ = std::move(types);
    if (bufferSize > 0) bufferSize_ = bufferSize;
    return S_OK;
}

STDMETHODIMP StreamOutputPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    for (const MediaType& t : types_)
        if (MediaTypeMatchesPartial(t.Get(), *mt) && IsEqualGUID(mt->majortype, t.Get().majortype)) return S_OK;
    return S_FALSE;
}

STDMETHODIMP StreamOutputPin::EnumMediaTypes(IEnumMediaTypes** out) {
    std::lock_guard<std::mutex> g(lock_);
    return CreateKeptTypeEnumerator(types_, out);
}

STDMETHODIMP StreamOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
    if (!receivePin) return E_POINTER;
    if (!MayReconnect()) return VFW_E_NOT_STOPPED;
    std::vector<MediaType> types;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (peer_) return VFW_E_ALREADY_CONNECTED;
        // Copied because TryType takes lock_ itself, and because the receiver may ask this pin for
        // its types during the attempt.
        types = types_;
    }
    PIN_DIRECTION dir = PINDIR_OUTPUT;
    if (FAILED(receivePin->QueryDirection(&dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    // A complete type is tried exactly as given, and its failure is final: the pin does not fall
    // back to its other types.
    if (IsCompleteType(mt)) {
        for (const MediaType& t : types)
            if (MediaTypeMatchesPartial(t.Get(), *mt)) return TryType(receivePin, *mt);
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The list is in order of preference: the first type that fits the partial request and that
    // the receiver takes wins.
    for (const MediaType& t : types) {
        if (mt && !MediaTypeMatchesPartial(t.Get(), *mt)) continue;
        if (SUCCEEDED(TryType(receivePin, t.Get()))) return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT StreamOutputPin::TryType(IPin* receivePin, const AM_MEDIA_TYPE& mt) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Set before ReceiveConnection so that the receiver can already ask this pin about the
        // connection. The lock is released first, as such questions take it.
        peer_ = ComPtr<IPin>::Share(receivePin);
        type_ = MediaType(mt);
    }
    HRESULT hr = receivePin->ReceiveConnection(this, &mt);
    ComPtr<IMemInputPin> input;
    if (SUCCEEDED(hr)) hr = receivePin->QueryInterface(IID_IMemInputPin, input.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = DecideAllocator(input.Get());
        // The receiver has recorded the connection by now, so it is told to drop it when no
        // allocator can be agreed.
        if (FAILED(hr)) receivePin->Disconnect();
    }
    std::lock_guard<std::mutex> g(lock_);
    // Clears this side again, so Connect can try its next type on an unconnected pin.
    if (FAILED(hr)) {
        peer_.Reset();
        type_ = MediaType();
        return hr;
    }
    // Set last: until then Deliver finds no input and returns S_FALSE.
    input_ = input;
    return S_OK;
}

HRESULT StreamOutputPin::DecideAllocator(IMemInputPin* input) {
    ALLOCATOR_PROPERTIES wanted{}, actual{};
    // The result does not matter: a receiver without wishes leaves zeros, and the minimums below
    // apply. One that asks for a single buffer of 1000 bytes, with bufferSize_ at 262144, gets
    // four of 262144 requested.
    input->GetAllocatorRequirements(&wanted);
    wanted.cBuffers = std::max<long>(wanted.cBuffers, 4);
    wanted.cbBuffer = std::max<long>(wanted.cbBuffer, bufferSize_);
    wanted.cbAlign = std::max<long>(wanted.cbAlign, 1);
    ComPtr<IMemAllocator> allocator;
    HRESULT hr = input->GetAllocator(allocator.Put());
    // The receiver's allocator comes first. If it has none, or refuses the sizes or the notice, a
    // plain memory allocator is tried below.
    if (SUCCEEDED(hr) && allocator && SUCCEEDED(allocator->SetProperties(&wanted, &actual)) &&
        SUCCEEDED(input->NotifyAllocator(allocator.Get(), FALSE))) {
        allocator_ = allocator;
        return S_OK;
    }
    hr = CreateObject(CLSID_MemoryAllocator, allocator);
    if (FAILED(hr)) return hr;
    hr = allocator->SetProperties(&wanted, &actual);
    // The receiver is told of this allocator as well, and a refusal now ends the attempt.
    if (SUCCEEDED(hr)) hr = input->NotifyAllocator(allocator.Get(), FALSE);
    if (FAILED(hr)) return hr;
    allocator_ = allocator;
    return S_OK;
}

void StreamOutputPin::OnDisconnect() {
    std::lock_guard<std::mutex> g(lock_);
    input_.Reset();
    allocator_.Reset();
}

HRESULT StreamOutputPin::Activate() {
    std::lock_guard<std::mutex> g(lock_);
    // An unconnected output succeeds, so it does not keep the filter from pausing.
    return allocator_ ? allocator_->Commit() : S_OK;
}

void StreamOutputPin::Deactivate() {
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Taken out so that Decommit, which wakes a thread waiting in GetBuffer, runs without
        // lock_.
        allocator = allocator_;
    }
    if (allocator) allocator->Decommit();
}

HRESULT StreamOutputPin::Deliver(const BYTE* data, long size, const REFERENCE_TIME* start, bool sync) {
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> g(lock_);
        // These references keep the receiver and the allocator alive through the loop, even if the
        // pin is disconnected meanwhile.
        input = input_;
        allocator = allocator_;
    }
    if (!input || !allocator) return S_FALSE;
    bool first = true;
    // With buffers of 262144 bytes, 600000 bytes go out as 262144, 262144 and 75712. A size of
    // zero sends nothing and returns S_OK.
    while (size > 0) {
        ComPtr<IMediaSample> sample;
        // Waits for a free buffer and fails once the allocator is decommitted, which is how Stop
        // ends this loop.
        HRESULT hr = allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* buffer = nullptr;
        hr = sample->GetPointer(&buffer);
        if (FAILED(hr)) return hr;
        const long n = std::min<long>(size, sample->GetSize());
        // A buffer without room would leave size unchanged and the loop endless.
        if (n <= 0) return E_UNEXPECTED;
        memcpy(buffer, data, static_cast<size_t>(n));
        sample->SetActualDataLength(n);
        if (first && start) {
            // The true length is not known here, so the sample lasts one unit of 100 ns. Later
            // pieces carry no time.
            REFERENCE_TIME t0 = *start, t1 = *start + 1;
            sample->SetTime(&t0, &t1);
        } else {
            // Buffers are used again, so times left from an earlier delivery must be cleared.
            sample->SetTime(nullptr, nullptr);
        }
        // A later piece starts in the middle of the data, where a decoder cannot begin.
        sample->SetSyncPoint(first && sync ? TRUE : FALSE);
        hr = input->Receive(sample.Get());
        // S_FALSE from the receiver means it wants no more, so the remaining bytes are not sent.
        if (hr != S_OK) return hr;
        data += n;
        size -= n;
        first = false;
    }
    return S_OK;
}

HRESULT StreamOutputPin::GetDeliveryBuffer(ComPtr<IMediaSample>& sample) {
    sample.Reset();
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> g(lock_);
        allocator = allocator_;
    }
    if (!allocator) return S_FALSE;
    // May wait for a free buffer. The caller fills it and sets its length, times and flags before
    // DeliverSample, which passes it on unchanged.
    return allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
}

HRESULT StreamOutputPin::DeliverSample(IMediaSample* sample) {
    ComPtr<IMemInputPin> input;
    {
        std::lock_guard<std::mutex> g(lock_);
        input = input_;
    }
    return input ? input->Receive(sample) : S_FALSE;
}

HRESULT StreamOutputPin::DeliverEndOfStream() {
    // End of stream and flushes are calls on the peer's IPin, so they go through Peer() and not
    // through input_.
    ComPtr<IPin> peer = Peer();
    return peer ? peer->EndOfStream() : S_FALSE;
}

void StreamOutputPin::DeliverBeginFlush() {
    if (ComPtr<IPin> peer = Peer()) peer->BeginFlush();
}

void StreamOutputPin::DeliverEndFlush() {
    if (ComPtr<IPin> peer = Peer()) peer->EndFlush();
}
