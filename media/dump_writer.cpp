/*
 * Implements a renderer filter that writes the bytes of its samples one after another to a file
 * named through IFileSinkFilter. SetFileName only tests and remembers the name; OnPause opens the
 * file, ReceiveSample writes at the current file position, and OnStop or the destructor closes it.
 * A name must therefore be set before the filter leaves the stopped state. fileLock_ guards both
 * the name and the handle, since samples and state changes may come from different threads.
 */
#include "media/dump_writer.h"

#include <cstring>
#include <new>
#include <string>

#include "media/media_types.h"
#include "media/stream_filter.h"

// {8C3E6D42-5B1F-4E0A-9A7D-2F6B1C8E4D13}
const CLSID CLSID_OrvantaStreamWriter = {0x8c3e6d42, 0x5b1f, 0x4e0a, {0x9a, 0x7d, 0x2f, 0x6b, 0x1c, 0x8e, 0x4d, 0x13}};

namespace {

class StreamWriter final : public StreamFilter, public IFileSinkFilter {
public:
    StreamWriter() : StreamFilter(CLSID_OrvantaStreamWriter) { AddInput(L"Input"); }
    ~StreamWriter() override { CloseFile(); }

    // Both bases declare the IUnknown methods; sending them to StreamFilter gives the two
    // interfaces one reference count.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return StreamFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return StreamFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StreamFilter::Release(); }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
        if (!name) return E_POINTER;
        if (!*name) return E_INVALIDARG;
        if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
        // A file that cannot be made is refused now, while the caller can still say so.
        HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
        }
        // OPEN_ALWAYS succeeds either way and tells an existing file apart only through the last
        // error, so it is read before another call can change it. Only a file made by this test is
        // deleted.
        const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
        CloseHandle(file);
        if (created) DeleteFileW(name);
        std::lock_guard<std::mutex> g(fileLock_);
        fileName_ = name;
        return S_OK;
    }
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        if (mt) ZeroMemory(mt, sizeof *mt);
        std::lock_guard<std::mutex> g(fileLock_);
        if (fileName_.empty()) return E_FAIL;
        // The size includes the terminator: a name of 8 characters takes (8 + 1) * 2 = 18 bytes.
        // The caller frees the copy with CoTaskMemFree.
        const size_t bytes = (fileName_.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*name) return E_OUTOFMEMORY;
        memcpy(*name, fileName_.c_str(), bytes);
        return S_OK;
    }

    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE&) override { return S_OK; }

    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* data = nullptr;
        HRESULT hr = sample->GetPointer(&data);
        if (FAILED(hr)) return hr;
        const long length = sample->GetActualDataLength();
        if (length < 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(fileLock_);
        // A sample that arrives while no file is open, such as one after the stop, is refused
        // here.
        if (file_ == INVALID_HANDLE_VALUE) return VFW_E_WRONG_STATE;
        DWORD written = 0;
        if (!WriteFile(file_, data, static_cast<DWORD>(length), &written, nullptr) ||
            written != static_cast<DWORD>(length)) {
            return GetLastError() == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : E_FAIL;
        }
        return S_OK;
    }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid != IID_IFileSinkFilter) return E_NOINTERFACE;
        *out = static_cast<IFileSinkFilter*>(this);
        AddRef();
        return S_OK;
    }
    bool IsRenderer() const override { return true; }

    // Space set aside beforehand is written in place; what follows the stream is cut at close.
    HRESULT OnPause(FILTER_STATE) override {
        std::lock_guard<std::mutex> g(fileLock_);
        // Without a name there is nothing to open, so the failure is returned before any file is
        // touched.
        if (fileName_.empty()) return E_UNEXPECTED;
        file_ = CreateFileW(fileName_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
        }
        return S_OK;
    }
    void OnStop() override { CloseFile(); }

private:
    void CloseFile() {
        std::lock_guard<std::mutex> g(fileLock_);
        if (file_ == INVALID_HANDLE_VALUE) return;
        // The file position stands just after the last byte written, so the cut falls there: 600
        // bytes written into a file of 1000 leave 600.
        SetEndOfFile(file_);
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

    std::mutex fileLock_;
    std::wstring fileName_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

HRESULT CreateStreamWriter(ComPtr<IFileSinkFilter>& out) {
    out.Reset();
    StreamWriter* writer = new (std::nothrow) StreamWriter;
    if (!writer) return E_OUTOFMEMORY;
    out = ComPtr<IFileSinkFilter>::Adopt(static_cast<IFileSinkFilter*>(writer));
    return S_OK;
}
