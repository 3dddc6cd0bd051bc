/*
 * Splits an MPEG-2 program stream into its packets and copies each one to the output pins that
 * have its stream id mapped. ReceiveSample appends the input bytes to pending_ and parses them;
 * complete packets leave through DeliverPacket on the same upstream thread, and the unfinished
 * tail waits for the next sample. A stop, a flush or a discontinuity throws that tail away. Output
 * pins come and go only while the filter is stopped, but their stream id maps have a lock of their
 * own and may change while data flows.
 */
#include "media/standins/mpeg2_demux.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "media/com_object.h"
#include "media/program_stream_parser.h"
#include "media/stream_filter.h"

// {5E1F0B7C-2A64-4D8E-B3C5-7A9D0E2F6B41}
const CLSID CLSID_OrvantaMpeg2Demultiplexer = {0x5e1f0b7c, 0x2a64, 0x4d8e, {0xb3, 0xc5, 0x7a, 0x9d, 0x0e, 0x2f, 0x6b, 0x41}};

namespace {

// A packet that never completes is dropped once this much is waiting.
constexpr size_t kMaxPending = 1 << 20;

// Walks a copy of the map taken when it was made, so mapping or unmapping on the pin later does
// not disturb it.
class StreamIdEnumerator final : public SingleInterfaceObject<IEnumStreamIdMap, &IID_IEnumStreamIdMap> {
public:
    StreamIdEnumerator(std::vector<STREAM_ID_MAP> maps, size_t position) : maps_(std::move(maps)), position_(position) {}
    // S_FALSE tells that the list ran out: with three maps, a first Next(2) gives two and S_OK, a
    // second gives one and S_FALSE.
    STDMETHODIMP Next(ULONG count, STREAM_ID_MAP* maps, ULONG* fetched) override {
        if (!maps) return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < maps_.size()) maps[n++] = maps_[position_++];
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // Measured before the move, so the position stops at the end: with one map left, Skip(3)
        // moves by one and returns S_FALSE.
        const size_t left = maps_.size() - position_;
        position_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumStreamIdMap** out) override {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) StreamIdEnumerator(maps_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<STREAM_ID_MAP> maps_;
    size_t position_;
};

class DemuxOutputPin final : public StreamOutputPin, public IMPEG2StreamIdMap {
public:
    DemuxOutputPin(StreamFilter* filter, std::wstring name, const AM_MEDIA_TYPE& mt)
        : StreamOutputPin(filter, std::move(name), {MediaType(mt)}, 256 * 1024) {}

    // Both bases bring an IUnknown; forwarding to the pin's gives the object one identity and one
    // reference count through either.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return StreamOutputPin::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return StreamOutputPin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StreamOutputPin::Release(); }

    // IMPEG2StreamIdMap
    STDMETHODIMP MapStreamId(ULONG streamId, DWORD content, ULONG, int) override {
        // A stream id in a program stream is a single byte.
        if (streamId > 0xFF) return E_INVALIDARG;
        // Other contents are refused here, so DeliverPacket can take whatever is not PES as
        // elementary stream.
        if (content != MPEG2_PROGRAM_ELEMENTARY_STREAM && content != MPEG2_PROGRAM_PES_STREAM) return E_NOTIMPL;
        std::lock_guard<std::mutex> g(mapLock_);
        // An id has one entry per pin, so changing its content means unmapping it first. Several
        // pins may map the same id, and each then gets its own copy.
        for (const STREAM_ID_MAP& m : maps_)
            if (m.stream_id == streamId) return E_INVALIDARG;
        STREAM_ID_MAP m{};
        m.stream_id = streamId;
        m.dwMediaSampleContent = content;
        maps_.push_back(m);
        return S_OK;
    }
    STDMETHODIMP UnmapStreamId(ULONG count, ULONG* ids) override {
        if (!ids) return E_POINTER;
        std::lock_guard<std::mutex> g(mapLock_);
        // Ids that are not mapped are passed over without an error.
        for (ULONG i = 0; i < count; ++i)
            maps_.erase(std::remove_if(maps_.begin(), maps_.end(),
                                       [&](const STREAM_ID_MAP& m) { return m.stream_id == ids[i]; }),
                        maps_.end());
        return S_OK;
    }
    STDMETHODIMP EnumStreamIdMap(IEnumStreamIdMap** out) override {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> g(mapLock_);
        *out = new (std::nothrow) StreamIdEnumerator(maps_, 0);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // The content this pin wants of the stream id; false when it is not mapped here.
    bool Wants(ULONG streamId, DWORD* content) {
        // Asked for each packet on the streaming thread. The lock covers just the lookup, not the
        // delivery after it, so a slow receiver does not hold up mapping calls.
        std::lock_guard<std::mutex> g(mapLock_);
        for (const STREAM_ID_MAP& m : maps_) {
            if (m.stream_id != streamId) continue;
            *content = m.dwMediaSampleContent;
            return true;
        }
        return false;
    }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        return riid == IID_IMPEG2StreamIdMap ? OfferInterface(static_cast<IMPEG2StreamIdMap*>(this), out) : E_NOINTERFACE;
    }

private:
    std::mutex mapLock_;
    std::vector<STREAM_ID_MAP> maps_;
};

class Mpeg2Demultiplexer final : public StreamFilter, public IMpeg2Demultiplexer {
public:
    Mpeg2Demultiplexer() : StreamFilter(CLSID_OrvantaMpeg2Demultiplexer) { AddInput(L"MPEG-2 Stream"); }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return StreamFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return StreamFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StreamFilter::Release(); }

    // IMpeg2Demultiplexer
    STDMETHODIMP CreateOutputPin(AM_MEDIA_TYPE* mt, LPWSTR name, IPin** pin) override {
        if (!mt || !name || !pin) return E_POINTER;
        *pin = nullptr;
        if (!*name) return E_INVALIDARG;
        if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
        // SetOutputPinMediaType and DeleteOutputPin find pins by name, so a name may occur once.
        if (OutputByName(name)) return E_INVALIDARG;
        // AddOutput takes ownership of the pin. The reference handed to the caller is counted on
        // the filter, whose count the pins share.
        auto created = std::unique_ptr<DemuxOutputPin>(new (std::nothrow) DemuxOutputPin(this, name, *mt));
        if (!created) return E_OUTOFMEMORY;
        *pin = static_cast<IPin*>(AddOutput(std::move(created)));
        (*pin)->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* mt) override {
        if (!name || !mt) return E_POINTER;
        StreamOutputPin* pin = OutputByName(name);
        if (!pin) return VFW_E_NOT_FOUND;
        // No state check is needed here, as SetTypes itself refuses a connected pin.
        return pin->SetTypes({MediaType(*mt)});
    }
    STDMETHODIMP DeleteOutputPin(LPWSTR name) override {
        if (!name) return E_POINTER;
        if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
        return RemoveOutput(name);
    }

    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE& mt) override {
        return IsEqualGUID(mt.majortype, MEDIATYPE_Stream) && IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_PROGRAM)
                   ? S_OK
                   : S_FALSE;
    }

    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        HRESULT hr = SampleBytes(sample, &data, &length);
        if (FAILED(hr)) return hr;
        std::lock_guard<std::mutex> g(parseLock_);
        // Must come before the append: bytes after a gap do not continue the waiting packet, and
        // joining them would make one packet out of two halves.
        if (sample->IsDiscontinuity() == S_OK) pending_.clear();
        pending_.insert(pending_.end(), data, data + length);
        Parse();
        // After Parse only an unfinished packet is left, so this limits what a damaged length or
        // foreign data can pile up.
        if (pending_.size() > kMaxPending) pending_.clear();
        // Delivery results are not passed upstream, so one output that fails or refuses data stops
        // neither the input nor the other outputs.
        return S_OK;
    }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        return riid == IID_IMpeg2Demultiplexer ? OfferInterface(static_cast<IMpeg2Demultiplexer*>(this), out)
                                               : E_NOINTERFACE;
    }
    void OnStop() override {
        // ReceiveSample may hold this lock while it waits for a buffer. Stop has decommitted the
        // allocators by now, which ends that wait.
        std::lock_guard<std::mutex> g(parseLock_);
        pending_.clear();
    }
    void BeginFlush() override {
        {
            std::lock_guard<std::mutex> g(parseLock_);
            pending_.clear();
        }
        StreamFilter::BeginFlush();
    }

private:
    // Takes every complete packet off the front of pending_.
    void Parse() {
        // Packets are delivered inside this call, before the erase moves the buffer's contents.
        // With 5000 bytes waiting and the last complete packet ending at 4096, the remaining 904
        // move to the front.
        const size_t done = media::ParseProgramStream(pending_.data(), pending_.size(),
                                                      [this](const media::ProgramStreamPacket& p) { DeliverPacket(p); });
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    }

    void DeliverPacket(const media::ProgramStreamPacket& packet) {
        for (StreamOutputPin* out : Outputs()) {
            DWORD content = 0;
            // Sound because CreateOutputPin is the one place that adds outputs, and it makes them
            // of this type.
            auto* pin = static_cast<DemuxOutputPin*>(out);
            if (!pin->Wants(packet.StreamId, &content)) continue;
            if (content == MPEG2_PROGRAM_PES_STREAM) {
                pin->Deliver(packet.Data, static_cast<long>(packet.Size), nullptr, true);
                continue;
            }
            // A packet of 2048 bytes with a 14-byte header gives 2034 bytes of payload; one that
            // is all header sends nothing.
            if (packet.HeaderSize < packet.Size) {
                pin->Deliver(packet.Data + packet.HeaderSize, static_cast<long>(packet.Size - packet.HeaderSize), nullptr,
                             true);
            }
        }
    }

    // Guards pending_ and is held through parsing and delivery, so packets leave in stream order.
    std::mutex parseLock_;
    std::vector<BYTE> pending_;
};

}  // namespace

HRESULT CreateMpeg2Demultiplexer(ComPtr<IBaseFilter>& out) { return CreateOwnFilter<Mpeg2Demultiplexer>(out); }
