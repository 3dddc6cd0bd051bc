/*
 * Saves one drawn test picture as a raw file that other programs can pick up. The whole file is
 * assembled in memory, header first and picture after it, then written and renamed in one go.
 */
#include "simcam/raw_still.h"

#include "simcam/test_picture.h"

#include <cstring>
#include <vector>

std::wstring RawStillPath() {
    wchar_t windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    // A result of MAX_PATH or more means the buffer was too small. The empty string tells
    // WriteRawStillFile to give up.
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    return std::wstring(windows) + L"\\Temp\\qvimg.raw";
}

HRESULT WriteRawStillFile(int width, int height, uint32_t frameNumber, int brightness) {
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    const std::wstring path = RawStillPath();
    if (path.empty()) return E_FAIL;
    // The result is ignored because the folder usually exists; if it cannot be made, opening the
    // file below reports the error.
    CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    // Rounds a row up to a multiple of 4: 5 pixels are 15 bytes and take 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<uint8_t> data(24 + stride * height);
    memcpy(data.data(), "SIMCAMRAW\0\0\0", 12);
    memcpy(data.data() + 12, &frameNumber, 4);
    const int32_t w = width, h = height;
    memcpy(data.data() + 16, &w, 4);
    memcpy(data.data() + 20, &h, 4);
    DrawTestPicture(data.data() + 24, stride * height, width, height, frameNumber, brightness);
    // Written under a temporary name and moved in place, so a reader never sees half a file.
    const std::wstring temp = path + L".part";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != data.size()) { DeleteFileW(temp.c_str()); return E_FAIL; }
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.c_str());
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return S_OK;
}
