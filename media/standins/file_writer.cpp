#include "media/standins/file_writer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "media/file_sink.h"
#include "media/standins/stream_writer_pin.h"
#include "media/stream_filter.h"

// {351A28D7-C79D-4B74-BE76-444B2E7A9972}
const CLSID CLSID_OrvantaFileWriter = {0x351a28d7, 0xc79d, 0x4b74, {0xbe, 0x76, 0x44, 0x4b, 0x2e, 0x7a, 0x99, 0x72}};

namespace {

const wchar_t kPinName[] = L"in";

// The capture file being written: where the next write goes and how long the written data is.
// Once the writer has stopped, the handle is let go so that the file is free for the user at
// once; a late call of an upstream filter that is still stopping opens it again for that call.
class CaptureFile {
public:
    ~CaptureFile() { Close(); }

    // Opens without truncating, so that space set aside beforehand is written in place.
    HRESULT Open(const std::wstring& name) {
        Close();
        if (name.empty()) return E_UNEXPECTED;
        HRESULT hr = OpenHandle(name, OPEN_ALWAYS);
        if (FAILED(hr)) return hr;
        name_ = name;
        writing_ = true;
        late_ = false;
        end_ = 0;
        position_ = 0;
        written_ = false;
        return S_OK;
    }

    // Ends the file: a written file ends where its data ends (not at the end of space set
    // aside); a file that was only opened keeps what it had.
    HRESULT Close() {
        late_ = false;
        writing_ = false;
        return LetGo();
    }

    // The writer has stopped while upstream still writes: the file is let go now and opened
    // again for each late call only.
    HRESULT TakeLateCallsOnly() {
        if (!writing_) return S_FALSE;
        late_ = true;
        return LetGo();
    }

    HRESULT Write(const void* data, ULONG size, ULONG* done) {
        if (done) *done = 0;
        if (!writing_) return E_UNEXPECTED;
        if (!data && size) return STG_E_INVALIDPOINTER;
        HRESULT hr = Hold();
        if (FAILED(hr)) return hr;
        DWORD n = 0;
        const BOOL ok = WriteFile(handle_, data, size, &n, nullptr);
        const DWORD error = ok ? 0 : GetLastError();
        if (done) *done = n;
        if (n) written_ = true;
        ULONGLONG position = 0;
        if (Position(&position) && position > end_) end_ = position;
        if (!ok) {
            hr = error == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : error ? HRESULT_FROM_WIN32(error) : E_FAIL;
        } else {
            hr = n == size ? S_OK : STG_E_MEDIUMFULL;
        }
        return Done(hr);
    }

    HRESULT Read(void* data, ULONG size, ULONG* done) {
        if (done) *done = 0;
        if (!writing_) return E_UNEXPECTED;
        if (!data && size) return STG_E_INVALIDPOINTER;
        HRESULT hr = Hold();
        if (FAILED(hr)) return hr;
        // Space set aside beyond the written data is not part of the stream.
        ULONGLONG position = 0;
        if (!Position(&position)) return Done(LastError());
        const ULONGLONG size64 = Size();
        const ULONG wanted = position >= size64 ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(size, size64 - position));
        DWORD n = 0;
        if (wanted && !ReadFile(handle_, data, wanted, &n, nullptr)) return Done(LastError());
        if (done) *done = n;
        return Done(n == size ? S_OK : S_FALSE);
    }

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* result) {
        if (!writing_) return E_UNEXPECTED;
        HRESULT hr = Hold();
        if (FAILED(hr)) return hr;
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR) {
            ULONGLONG position = 0;
            if (!Position(&position)) return Done(LastError());
            base = static_cast<LONGLONG>(position);
        } else if (origin == STREAM_SEEK_END) {
            base = static_cast<LONGLONG>(Size());
        } else if (origin != STREAM_SEEK_SET) {
            return Done(STG_E_INVALIDFUNCTION);
        }
        if ((move < 0 && base + move < 0) || (move > 0 && base > LLONG_MAX - move)) return Done(STG_E_INVALIDFUNCTION);
        const ULONGLONG target = static_cast<ULONGLONG>(base + move);
        if (!MoveTo(target)) return Done(LastError());
        if (result) *result = target;
        return Done(S_OK);
    }

    HRESULT SetSize(ULONGLONG size) {
        if (!writing_) return E_UNEXPECTED;
        HRESULT hr = Hold();
        if (FAILED(hr)) return hr;
        ULONGLONG position = 0;
        if (!Position(&position)) return Done(LastError());
        if (!MoveTo(size) || !SetEndOfFile(handle_)) hr = GetLastError() == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : LastError();
        MoveTo(position);
        if (SUCCEEDED(hr)) {
            end_ = size;
            written_ = true;
        }
        return Done(hr);
    }

    // The stream's length: the written data once something was written, else the whole file.
    HRESULT StreamSize(ULONGLONG* size) {
        if (!writing_) return E_UNEXPECTED;
        HRESULT hr = Hold();
        if (FAILED(hr)) return hr;
        *size = Size();
        return Done(S_OK);
    }

    HRESULT Flush() {
        if (!writing_) return E_UNEXPECTED;
        HRESULT hr = Hold();
        if (FAILED(hr)) return hr;
        return Done(FlushFileBuffers(handle_) ? S_OK : LastError());
    }

private:
    static HRESULT LastError() {
        const DWORD e = GetLastError();
        return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
    }
    bool HasHandle() const { return handle_ != INVALID_HANDLE_VALUE; }
    HRESULT OpenHandle(const std::wstring& name, DWORD disposition) {
        handle_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        return HasHandle() ? S_OK : LastError();
    }
    // The handle for a call: a file let go is opened again where the stream stood.
    HRESULT Hold() {
        if (HasHandle()) return S_OK;
        HRESULT hr = OpenHandle(name_, OPEN_EXISTING);
        if (FAILED(hr)) return hr;
        if (!MoveTo(position_)) {
            hr = LastError();
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
        return hr;
    }
    // After a late call the file is let go again.
    HRESULT Done(HRESULT hr) {
        if (late_) {
            HRESULT closed = LetGo();
            if (SUCCEEDED(hr) && FAILED(closed)) hr = closed;
        }
        return hr;
    }
    // Closes the handle, keeping where the stream stands.
    HRESULT LetGo() {
        if (!HasHandle()) return S_FALSE;
        HRESULT hr = S_OK;
        ULONGLONG position = 0;
        if (Position(&position)) position_ = position;
        if (written_ && (!MoveTo(end_) || !SetEndOfFile(handle_))) hr = LastError();
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return hr;
    }
    ULONGLONG Size() const {
        if (written_) return end_;
        LARGE_INTEGER size{};
        return GetFileSizeEx(handle_, &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
    }
    bool MoveTo(ULONGLONG position) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(position);
        return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
    }
    bool Position(ULONGLONG* position) const {
        LARGE_INTEGER zero{}, now{};
        if (!SetFilePointerEx(handle_, zero, &now, FILE_CURRENT)) return false;
        *position = static_cast<ULONGLONG>(now.QuadPart);
        return true;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::wstring name_;
    bool writing_ = false;  // between Open and Close
    bool late_ = false;     // the writer has stopped: the handle is held for one call at a time
    ULONGLONG end_ = 0;
    ULONGLONG position_ = 0;  // where the stream stands while the handle is let go
    bool written_ = false;
};

class FileWriter;

// The writer's one input pin; the file is written through it as samples and as a stream.
class WriterPin final : public StreamWriterPin {
public:
    WriterPin(StreamFilter* base, FileWriter* writer) : StreamWriterPin(base, kPinName), writer_(writer) {}

    // ISequentialStream and IStream
    STDMETHODIMP Read(void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
    STDMETHODIMP Commit(DWORD) override;
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;

protected:
    void OnDisconnect() override;

private:
    FileWriter* writer_;
};

class FileWriter final : public FileSinkFilter {
public:
    FileWriter() : FileSinkFilter(CLSID_OrvantaFileWriter, true) {
        pin_ = static_cast<WriterPin*>(AddInput(std::make_unique<WriterPin>(this, this)));
    }
    ~FileWriter() override { file_.Close(); }

    // A file that cannot be opened fails the state change and is reported to the graph as
    // well, which may not pass the failure on.
    STDMETHODIMP Pause() override {
        HRESULT hr = StreamFilter::Pause();
        if (FAILED(hr)) NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        HRESULT hr = StreamFilter::JoinFilterGraph(graph, name);
        if (!graph) CloseFile();
        return hr;
    }

    // A stream sample's start time is the byte offset it belongs at; without one it follows the last.
    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        HRESULT hr = SampleBytes(sample, &data, &length);
        if (FAILED(hr)) return hr;
        REFERENCE_TIME start = 0, stop = 0;
        const bool placed = SUCCEEDED(sample->GetTime(&start, &stop));
        std::lock_guard<std::mutex> f(fileLock_);
        if (placed) {
            if (start < 0) return E_INVALIDARG;
            hr = file_.Seek(start, STREAM_SEEK_SET, nullptr);
            if (FAILED(hr)) return hr;
        }
        return file_.Write(data, static_cast<ULONG>(length), nullptr);
    }

    // For the pin.
    std::mutex fileLock_;  // the file, from any streaming thread; taken after filterLock_
    CaptureFile file_;

    void CloseFile() {
        std::lock_guard<std::mutex> f(fileLock_);
        file_.Close();
    }
    using FileSinkFilter::FileName;

protected:
    void OnNewFileName() override { CloseFile(); }

    // The file is opened on leaving the stopped state.
    HRESULT OnPause(FILTER_STATE) override {
        std::lock_guard<std::mutex> f(fileLock_);
        ++opened_;
        return file_.Open(fileName_);
    }
    // The multiplexer writes its headers in its own Stop, which comes after ours: while it has
    // not stopped yet, the file is let go and opened for each of its late calls only, so that
    // it is free as soon as the graph has stopped. (Its state is asked outside our lock: it
    // may be calling us.)
    void OnStop() override {
        unsigned opened = 0;
        {
            std::lock_guard<std::mutex> g(filterLock_);
            if (LockedState() != State_Stopped) return;
            opened = opened_;
        }
        const bool upstreamWrites = IsActive(pin_->Peer().Get());
        std::lock_guard<std::mutex> g(filterLock_);
        if (LockedState() != State_Stopped || opened != opened_) return;
        std::lock_guard<std::mutex> f(fileLock_);
        if (upstreamWrites) {
            file_.TakeLateCallsOnly();
        } else {
            file_.Close();
        }
    }

private:
    // True when the filter of the pin is paused or running.
    static bool IsActive(IPin* pin) {
        if (!pin) return false;
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return false;
        ComPtr<IBaseFilter> upstream = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        FILTER_STATE state = State_Stopped;
        return SUCCEEDED(upstream->GetState(0, &state)) && state != State_Stopped;
    }

    WriterPin* pin_ = nullptr;
    unsigned opened_ = 0;  // under filterLock_: files opened so far, so a late close never hits a newer file
};

// ---- the pin ----

void WriterPin::OnDisconnect() {
    writer_->CloseFile();
    StreamInputPin::OnDisconnect();
}

STDMETHODIMP WriterPin::Read(void* data, ULONG size, ULONG* done) {
    std::lock_guard<std::mutex> f(writer_->fileLock_);
    return writer_->file_.Read(data, size, done);
}

STDMETHODIMP WriterPin::Write(const void* data, ULONG size, ULONG* done) {
    std::lock_guard<std::mutex> f(writer_->fileLock_);
    return writer_->file_.Write(data, size, done);
}

STDMETHODIMP WriterPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    std::lock_guard<std::mutex> f(writer_->fileLock_);
    ULONGLONG result = 0;
    HRESULT hr = writer_->file_.Seek(move.QuadPart, origin, &result);
    if (SUCCEEDED(hr) && position) position->QuadPart = result;
    return hr;
}

STDMETHODIMP WriterPin::SetSize(ULARGE_INTEGER size) {
    std::lock_guard<std::mutex> f(writer_->fileLock_);
    return writer_->file_.SetSize(size.QuadPart);
}

STDMETHODIMP WriterPin::Commit(DWORD) {
    std::lock_guard<std::mutex> f(writer_->fileLock_);
    return writer_->file_.Flush();
}

STDMETHODIMP WriterPin::Stat(STATSTG* stat, DWORD flags) {
    if (!stat) return STG_E_INVALIDPOINTER;
    ZeroMemory(stat, sizeof *stat);
    const std::wstring name = writer_->FileName();
    std::lock_guard<std::mutex> f(writer_->fileLock_);
    ULONGLONG size = 0;
    HRESULT hr = writer_->file_.StreamSize(&size);
    if (FAILED(hr)) return hr;
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size;
    stat->grfMode = STGM_READWRITE | STGM_SHARE_DENY_WRITE;
    if (!(flags & STATFLAG_NONAME)) return CopyToTaskMemory(name, &stat->pwcsName);
    return S_OK;
}

}  // namespace

HRESULT CreateFileWriter(ComPtr<IBaseFilter>& out) { return CreateOwnFilter<FileWriter>(out); }
