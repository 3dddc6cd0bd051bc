/*
 * Reserves disk space by moving the file pointer to the wanted size and ending the file there.
 */
#include "media/capture_file.h"

#include <climits>

namespace {
HRESULT LastError() {
    const DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}
}  // namespace

HRESULT AllocateCaptureFile(LPCWSTR file, DWORDLONG size) {
    if (!file || !*file) return E_INVALIDARG;
    // File positions are signed 64-bit values, so a larger size would turn negative below.
    if (size > static_cast<DWORDLONG>(LLONG_MAX)) return E_INVALIDARG;
    HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    // OPEN_ALWAYS reports an existing file through the last error even on success, so it is read
    // before another call can change it.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    HRESULT hr = S_OK;
    LARGE_INTEGER current{}, end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!GetFileSizeEx(handle, &current)) {
        hr = LastError();
    } else if (current.QuadPart < end.QuadPart) {
        // Only ever grows: an existing file's data is not cut off.
        if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) hr = LastError();
    }
    // The handle shares nothing, so it must be closed before the file can be deleted.
    CloseHandle(handle);
    if (FAILED(hr) && created) DeleteFileW(file);
    return hr;
}
