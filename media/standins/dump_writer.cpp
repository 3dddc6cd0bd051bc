/*
 * Writes the bytes of incoming samples one after another to a single file handle, ignoring sample
 * times. OnPause opens the file, ReceiveSample writes at the handle's own position, and OnStop or
 * the destructor closes it. The three share file_ under fileLock_, so a close waits for a write in
 * progress.
 */
#include "media/standins/dump_writer.h"

#include <new>
#include <string>

#include "media/file_sink.h"
#include "media/stream_filter.h"

// {8C3E6D42-5B1F-4E0A-9A7D-2F6B1C8E4D13}
const CLSID CLSID_OrvantaStreamWriter = {0x8c3e6d42, 0x5b1f, 0x4e0a, {0x9a, 0x7d, 0x2f, 0x6b, 0x1c, 0x8e, 0x4d, 0x13}};

namespace {

class StreamWriter final : public FileSinkFilter {
public:
    StreamWriter() : FileSinkFilter(CLSID_OrvantaStreamWriter, false) { AddInput(L"Input"); }
    ~StreamWriter() override { CloseFile(); }

    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        HRESULT hr = SampleBytes(sample, &data, &length);
        if (FAILED(hr)) return hr;
        std::lock_guard<std::mutex> g(fileLock_);
        // A sample that comes before the file is opened or after it is closed is refused, not
        // kept.
        if (file_ == INVALID_HANDLE_VALUE) return VFW_E_WRONG_STATE;
        DWORD written = 0;
        if (!WriteFile(file_, data, static_cast<DWORD>(length), &written, nullptr) ||
            written != static_cast<DWORD>(length)) {
            return GetLastError() == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : E_FAIL;
        }
        return S_OK;
    }

protected:
    // Space set aside beforehand is written in place; what follows the stream is cut at close.
    HRESULT OnPause(FILTER_STATE) override {
        std::lock_guard<std::mutex> g(fileLock_);
        if (fileName_.empty()) return E_UNEXPECTED;
        // OPEN_ALWAYS keeps existing contents, and the new handle starts at offset 0, so old bytes
        // are overwritten from the front.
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
        // Makes a second close harmless, as when the destructor follows OnStop.
        if (file_ == INVALID_HANDLE_VALUE) return;
        // Cuts at the current position, the end of the last write: 100 MB set aside with 30 MB
        // written leaves 30 MB, and no samples leave an empty file.
        SetEndOfFile(file_);
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

    std::mutex fileLock_;  // taken after filterLock_
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

HRESULT CreateStreamWriter(ComPtr<IFileSinkFilter>& out) { return CreateOwnFilter<StreamWriter>(out); }
