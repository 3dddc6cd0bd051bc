/*
 * Implements a renderer filter that writes a multiplexer's output to a file and lets the
 * multiplexer go back and rewrite parts of it. Data reaches the one CaptureFile through the input
 * pin, either as samples in Receive or through the pin's IStream. The name must be set first;
 * Pause or Run then opens the file, and Stop closes it unless the upstream filter is still active.
 * A file left open that way is closed by a later disconnection, new name, new start, removal from
 * the graph or destruction. stateLock_ guards the filter's state and fileLock_ the file.
 */
#include "media/file_writer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "media/enumerators.h"
#include "media/media_types.h"

// {351A28D7-C79D-4B74-BE76-444B2E7A9972}
const CLSID CLSID_OrvantaFileWriter = {0x351a28d7, 0xc79d, 0x4b74, {0xbe, 0x76, 0x44, 0x4b, 0x2e, 0x7a, 0x99, 0x72}};

namespace {

const wchar_t kPinName[] = L"in";

// The open capture file: where the next write goes and how long the written data is.
class CaptureFile {
public:
    ~CaptureFile() { Close(); }

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Opens without truncating, so that space set aside beforehand is written in place.
    HRESULT Open(const std::wstring& name) {
        // Stop may have left the previous file open for the multiplexer; it gets its final length
        // here before the handle is replaced.
        Close();
        if (name.empty()) return E_UNEXPECTED;
        handle_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return LastError();
        end_ = 0;
        written_ = false;
        return S_OK;
    }

    // A written file ends where its data ends (not at the end of space set aside); a file that
    // was only opened keeps what it had.
    HRESULT Close() {
        // Closing twice is allowed, which matters because several paths end here and do not know
        // whether another came first.
        if (!IsOpen()) return S_FALSE;
        HRESULT hr = S_OK;
        // The position may stand inside a rewritten header, so it is moved to the end of the data
        // before the cut. With 1000 bytes set aside, 600 written and then 50 rewritten at 0, the
        // position is 50 but end_ is 600, and the file ends at 600.
        if (written_ && (!MoveTo(end_) || !SetEndOfFile(handle_))) hr = LastError();
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return hr;
    }

    HRESULT Write(const void* data, ULONG size, ULONG* done) {
        if (done) *done = 0;
        if (!IsOpen()) return E_UNEXPECTED;
        if (!data && size) return STG_E_INVALIDPOINTER;
        DWORD n = 0;
        const BOOL ok = WriteFile(handle_, data, size, &n, nullptr);
        if (done) *done = n;
        // Even a partly failed write counts, because the bytes that did go out have changed the
        // file.
        if (n) written_ = true;
        ULONGLONG position = 0;
        // The end only grows here: rewriting a header at the start leaves it alone, while a write
        // that passes it moves it.
        if (Position(&position) && position > end_) end_ = position;
        if (!ok) return GetLastError() == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : LastError();
        // A write that reports success but stores fewer bytes than asked is treated as a full
        // disk.
        return n == size ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT Read(void* data, ULONG size, ULONG* done) {
        if (done) *done = 0;
        if (!IsOpen()) return E_UNEXPECTED;
        if (!data && size) return STG_E_INVALIDPOINTER;
        // Space set aside beyond the written data is not part of the stream.
        ULONGLONG position = 0;
        if (!Position(&position)) return LastError();
        const ULONGLONG size64 = Size();
        // With 600 bytes of data and the position at 500, a request for 200 is cut to 100 and
        // returns S_FALSE with 100 as the count. At or beyond the end nothing is read.
        const ULONG wanted = position >= size64 ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(size, size64 - position));
        DWORD n = 0;
        if (wanted && !ReadFile(handle_, data, wanted, &n, nullptr)) return LastError();
        if (done) *done = n;
        return n == size ? S_OK : S_FALSE;
    }

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* result) {
        if (!IsOpen()) return E_UNEXPECTED;
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR) {
            ULONGLONG position = 0;
            if (!Position(&position)) return LastError();
            base = static_cast<LONGLONG>(position);
        } else if (origin == STREAM_SEEK_END) {
            base = static_cast<LONGLONG>(Size());
        } else if (origin != STREAM_SEEK_SET) {
            return STG_E_INVALIDFUNCTION;
        }
        // The base is not negative, so adding a negative move cannot overflow and only the sum's
        // sign needs checking; for a positive move the limit is tested by subtraction, before the
        // sum is made. From the end of 600 bytes, -50 leads to 550 and -700 is refused.
        if ((move < 0 && base + move < 0) || (move > 0 && base > LLONG_MAX - move)) return STG_E_INVALIDFUNCTION;
        const ULONGLONG target = static_cast<ULONGLONG>(base + move);
        // A target beyond the end is allowed; end_ does not change until something is written
        // there.
        if (!MoveTo(target)) return LastError();
        if (result) *result = target;
        return S_OK;
    }

    HRESULT SetSize(ULONGLONG size) {
        if (!IsOpen()) return E_UNEXPECTED;
        ULONGLONG position = 0;
        if (!Position(&position)) return LastError();
        HRESULT hr = S_OK;
        // Windows cuts or extends a file at its current position, so the position has to be moved
        // to the new size first.
        if (!MoveTo(size) || !SetEndOfFile(handle_)) hr = GetLastError() == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : LastError();
        // A stream's position is not affected by a change of size, so the old one is restored,
        // after failures as well. The result was already taken, before this call could change the
        // last error.
        MoveTo(position);
        if (SUCCEEDED(hr)) {
            // Unlike Write, this can also move the end back. Marking the file as written makes
            // Close keep the size: SetSize(1000) straight after opening leaves 1000 bytes.
            end_ = size;
            written_ = true;
        }
        return hr;
    }

    // The stream's length: the written data once something was written, else the whole file.
    ULONGLONG Size() const {
        if (written_) return end_;
        LARGE_INTEGER size{};
        // A length that cannot be read counts as 0, so Read then finds nothing to deliver.
        return GetFileSizeEx(handle_, &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
    }

    HRESULT Flush() {
        if (!IsOpen()) return E_UNEXPECTED;
        return FlushFileBuffers(handle_) ? S_OK : LastError();
    }

private:
    static HRESULT LastError() {
        const DWORD e = GetLastError();
        return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
    }
    bool MoveTo(ULONGLONG position) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(position);
        return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
    }
    bool Position(ULONGLONG* position) const {
        // Moving by zero from the current place changes nothing and is how Windows tells the
        // position.
        LARGE_INTEGER zero{}, now{};
        if (!SetFilePointerEx(handle_, zero, &now, FILE_CURRENT)) return false;
        *position = static_cast<ULONGLONG>(now.QuadPart);
        return true;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    // One past the highest byte written since opening, or the size last set; it has a meaning only
    // while written_ is true.
    ULONGLONG end_ = 0;
    // Decides whether Close may cut the file and whether Size goes by end_ or by the file's own
    // length.
    bool written_ = false;
};

class FileWriter;

// The writer's one input pin; it lives inside the filter and shares its reference count.
class WriterPin final : public IPin, public IMemInputPin, public IStream {
public:
    explicit WriterPin(FileWriter* filter) : filter_(filter) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override { return mt ? S_OK : E_POINTER; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override;
    // Samples are written within Receive and not queued, so a flush finds nothing to drop.
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** out) override {
        if (out) *out = nullptr;
        // The pin has no allocator to offer; the connecting output pin has to bring one.
        return VFW_E_NO_ALLOCATOR;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override { return allocator ? S_OK : E_POINTER; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
    // S_OK says that Receive may block, as it does while waiting for the file lock or the disk.
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

    // ISequentialStream and IStream
    STDMETHODIMP Read(void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override;
    STDMETHODIMP Revert() override { return S_OK; }  // not transacted: nothing to undo
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;
    STDMETHODIMP Clone(IStream** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    FileWriter* filter_;
};

// The filter itself. It contains its pin and counts references for both, so a client holding only
// the pin keeps the filter and its file alive.
class FileWriter final : public IBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    FileWriter() : pin_(this) {}
    ~FileWriter() {
        file_.Close();
        FreeMediaType(fileType_);
        FreeMediaType(connectionType_);
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the same base pointer each time, as COM requires for comparing
        // identities.
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
            *out = static_cast<IBaseFilter*>(this);
        else if (riid == IID_IFileSinkFilter) *out = static_cast<IFileSinkFilter*>(this);
        else if (riid == IID_IAMFilterMiscFlags) *out = static_cast<IAMFilterMiscFlags*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_OrvantaFileWriter;
        return S_OK;
    }

    // IMediaFilter
    STDMETHODIMP Stop() override {
        ComPtr<IPin> peer;
        unsigned opened = 0;
        {
            std::lock_guard<std::mutex> g(stateLock_);
            // A repeated Stop returns here and does not touch a file the first one left open.
            if (state_ == State_Stopped) return S_OK;
            state_ = State_Stopped;
            // The copy holds a reference, so the pin stays valid while it is asked without the
            // lock, even if it is disconnected meanwhile.
            peer = peer_;
            opened = opened_;
        }
        // The multiplexer writes its headers in its own Stop; when it has not stopped yet, the
        // file stays open for it. (Its state is asked outside our lock: it may be calling us.)
        if (IsActive(peer.Get())) return S_OK;
        std::lock_guard<std::mutex> g(stateLock_);
        // Another thread may have restarted the filter between the two locks. The state alone does
        // not show a restart that was stopped again: if opened_ was 3 and is now 4, the open file
        // is a newer one and is left to the later Stop.
        if (state_ == State_Stopped && opened == opened_) CloseFile();
        return S_OK;
    }
    STDMETHODIMP Pause() override { return Start(State_Paused); }
    STDMETHODIMP Run(REFERENCE_TIME) override { return Start(State_Running); }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
        if (!state) return E_POINTER;
        std::lock_guard<std::mutex> g(stateLock_);
        *state = state_;
        return S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override {
        std::lock_guard<std::mutex> g(stateLock_);
        // The clock is kept only to be handed back; samples are written as they arrive, without
        // waiting for their time. A null clock clears it.
        clock_ = ComPtr<IReferenceClock>::Share(clock);
        return S_OK;
    }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
        if (!clock) return E_POINTER;
        std::lock_guard<std::mutex> g(stateLock_);
        *clock = ComPtr<IReferenceClock>(clock_).Detach();
        return S_OK;
    }

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
        if (!id || !pin) return E_POINTER;
        *pin = nullptr;
        if (lstrcmpW(id, kPinName) != 0) return VFW_E_NOT_FOUND;
        *pin = &pin_;
        pin_.AddRef();
        return S_OK;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        if (!info) return E_POINTER;
        std::lock_guard<std::mutex> g(stateLock_);
        lstrcpynW(info->achName, name_.c_str(), MAX_FILTER_NAME);
        info->pGraph = graph_;
        // The graph pointer handed out needs a reference, which the caller releases; graph_ itself
        // has none.
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        std::lock_guard<std::mutex> g(stateLock_);
        graph_ = graph;
        name_ = name ? name : L"";
        // Once out of the graph, a file that Stop left open has no multiplexer to wait for, so it
        // is closed.
        if (!graph) CloseFile();
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override {
        if (!name) return E_POINTER;
        if (!*name) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(stateLock_);
        if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        // A file still open after Stop must be closed before the test below: it is open without
        // shared writing, so testing the same name would fail with a sharing violation.
        CloseFile();
        // A file that cannot be made is refused now, where the caller can still say so: the
        // platform's graph may start without a word when a writer cannot pause.
        HRESULT hr = CheckCanCreate(name);
        if (FAILED(hr)) return hr;
        // The name is replaced only after the test, so a refused name leaves the previous one in
        // force.
        fileName_ = name;
        FreeMediaType(fileType_);
        if (mt) {
            hr = CopyMediaType(&fileType_, mt);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        std::lock_guard<std::mutex> g(stateLock_);
        if (fileName_.empty()) return E_FAIL;
        const size_t bytes = (fileName_.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*name) return E_OUTOFMEMORY;
        memcpy(*name, fileName_.c_str(), bytes);
        if (mt) {
            HRESULT hr = CopyMediaType(mt, &fileType_);
            if (FAILED(hr)) {
                // The name is taken back when the type cannot be copied, so a failed call leaves
                // the caller no string to free.
                CoTaskMemFree(*name);
                *name = nullptr;
                return hr;
            }
        }
        return S_OK;
    }

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // For the pin.
    std::mutex stateLock_;  // state, names, connection; taken before fileLock_
    std::mutex fileLock_;   // the file, from any streaming thread
    FILTER_STATE state_ = State_Stopped;
    IFilterGraph* graph_ = nullptr;  // the graph holds us, not the other way round
    // The connected output pin; null means not connected, and the pin's methods test it for that.
    ComPtr<IPin> peer_;
    // Belongs to the connection: filled just before peer_ is set and freed when the pin is
    // disconnected.
    AM_MEDIA_TYPE connectionType_{};
    CaptureFile file_;

    // Callers hold stateLock_ already, which gives the order of the two locks; taking stateLock_
    // while holding fileLock_ could deadlock against them.
    void CloseFile() {
        std::lock_guard<std::mutex> f(fileLock_);
        file_.Close();
    }
    // Gives a reference to the member, so the caller holds stateLock_ until it has made its copy.
    const std::wstring& FileName() const { return fileName_; }

private:
    // Opens the file on leaving the stopped state. A file that cannot be opened fails the state
    // change and is reported to the graph as well, which may not pass the failure on.
    HRESULT Start(FILTER_STATE target) {
        HRESULT hr = S_OK;
        ComPtr<IMediaEventSink> events;
        {
            std::lock_guard<std::mutex> g(stateLock_);
            // Only leaving the stopped state opens the file. Going from paused to running or back
            // keeps the open file and its position, so one capture stays in one file.
            if (state_ == State_Stopped) hr = OpenFile();
            if (SUCCEEDED(hr)) {
                state_ = target;
                return S_OK;
            }
            // The graph pointer is not counted, so the event interface is fetched under the lock,
            // while the graph cannot be exchanged. Notify then runs without the lock, so the graph
            // may call back into the filter.
            if (graph_) graph_->QueryInterface(IID_IMediaEventSink, events.PutVoid());
        }
        if (events) events->Notify(EC_ERRORABORT, hr, 0);
        return hr;
    }
    static HRESULT CheckCanCreate(const wchar_t* name) {
        HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
        }
        // The last error is the only sign that OPEN_ALWAYS found an existing file, so it is read
        // before CloseHandle. An existing file must survive this test; only a new one is deleted.
        const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
        CloseHandle(file);
        if (created) DeleteFileW(name);
        return S_OK;
    }
    HRESULT OpenFile() {
        std::lock_guard<std::mutex> f(fileLock_);
        // Counted before the attempt, so a failed opening changes the number too. Stop only
        // compares it for equality.
        ++opened_;
        return file_.Open(fileName_);
    }
    // True when the filter of the pin is paused or running.
    static bool IsActive(IPin* pin) {
        // Without a connection nobody can still write headers, so Stop closes the file at once.
        if (!pin) return false;
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return false;
        // QueryPinInfo hands out the filter with a reference; adopting it makes sure it is
        // released on return.
        ComPtr<IBaseFilter> upstream = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        FILTER_STATE state = State_Stopped;
        // The timeout of 0 asks without waiting. A filter still changing state answers with a
        // success code, so the state it reports counts here.
        return SUCCEEDED(upstream->GetState(0, &state)) && state != State_Stopped;
    }

    std::atomic<ULONG> refs_{1};
    unsigned opened_ = 0;  // files opened so far, so a late close never hits a newer file
    WriterPin pin_;
    ComPtr<IReferenceClock> clock_;
    std::wstring name_;
    std::wstring fileName_;
    AM_MEDIA_TYPE fileType_{};
};

// The list's reference to the pin counts for the filter, so the filter lives at least as long as
// the enumerator.
STDMETHODIMP FileWriter::EnumPins(IEnumPins** out) { return CreatePinEnumerator({ComPtr<IPin>::Share(&pin_)}, out); }

// ---- the pin ----

STDMETHODIMP WriterPin::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The pin answers IUnknown with itself and not with the filter: the two share a count but are
    // separate COM objects.
    if (riid == IID_IUnknown || riid == IID_IPin) *out = static_cast<IPin*>(this);
    else if (riid == IID_IMemInputPin) *out = static_cast<IMemInputPin*>(this);
    else if (riid == IID_IStream || riid == IID_ISequentialStream) *out = static_cast<IStream*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}
STDMETHODIMP_(ULONG) WriterPin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) WriterPin::Release() { return filter_->Release(); }

STDMETHODIMP WriterPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (!connector || !mt) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->stateLock_);
    if (filter_->peer_) return VFW_E_ALREADY_CONNECTED;
    if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION dir = PINDIR_INPUT;
    if (FAILED(connector->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    // The type is copied before peer_ is set, so a failed copy leaves the pin unconnected.
    HRESULT hr = CopyMediaType(&filter_->connectionType_, mt);
    if (FAILED(hr)) return hr;
    filter_->peer_ = ComPtr<IPin>::Share(connector);
    return S_OK;
}

STDMETHODIMP WriterPin::Disconnect() {
    std::lock_guard<std::mutex> g(filter_->stateLock_);
    if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!filter_->peer_) return S_FALSE;
    // Stop may have left the file open for this multiplexer's headers; with the connection gone it
    // is given its final length.
    filter_->CloseFile();
    filter_->peer_.Reset();
    FreeMediaType(filter_->connectionType_);
    return S_OK;
}

STDMETHODIMP WriterPin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->stateLock_);
    *pin = ComPtr<IPin>(filter_->peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP WriterPin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->stateLock_);
    if (!filter_->peer_) {
        // An unconnected pin hands back an empty type, so a caller that frees it anyway meets no
        // stray pointers.
        ZeroMemory(mt, sizeof *mt);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mt, &filter_->connectionType_);
}

STDMETHODIMP WriterPin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    filter_->AddRef();
    info->dir = PINDIR_INPUT;
    lstrcpynW(info->achName, kPinName, MAX_PIN_NAME);
    return S_OK;
}

STDMETHODIMP WriterPin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = PINDIR_INPUT;
    return S_OK;
}

STDMETHODIMP WriterPin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
    if (!*id) return E_OUTOFMEMORY;
    // The array's size covers the terminator: three wide characters, 6 bytes.
    memcpy(*id, kPinName, sizeof kPinName);
    return S_OK;
}

// The pin prefers no type: it takes whatever the multiplexer offers.
STDMETHODIMP WriterPin::EnumMediaTypes(IEnumMediaTypes** out) { return CreateTypeEnumerator({}, out); }

STDMETHODIMP WriterPin::EndOfStream() {
    IFilterGraph* graph = nullptr;
    {
        std::lock_guard<std::mutex> g(filter_->stateLock_);
        if (filter_->state_ != State_Running) return S_OK;
        graph = filter_->graph_;
        // The reference is taken under the lock, so the graph outlives the notification, which is
        // sent after the lock is released.
        if (graph) graph->AddRef();
    }
    if (!graph) return S_OK;
    ComPtr<IFilterGraph> held = ComPtr<IFilterGraph>::Adopt(graph);
    ComPtr<IMediaEventSink> sink;
    if (SUCCEEDED(held.As(sink)))
        sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(filter_)));
    return S_OK;
}

// A stream sample's start time is the byte offset it belongs at; without one it follows the last.
STDMETHODIMP WriterPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const long length = sample->GetActualDataLength();
    if (length < 0) return E_INVALIDARG;
    REFERENCE_TIME start = 0, stop = 0;
    const bool placed = SUCCEEDED(sample->GetTime(&start, &stop));
    // One lock covers both the seek and the write; otherwise a call through IStream could move the
    // shared position between them.
    std::lock_guard<std::mutex> f(filter_->fileLock_);
    // The start is a plain byte count here: a sample of 100 bytes with start 512 fills bytes 512
    // to 611, and a following one without a time goes to 612.
    if (placed) {
        if (start < 0) return E_INVALIDARG;
        hr = filter_->file_.Seek(start, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr)) return hr;
    }
    return filter_->file_.Write(data, static_cast<ULONG>(length), nullptr);
}

STDMETHODIMP WriterPin::ReceiveMultiple(IMediaSample** samples, long count, long* done) {
    if (!samples || !done) return E_POINTER;
    *done = 0;
    HRESULT hr = S_OK;
    while (*done < count) {
        hr = Receive(samples[*done]);
        // Stops at the first sample not taken, with done telling how many were: if the second of
        // three fails, done is 1 and its result is returned. The lock is taken anew for each
        // sample.
        if (hr != S_OK) break;
        ++*done;
    }
    return hr;
}

STDMETHODIMP WriterPin::Read(void* data, ULONG size, ULONG* done) {
    // Reading moves the same file position that Write and Receive use, so a stream client has to
    // seek before it writes elsewhere.
    std::lock_guard<std::mutex> f(filter_->fileLock_);
    return filter_->file_.Read(data, size, done);
}

STDMETHODIMP WriterPin::Write(const void* data, ULONG size, ULONG* done) {
    std::lock_guard<std::mutex> f(filter_->fileLock_);
    return filter_->file_.Write(data, size, done);
}

STDMETHODIMP WriterPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    std::lock_guard<std::mutex> f(filter_->fileLock_);
    ULONGLONG result = 0;
    HRESULT hr = filter_->file_.Seek(move.QuadPart, origin, &result);
    // The new position is optional for the caller and is stored only when the move succeeded.
    if (SUCCEEDED(hr) && position) position->QuadPart = result;
    return hr;
}

STDMETHODIMP WriterPin::SetSize(ULARGE_INTEGER size) {
    std::lock_guard<std::mutex> f(filter_->fileLock_);
    return filter_->file_.SetSize(size.QuadPart);
}

STDMETHODIMP WriterPin::Commit(DWORD) {
    std::lock_guard<std::mutex> f(filter_->fileLock_);
    // Writes go straight to the file, so committing only asks Windows to push its buffers to the
    // disk; the flags play no part.
    return filter_->file_.Flush();
}

STDMETHODIMP WriterPin::Stat(STATSTG* stat, DWORD flags) {
    if (!stat) return STG_E_INVALIDPOINTER;
    ZeroMemory(stat, sizeof *stat);
    std::wstring name;
    {
        std::lock_guard<std::mutex> g(filter_->stateLock_);
        // The name is copied and stateLock_ released before fileLock_ is taken, so the two are not
        // held together here.
        name = filter_->FileName();
    }
    std::lock_guard<std::mutex> f(filter_->fileLock_);
    if (!filter_->file_.IsOpen()) return E_UNEXPECTED;
    stat->type = STGTY_STREAM;
    // Once something was written this is the length of the data, not of the space set aside.
    stat->cbSize.QuadPart = filter_->file_.Size();
    // Matches how the file is opened: for reading and writing, with others allowed only to read.
    stat->grfMode = STGM_READWRITE | STGM_SHARE_DENY_WRITE;
    if (!(flags & STATFLAG_NONAME)) {
        const size_t bytes = (name.size() + 1) * sizeof(wchar_t);
        // The caller frees the name with CoTaskMemFree; with STATFLAG_NONAME the field stays null
        // from the clearing above.
        stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!stat->pwcsName) return E_OUTOFMEMORY;
        memcpy(stat->pwcsName, name.c_str(), bytes);
    }
    return S_OK;
}

}  // namespace

HRESULT CreateFileWriter(ComPtr<IBaseFilter>& out) {
    out.Reset();
    FileWriter* writer = new (std::nothrow) FileWriter;
    if (!writer) return E_OUTOFMEMORY;
    // A new writer starts with a count of 1, and adopting passes that reference to out without
    // adding another.
    out = ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(writer));
    return S_OK;
}
