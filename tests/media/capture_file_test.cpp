// Setting aside space for a capture file, directly and through the application's builder
// when the platform's builder leaves it out.
#include <gtest/gtest.h>

#include <string>

#include "app/graph/capture_builder.h"
#include "media/capture_file.h"
#include "tests/media/graph_fixture.h"
#include "tests/media/temp_files.h"

namespace {

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(file);
}

class CaptureFileSpace : public ComTest {
protected:
    TempFolder folder_;
};

TEST_F(CaptureFileSpace, SetsTheSizeAndKeepsWhatAFileHolds) {
    struct Case {
        const char* what;
        std::string existing;  // "" with exists=false: no file before
        bool exists;
        DWORDLONG size;
        long long expectedSize;
    };
    const std::string content = "recorded before";
    const Case cases[] = {
        {"new file", "", false, 5u << 20, 5 << 20},
        {"empty new file", "", false, 0, 0},
        {"existing shorter file grows", content, true, 4096, 4096},
        {"existing longer file is not cut", content, true, 4, static_cast<long long>(content.size())},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::wstring path = folder_.Path(L"space" + std::to_wstring(n++) + L".avi");
        if (c.exists) WriteFileBytes(path, c.existing);
        EXPECT_EQ(AllocateCaptureFile(path.c_str(), c.size), S_OK) << c.what;
        EXPECT_EQ(FileSize(path), c.expectedSize) << c.what;
        if (c.exists) {
            EXPECT_EQ(ReadWholeFile(path).substr(0, content.size()), content) << c.what;
        }
    }
}

TEST_F(CaptureFileSpace, FailsCleanlyWhereNoFileCanBe) {
    const std::wstring missing = folder_.Path(L"no such folder\\capture.avi");
    EXPECT_EQ(AllocateCaptureFile(missing.c_str(), 1 << 20), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(FileSize(missing), -1);

    // More space than any disk has: the failure comes back and the new file is gone again.
    const std::wstring huge = folder_.Path(L"huge.avi");
    const HRESULT hr = AllocateCaptureFile(huge.c_str(), 1ull << 62);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(FileSize(huge), -1);

    EXPECT_EQ(AllocateCaptureFile(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(AllocateCaptureFile(L"", 1), E_INVALIDARG);

    // A folder is not a file.
    const std::wstring folder = folder_.Path(L"sub");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_TRUE(FAILED(AllocateCaptureFile(folder.c_str(), 1)));
}

// The application's builder sets the space aside whether or not the platform's builder can.
TEST_F(CaptureFileSpace, ApplicationBuilderSetsTheSpaceAside) {
    Mpeg2CaptureBuilder builder;
    ASSERT_TRUE(builder.InnerBuilder);
    const std::wstring path = folder_.Path(L"capture.avi");
    EXPECT_EQ(builder.AllocCapFile(path.c_str(), 3u << 20), S_OK);
    EXPECT_EQ(FileSize(path), 3 << 20);
    const std::wstring missing = folder_.Path(L"no such folder\\capture.avi");
    EXPECT_TRUE(FAILED(builder.AllocCapFile(missing.c_str(), 1 << 20)));
}

}  // namespace
