/*
 * Keeps the output name, and optionally a media type, for filters that write a file. A name is
 * tried on disk before it is stored, so a refused one leaves the previous name and type in place.
 * Readers get copies, made under the lock.
 */
#include "media/file_sink.h"

#include <mutex>

#include "media/media_types.h"

HRESULT CheckFileCanBeMade(const wchar_t* name) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
    }
    // OPEN_ALWAYS succeeds either way; the last error tells whether the file was already there,
    // and must be read before CloseHandle can change it.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(file);
    if (created) DeleteFileW(name);
    return S_OK;
}

FileSinkFilter::~FileSinkFilter() { FreeMediaType(fileType_); }

STDMETHODIMP FileSinkFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) {
    if (!name) return E_POINTER;
    if (!*name) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(filterLock_);
    if (LockedState() != State_Stopped) return VFW_E_NOT_STOPPED;
    // Comes before the probe: the file writer closes its file here, and that file, shared for
    // reading only, would make a probe of the same name fail.
    OnNewFileName();
    // The platform's graph may start without a word when a writer cannot pause.
    HRESULT hr = CheckFileCanBeMade(name);
    if (FAILED(hr)) return hr;
    fileName_ = name;
    FreeMediaType(fileType_);
    if (mt && keepsType_) {
        hr = CopyMediaType(&fileType_, mt);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

STDMETHODIMP FileSinkFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (mt && !keepsType_) ZeroMemory(mt, sizeof *mt);
    std::lock_guard<std::mutex> g(filterLock_);
    if (fileName_.empty()) return E_FAIL;
    HRESULT hr = CopyToTaskMemory(fileName_, name);
    if (FAILED(hr) || !mt || !keepsType_) return hr;
    hr = CopyMediaType(mt, &fileType_);
    if (FAILED(hr)) {
        // A failed call hands out nothing, so the name is taken back.
        CoTaskMemFree(*name);
        *name = nullptr;
    }
    return hr;
}

HRESULT FileSinkFilter::QueryExtra(REFIID riid, void** out) {
    return riid == IID_IFileSinkFilter ? OfferInterface(static_cast<IFileSinkFilter*>(this), out) : E_NOINTERFACE;
}

std::wstring FileSinkFilter::FileName() {
    std::lock_guard<std::mutex> g(filterLock_);
    return fileName_;
}
