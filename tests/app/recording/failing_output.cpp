/*
 * Builds an AVI capture output that stays in memory. SetOutputFileName puts a multiplexer and a
 * FailingWriter into the platform builder's graph and joins them. Data reaches the writer as
 * samples or as IStream calls on its pin, and both end in WriteBytes, which asks the shared
 * WriteFault whether to refuse. The test holds the same WriteFault, so it can switch failures on
 * during a recording and read the counts.
 */
#include "tests/app/recording/failing_output.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "media/standins/avi_mux.h"
#include "media/file_sink.h"
#include "media/filters.h"
#include "media/pins.h"
#include "media/standins/stream_writer_pin.h"
#include "media/stream_filter.h"

namespace {

const CLSID kFailingWriterClass = {0x6f1c2a8e, 0x41d3, 0x4b7a, {0x9e, 0x02, 0x5c, 0x3b, 0x7d, 0x11, 0xa4, 0x60}};

class FailingWriter;

// The writer's one pin: the multiplexer writes through its IStream.
class FailingPin final : public StreamWriterPin {
public:
    FailingPin(StreamFilter* base, FailingWriter* writer) : StreamWriterPin(base, L"in"), writer_(writer) {}

    STDMETHODIMP Read(void*, ULONG, ULONG* done) override {
        if (done) *done = 0;
        return S_FALSE;
    }
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return S_OK; }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override;

private:
    // Plain pointer back to the filter, which owns this pin through AddInput.
    FailingWriter* writer_;
};

class FailingWriter final : public FileSinkFilter {
public:
    explicit FailingWriter(std::shared_ptr<WriteFault> fault) : FileSinkFilter(kFailingWriterClass, true), fault_(fault) {
        AddInput(std::make_unique<FailingPin>(this, this));
    }

    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        HRESULT hr = SampleBytes(sample, &data, &length);
        if (FAILED(hr)) return hr;
        return WriteBytes(data, static_cast<ULONG>(length), nullptr);
    }

    // A refused write reports zero bytes done and leaves the buffer and position as they were. The
    // fault is read before the lock is taken; its fields are atomic.
    HRESULT WriteBytes(const void* data, ULONG size, ULONG* done) {
        if (done) *done = 0;
        if (fault_->Now || (fault_->WhenStopped && State() == State_Stopped)) {
            ++fault_->Failed;
            return fault_->Code.load();
        }
        std::lock_guard<std::mutex> g(bytesLock_);
        // Grows only when the write passes the end, so rewriting an earlier header keeps what
        // follows. With 100 bytes held and the position at 150, writing 10 gives 160 bytes, 100 to
        // 149 being zero.
        if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
        if (size) memcpy(bytes_.data() + position_, data, size);
        position_ += size;
        if (done) *done = size;
        ++fault_->Written;
        return S_OK;
    }
    HRESULT SeekTo(LONGLONG move, DWORD origin, ULONGLONG* result) {
        std::lock_guard<std::mutex> g(bytesLock_);
        // Any other origin counts from the start. With 100 bytes held, -20 from the end gives 80;
        // then -100 from the current position gives -20, which is refused, and the position stays
        // 80. Seeking past the end is allowed and adds no bytes until a write.
        const LONGLONG base = origin == STREAM_SEEK_CUR   ? static_cast<LONGLONG>(position_)
                              : origin == STREAM_SEEK_END ? static_cast<LONGLONG>(bytes_.size())
                                                          : 0;
        if (base + move < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<size_t>(base + move);
        if (result) *result = position_;
        return S_OK;
    }
    ULONGLONG Size() {
        std::lock_guard<std::mutex> g(bytesLock_);
        return bytes_.size();
    }

protected:
    // Starts from an empty buffer at offset 0, whatever state the filter comes from.
    HRESULT OnPause(FILTER_STATE) override {
        std::lock_guard<std::mutex> g(bytesLock_);
        bytes_.clear();
        position_ = 0;
        return S_OK;
    }

private:
    std::shared_ptr<WriteFault> fault_;
    // Guards bytes_ and position_, which must change together.
    std::mutex bytesLock_;
    std::vector<BYTE> bytes_;
    size_t position_ = 0;
};

STDMETHODIMP FailingPin::Write(const void* data, ULONG size, ULONG* done) {
    if (!data && size) return STG_E_INVALIDPOINTER;
    return writer_->WriteBytes(data, size, done);
}

STDMETHODIMP FailingPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    ULONGLONG result = 0;
    HRESULT hr = writer_->SeekTo(move.QuadPart, origin, &result);
    if (SUCCEEDED(hr) && position) position->QuadPart = result;
    return hr;
}

STDMETHODIMP FailingPin::Stat(STATSTG* stat, DWORD) {
    if (!stat) return STG_E_INVALIDPOINTER;
    // Zeroing also leaves the name null, so the caller has no string to free.
    ZeroMemory(stat, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = writer_->Size();
    return S_OK;
}

}  // namespace

FailingOutputBuilder::FailingOutputBuilder(ComPtr<ICaptureGraphBuilder2> platform, std::shared_ptr<WriteFault> fault)
    : ForwardingBuilder(platform), fault_(fault) {}

STDMETHODIMP FailingOutputBuilder::SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                                     IFileSinkFilter** sink) {
    if (!type || !file || !mux) return E_POINTER;
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = platform_->GetFiltergraph(graph.Put());
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> muxFilter, writer;
    hr = CreateAviMux(muxFilter);
    if (FAILED(hr)) return hr;
    // An exception must not leave a COM method, so running out of memory becomes a result code.
    try {
        writer = ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(new FailingWriter(fault_)));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ComPtr<IFileSinkFilter> fileSink;
    hr = writer.As(fileSink);
    // From here the first failure skips the remaining steps and reaches the cleanup below with its
    // code.
    if (SUCCEEDED(hr)) hr = fileSink->SetFileName(file, nullptr);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(muxFilter.Get(), L"AVI Mux");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(writer.Get(), L"File Writer");
    ComPtr<IPin> output, input;
    if (SUCCEEDED(hr)) hr = muxFilter->FindPin(L"AVI Out", output.Put());
    // The name must match the one FailingPin passes to its base.
    if (SUCCEEDED(hr)) hr = writer->FindPin(L"in", input.Put());
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(output.Get(), input.Get(), nullptr);
    // Takes both filters out again so that a failed call leaves no half-built output in the graph;
    // mux and sink are not written.
    if (FAILED(hr)) {
        graph->RemoveFilter(writer.Get());
        graph->RemoveFilter(muxFilter.Get());
        return hr;
    }
    *mux = muxFilter.Detach();
    if (sink) *sink = fileSink.Detach();
    return S_OK;
}
