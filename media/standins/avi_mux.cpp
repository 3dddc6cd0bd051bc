/*
 * Multiplexes the samples of several input pins into one AVI file, written through the IStream of
 * the downstream pin instead of being sent on as samples. Connecting an input adds the next free
 * one; leaving Stop turns the connected inputs into numbered streams and begins the file,
 * ReceiveSample adds to it, and stopping finishes it. filterLock_ guards the pins and settings,
 * writeLock_ the file and the map from inputs to streams. The first failure to begin or write is
 * kept and returned for later samples, and the graph hears of failure once a recording.
 */
#include "media/standins/avi_mux.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "avi/avi_writer.h"
#include "media/frame_layout.h"
#include "media/stream_filter.h"
#include "media/whole_frame.h"

// {0D8C44E1-5B4F-4E5B-9C55-3E2AF6A0B1C7}
const CLSID CLSID_OrvantaAviMux = {0x0d8c44e1, 0x5b4f, 0x4e5b, {0x9c, 0x55, 0x3e, 0x2a, 0xf6, 0xa0, 0xb1, 0xc7}};

namespace {

const wchar_t kOutputName[] = L"AVI Out";

// What a media type makes of a stream; false for a type the file cannot hold.
bool DescribeStream(const AM_MEDIA_TYPE& mt, avi::StreamFormat* s) {
    // The description is filled in only after the checks for its kind have passed, so a refused
    // type leaves it as it was.
    if (!mt.pbFormat) return false;
    if (mt.majortype == MEDIATYPE_Video && mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        const BITMAPINFOHEADER& bmi = vih->bmiHeader;
        // Whatever follows the start of bmiHeader belongs to the format, so colour masks, a
        // palette or codec data go into the file too. A plain VIDEOINFOHEADER of 88 bytes leaves
        // 88 - 48 = 40, just the bitmap header.
        const size_t bitmapBytes = mt.cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader);
        // A negative height is a top-down picture and is accepted, but LONG_MIN has no positive
        // counterpart and could not be negated below.
        if (bmi.biSize < sizeof(BITMAPINFOHEADER) || bmi.biSize > bitmapBytes || bmi.biWidth <= 0 || bmi.biHeight == 0 ||
            bmi.biHeight == LONG_MIN)
            return false;
        s->Video = true;
        const bool rgb = bmi.biCompression == BI_RGB || bmi.biCompression == BI_BITFIELDS;
        imaging::FrameLayout layout;
        // Camera frames, raw or Motion-JPEG, each stand alone.
        s->AllKeys = rgb || FrameLayoutOf(mt, &layout);
        // RGB needs no codec, so its handler is 0; other video is named by its compression code.
        s->Handler = rgb ? 0 : bmi.biCompression;
        s->Format.assign(reinterpret_cast<const BYTE*>(&bmi), reinterpret_cast<const BYTE*>(&bmi) + bitmapBytes);
        s->Width = bmi.biWidth;
        // The sign is dropped here but survives in Format, which holds the header as it came.
        s->Height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
        s->FrameTime = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : 0;
        // An uncompressed frame has one size: more than that is no part of the picture.
        if (bmi.biCompression == BI_RGB && bmi.biBitCount >= 8) {
            // Rows are padded to 4 bytes: 638 pixels of 24 bits are 15312 bits, (15312 + 31) / 32
            // = 479, times 4 is 1916 bytes, and 480 such rows make 919680. The width is widened
            // first so that its product with the bit count cannot overflow 32 bits.
            const ULONGLONG stride = (static_cast<ULONGLONG>(bmi.biWidth) * bmi.biBitCount + 31) / 32 * 4;
            s->FrameBytes = static_cast<DWORD>(std::min<ULONGLONG>(stride * s->Height, 0xFFFFFFFFu));
        } else if (FrameLayoutOf(mt, &layout) && layout.Format != imaging::FrameFormat::Mjpg) {
            // Motion-JPEG frames differ in length, so no fixed size is set for them.
            s->FrameBytes = static_cast<DWORD>(std::min<size_t>(imaging::MinimumFrameBytes(layout), 0xFFFFFFFFu));
        }
        return true;
    }
    // 16 bytes are a WAVEFORMATEX without its last field, cbSize, which PCM types may leave out.
    // Copying into a zeroed structure supplies it.
    if (mt.majortype == MEDIATYPE_Audio && mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= 16) {
        WAVEFORMATEX wfx{};
        memcpy(&wfx, mt.pbFormat, std::min<size_t>(mt.cbFormat, sizeof wfx));
        if (wfx.wFormatTag != WAVE_FORMAT_PCM || !wfx.nChannels || !wfx.nSamplesPerSec || !wfx.wBitsPerSample ||
            !wfx.nBlockAlign || !wfx.nAvgBytesPerSec)
            return false;
        // Extra bytes behind the structure are not copied into Format, so the header must not
        // announce them.
        wfx.cbSize = 0;
        s->Video = false;
        s->AllKeys = true;
        s->Format.assign(reinterpret_cast<const BYTE*>(&wfx), reinterpret_cast<const BYTE*>(&wfx) + sizeof wfx);
        s->BlockAlign = wfx.nBlockAlign;
        s->BytesPerSec = wfx.nAvgBytesPerSec;
        return true;
    }
    return false;
}

// The file's bytes go through the downstream pin's IStream; a seek only where the stream is
// not already there.
class StreamSink final : public avi::Sink {
public:
    void Open(IStream* out) {
        out_ = ComPtr<IStream>::Share(out);
        // All ones stands for an unknown position. Nothing is known of where a new stream stands,
        // so the first write seeks.
        known_ = ~0ull;
    }
    void Close() { out_.Reset(); }

    avi::Status WriteAt(uint64_t at, const void* p, size_t n) override {
        if (!out_) return E_UNEXPECTED;
        if (at != known_) {
            LARGE_INTEGER to;
            to.QuadPart = static_cast<LONGLONG>(at);
            // Forgotten before the seek, so that after a failure the next write seeks again
            // instead of relying on a stale position.
            known_ = ~0ull;
            HRESULT hr = out_->Seek(to, STREAM_SEEK_SET, nullptr);
            if (FAILED(hr)) return hr;
            known_ = at;
        }
        ULONG done = 0;
        HRESULT hr = out_->Write(p, static_cast<ULONG>(n), &done);
        // A short write reported as success becomes a failure; otherwise the writer would go on as
        // if the missing bytes were in the file.
        if (SUCCEEDED(hr) && done != n) hr = STG_E_MEDIUMFULL;
        // After 100 bytes written at 0 this is 100, and a write at 100 needs no seek. After a
        // failure the position is unknown again.
        known_ = SUCCEEDED(hr) ? known_ + n : ~0ull;
        return FAILED(hr) ? hr : avi::kOk;
    }

    avi::Status SetEnd(uint64_t size) override {
        if (!out_) return E_UNEXPECTED;
        ULARGE_INTEGER to;
        to.QuadPart = size;
        // SetSize leaves the seek pointer where it was, so known_ stays valid.
        const HRESULT hr = out_->SetSize(to);
        return FAILED(hr) ? hr : avi::kOk;
    }

private:
    ComPtr<IStream> out_;
    ULONGLONG known_ = ~0ull;  // where the stream stands, when known
};

// The record has no format block and no held object, so it can be copied and dropped without
// FreeMediaType.
AM_MEDIA_TYPE OutputType() {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_Avi;
    mt.lSampleSize = 1;
    mt.formattype = FORMAT_None;
    return mt;
}

// GUID_NULL counts as a wildcard, so a caller may propose a partial type. The format type is not
// looked at.
bool IsOutputType(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == GUID_NULL || mt.majortype == MEDIATYPE_Stream) &&
           (mt.subtype == GUID_NULL || mt.subtype == MEDIASUBTYPE_Avi);
}

// The file is written through the downstream pin's IStream, so a pin without one is refused.
class MuxOutput final : public StreamOutputPin {
public:
    explicit MuxOutput(StreamFilter* filter) : StreamOutputPin(filter, kOutputName, {MediaType(OutputType())}, 0) {}

    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override {
        if (!mt) return E_POINTER;
        return IsOutputType(*mt) ? S_OK : S_FALSE;
    }

    // Returns a reference of its own, which keeps the stream alive for the caller even if the pin
    // is disconnected meanwhile.
    ComPtr<IStream> FileStream() {
        std::lock_guard<std::mutex> g(lock_);
        return stream_;
    }

protected:
    // The stream belongs to the connection and goes with it; a later OnPause then finds none and
    // fails.
    void OnDisconnect() override {
        {
            std::lock_guard<std::mutex> g(lock_);
            stream_.Reset();
        }
        StreamOutputPin::OnDisconnect();
    }

private:
    ComPtr<IStream> stream_;  // under lock_
};

// What can be refused is checked before ReceiveConnection, because after that call the receiver
// regards itself as connected. The caller's type is only tested: the one proposed to the receiver
// is OutputType.
STDMETHODIMP MuxOutput::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) {
    if (!receiver) return E_POINTER;
    if (Connected()) return VFW_E_ALREADY_CONNECTED;
    if (!MayReconnect()) return VFW_E_NOT_STOPPED;
    if (mt && !IsOutputType(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    PIN_DIRECTION dir = PINDIR_OUTPUT;
    if (FAILED(receiver->QueryDirection(&dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    ComPtr<IStream> stream;
    if (FAILED(receiver->QueryInterface(IID_IStream, stream.PutVoid())) || !stream) return VFW_E_NO_TRANSPORT;
    const AM_MEDIA_TYPE type = OutputType();
    HRESULT hr = receiver->ReceiveConnection(this, &type);
    if (FAILED(hr)) return hr;
    // The lock was not held while the receiver was called, since it may call back into this pin.
    // Another connection may have been made in that time, so peer_ is tested again and the
    // receiver is released if it lost.
    std::lock_guard<std::mutex> g(lock_);
    if (peer_) {
        receiver->Disconnect();
        return VFW_E_ALREADY_CONNECTED;
    }
    peer_ = ComPtr<IPin>::Share(receiver);
    type_ = MediaType(type);
    stream_ = stream;
    return S_OK;
}

class AviMux final : public StreamFilter, public IConfigAviMux, public IConfigInterleaving {
public:
    AviMux() : StreamFilter(CLSID_OrvantaAviMux) {
        output_ = static_cast<MuxOutput*>(AddOutput(std::make_unique<MuxOutput>(this)));
        AddFreeInput();
    }

    // StreamFilter and both configuration interfaces bring an IUnknown of their own; these
    // overrides lead them to one reference count and one QueryInterface.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return StreamFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return StreamFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StreamFilter::Release(); }

    // IConfigAviMux
    STDMETHODIMP SetMasterStream(LONG stream) override {
        // -1 stands for no master stream. Streams get their numbers in OnPause, so an upper limit
        // cannot be judged here.
        if (stream < -1) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(filterLock_);
        // OnPause hands the value to the writer once, at the start of the file, so a change after
        // that would not reach it.
        if (LockedState() != State_Stopped) return VFW_E_NOT_STOPPED;
        master_ = stream;
        return S_OK;
    }
    STDMETHODIMP GetMasterStream(LONG* stream) override {
        if (!stream) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *stream = master_;
        return S_OK;
    }
    STDMETHODIMP SetOutputCompatibilityIndex(BOOL oldIndex) override {
        std::lock_guard<std::mutex> g(filterLock_);
        if (LockedState() != State_Stopped) return VFW_E_NOT_STOPPED;
        oldIndex_ = oldIndex != FALSE;
        return S_OK;
    }
    STDMETHODIMP GetOutputCompatibilityIndex(BOOL* oldIndex) override {
        if (!oldIndex) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *oldIndex = oldIndex_ ? TRUE : FALSE;
        return S_OK;
    }

    // IConfigInterleaving: kept and answered; samples are written as they arrive in every mode.
    STDMETHODIMP put_Mode(InterleavingMode mode) override {
        if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(filterLock_);
        mode_ = mode;
        return S_OK;
    }
    STDMETHODIMP get_Mode(InterleavingMode* mode) override {
        if (!mode) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *mode = mode_;
        return S_OK;
    }
    STDMETHODIMP put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll) override {
        if (!interleave || !preroll) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        interleave_ = *interleave;
        preroll_ = *preroll;
        return S_OK;
    }
    STDMETHODIMP get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll) override {
        if (!interleave || !preroll) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *interleave = interleave_;
        *preroll = preroll_;
        return S_OK;
    }

    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE& mt) override {
        // The description is thrown away; OnPause makes it again with the same function, so both
        // apply the same rules to a type.
        avi::StreamFormat probe;
        return DescribeStream(mt, &probe) ? S_OK : S_FALSE;
    }
    void OnInputConnected(size_t) override { AddFreeInput(); }

    HRESULT ReceiveSample(size_t pin, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        HRESULT hr = SampleBytes(sample, &data, &length);
        if (FAILED(hr)) return hr;
        // An empty sample may come without a buffer and is left to the writer to judge.
        if (length > 0 && !data) return E_INVALIDARG;
        REFERENCE_TIME start = 0, stop = 0;
        // A sample with a start but no stop time also succeeds here, which is enough because the
        // stop time is not used.
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        const bool key = sample->IsSyncPoint() == S_OK;
        {
            // Held through the write, so that samples from different inputs do not mix and OnStop
            // cannot finish the file in the middle of one.
            std::lock_guard<std::mutex> w(writeLock_);
            if (!accepting_) return VFW_E_WRONG_STATE;
            if (FAILED(writeError_)) return writeError_;
            // An input added since the file began lies beyond the end of streamOf_, and one that
            // had no stream then holds -1.
            if (pin >= streamOf_.size() || streamOf_[pin] < 0) return VFW_E_NOT_CONNECTED;
            // A frame that is no whole picture is left out, as a frame the camera dropped.
            if (framed_[pin] && !IsWholeFrame(layouts_[pin], data, static_cast<size_t>(length))) return S_OK;
            const int64_t at = start;
            // An untimed sample passes null instead of 0, so the writer can tell it from one that
            // starts at time zero.
            hr = file_.Add(static_cast<size_t>(streamOf_[pin]), data, static_cast<uint32_t>(length), key,
                           timed ? &at : nullptr);
            if (hr >= 0) return S_OK;  // written, or skipped as nothing a file can hold
            // Stored under the lock, but reported after it is released: NotifyFailure takes
            // writeLock_ itself, and the mutex is not recursive.
            writeError_ = hr;
        }
        // Nothing more is written: the file stays as its last refresh left it.
        NotifyFailure(hr);
        return hr;
    }

    // Downstream hears of the end when every connected input has ended.
    void EndOfInput(size_t pin) override {
        {
            std::lock_guard<std::mutex> g(filterLock_);
            if (pin < ended_.size()) ended_[pin] = true;
            if (LockedState() == State_Stopped) return;
            // The free input will not end, so unconnected ones are passed over. With two inputs
            // connected and a third free, the end of the first returns here and the end of the
            // second goes on.
            for (size_t i = 0; i < inputs_.size(); ++i)
                if (inputs_[i]->Connected() && !ended_[i]) return;
        }
        // Sent after filterLock_ is released, so a call back into the filter from downstream does
        // not meet the lock held here.
        output_->DeliverEndOfStream();
    }
    // A flush leaves the file as it is and goes no further.
    void BeginFlush() override {}
    void EndFlush() override {}

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid == IID_IConfigAviMux) return OfferInterface(static_cast<IConfigAviMux*>(this), out);
        if (riid == IID_IConfigInterleaving) return OfferInterface(static_cast<IConfigInterleaving*>(this), out);
        return E_NOINTERFACE;
    }
    bool OffersMiscFlags() const override { return false; }

    // The streams are the connected inputs in pin order; the file begins on leaving Stop.
    HRESULT OnPause(FILTER_STATE) override {
        ComPtr<IStream> stream = output_->FileStream();
        if (!stream) return VFW_E_NOT_CONNECTED;
        // The new tables are built aside and moved in under writeLock_ together with the start of
        // the file, so ReceiveSample sees them change as one.
        std::vector<avi::StreamFormat> streams;
        // Stream numbers have no gaps even where the inputs do: with inputs 0 and 2 connected and
        // 1 free, this becomes 0, -1, 1.
        std::vector<int> streamOf(inputs_.size(), -1);
        std::vector<imaging::FrameLayout> layouts(inputs_.size());
        std::vector<bool> framed(inputs_.size(), false);
        for (size_t i = 0; i < inputs_.size(); ++i) {
            // Marks from the previous run must go, or the end of one input could pass for the end
            // of them all.
            ended_[i] = false;
            avi::StreamFormat s;
            const MediaType type = inputs_[i]->ConnectionType();
            if (!inputs_[i]->Connected() || !DescribeStream(type.Get(), &s)) continue;
            // Where no layout is found, ReceiveSample skips the whole-picture test and passes the
            // sample to the writer.
            framed[i] = FrameLayoutOf(type.Get(), &layouts[i]);
            streamOf[i] = static_cast<int>(streams.size());
            streams.push_back(std::move(s));
        }
        HRESULT hr = S_OK;
        {
            std::lock_guard<std::mutex> w(writeLock_);
            sink_.Open(stream.Get());
            notified_ = false;
            hr = file_.Begin(&sink_, std::move(streams), oldIndex_, static_cast<int>(master_));
            streamOf_ = std::move(streamOf);
            layouts_ = std::move(layouts);
            framed_ = std::move(framed);
            // Set even if the file could not begin, so that samples are answered with the stored
            // error and not with a wrong state.
            accepting_ = true;
            writeError_ = hr < 0 ? hr : S_OK;
        }
        // A file that cannot even begin is a recording that failed, as any later write would be.
        if (hr < 0) NotifyFailure(hr);
        // The change of state succeeds even then; the failure reaches the graph as an event and
        // the sources through writeError_.
        return S_OK;
    }
    void OnStop() override {
        HRESULT hr = S_OK;
        {
            std::lock_guard<std::mutex> w(writeLock_);
            // Cleared under the same lock as the finish, so a sample that arrives late is refused
            // instead of being added to a finished file.
            accepting_ = false;
            // Must come before Close: the writer was given sink_, which refuses writes once its
            // stream is gone.
            hr = file_.Finish();
            sink_.Close();
        }
        // The recording has stopped either way; a file left incomplete is reported to the graph.
        if (hr < 0) NotifyFailure(hr);
    }

private:
    // The graph hears of a failed write once a recording.
    void NotifyFailure(HRESULT hr) {
        {
            // Testing and setting the flag is one step, so two failures at the same moment still
            // send one event. The event itself goes out with the lock released.
            std::lock_guard<std::mutex> w(writeLock_);
            if (notified_) return;
            notified_ = true;
        }
        NotifyEvent(EC_ERRORABORT, hr, 0);
    }

    // One unconnected input is always there, while there is room for another stream.
    HRESULT AddFreeInput() {
        // Covers both the search for a free input and the adding of one, so two inputs connected
        // at the same time cannot each add another. filterLock_ is let go in between.
        std::lock_guard<std::mutex> a(addLock_);
        size_t count = 0;
        {
            std::lock_guard<std::mutex> g(filterLock_);
            for (StreamInputPin* input : inputs_)
                if (!input->Connected()) return S_OK;
            count = inputs_.size();
        }
        // Reached only when the inputs counted are all connected. At the limit none is added,
        // which is not a failure.
        if (count >= avi::kMaxStreams) return S_FALSE;
        // Pins are numbered from 0 but named from 1, with two digits: the first is Input 01 and
        // the tenth Input 10.
        const size_t number = count + 1;
        auto pin = std::make_unique<StreamInputPin>(this, count, (number < 10 ? L"Input 0" : L"Input ") + std::to_wstring(number));
        // Sources that want the input's allocator get one.
        pin->OfferAllocator();
        StreamInputPin* input = AddInput(std::move(pin));
        std::lock_guard<std::mutex> g(filterLock_);
        // Both lists grow together, because EndOfInput and OnPause use one index for the two.
        inputs_.push_back(input);
        ended_.push_back(false);
        return S_OK;
    }

    std::mutex addLock_;  // makes adding a free input one step; taken before filterLock_
    // Not owned here: the pin was handed to AddOutput. Kept under its own type because FileStream
    // is not part of the base class.
    MuxOutput* output_ = nullptr;
    // Under filterLock_.
    std::vector<StreamInputPin*> inputs_;
    // One mark for each of inputs_, set by EndOfInput and cleared by OnPause.
    std::vector<bool> ended_;
    LONG master_ = -1;
    bool oldIndex_ = true;
    InterleavingMode mode_ = INTERLEAVE_CAPTURE;
    REFERENCE_TIME interleave_ = avi::kSecond, preroll_ = 0;
    // Under writeLock_, which is taken after filterLock_.
    std::mutex writeLock_;
    StreamSink sink_;
    // Declared after sink_, so it is destroyed first, while the sink it was given still exists.
    avi::Writer file_;
    bool notified_ = false;
    std::vector<int> streamOf_;  // each input's stream number, -1 for none
    std::vector<imaging::FrameLayout> layouts_;  // each input's frames, where framed_
    std::vector<bool> framed_;
    // True from OnPause to OnStop, whether or not the file could begin.
    bool accepting_ = false;
    // The failure that ended this recording, until the next OnPause sets it anew.
    HRESULT writeError_ = S_OK;
};

}  // namespace

HRESULT CreateAviMux(ComPtr<IBaseFilter>& out) { return CreateOwnFilter<AviMux>(out); }
