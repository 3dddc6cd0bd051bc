/*
 * Forwards calls to functions that are looked up by name when first needed. Each wrapper keeps its
 * pointer in a local static, which is set once even when threads arrive together. A failed lookup
 * is kept as well, so it is not tried again and the wrapper goes on returning its failure value.
 */
#include "media/deferred_libraries.h"

#include <shellapi.h>

#include <string>

namespace {

// Loaded from the system folder only, never from the current or the program's folder; kept
// loaded for the life of the process.
HMODULE SystemLibrary(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(&path[0], MAX_PATH);
    // On success the length leaves out the terminator; a value of MAX_PATH or more is the size the
    // buffer would have needed.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    // Cuts off the unused zeros, since text appended after them would lie beyond the end that
    // LoadLibraryW sees.
    path.resize(length);
    path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}

template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = SystemLibrary(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace

namespace deferred {

BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) {
    using Function = BOOL(WINAPI*)(OPENFILENAMEA*);
    static const Function function = SystemFunction<Function>(L"comdlg32.dll", "GetSaveFileNameA");
    return function ? function(dialog) : FALSE;
}

short GetFileTitleA(const char* file, char* title, WORD size) {
    using Function = short(WINAPI*)(LPCSTR, LPSTR, WORD);
    static const Function function = SystemFunction<Function>(L"comdlg32.dll", "GetFileTitleA");
    return function ? function(file, title, size) : -1;
}

HINSTANCE ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters, const char* folder,
                        int show) {
    using Function = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    static const Function function = SystemFunction<Function>(L"shell32.dll", "ShellExecuteA");
    return function ? function(window, verb, file, parameters, folder, show)
                    : reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_DLLNOTFOUND));
}

}  // namespace deferred
