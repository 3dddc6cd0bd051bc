// A private folder for the files a test writes, removed with everything in it afterwards.
#pragma once

#include <windows.h>

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring Path(const std::wstring& name) const { return folder_ + L"\\" + name; }

private:
    std::wstring folder_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// The file's size in bytes, or -1 when it does not exist.
long long FileSize(const std::wstring& path);
