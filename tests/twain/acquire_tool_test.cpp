// twain-acquire run as a person runs it: the source's dialog appears, Transfer is
// pressed, and the pictures land as BMP files.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bmp_reader.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"
#include "tests/twain/twain_fixture.h"

namespace {

class VectorAllocator : public imaging::DibAllocator {
public:
    uint8_t* Allocate(size_t bytes) override {
        block.assign(bytes, 0);
        return block.data();
    }
    std::vector<uint8_t> block;
};

// The header and rows of a BMP file, as read by an independent reader.
std::vector<uint8_t> PackedDibOf(const std::string& path) {
    imaging::FileInput input(path);
    VectorAllocator allocator;
    if (!input.IsOpen() || imaging::ReadPackedDib(input, allocator, nullptr) != imaging::DibReadResult::Ok) return {};
    return allocator.block;
}

struct ToolCase {
    const char* Mech;
};

class TwainAcquireTool : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override { ClearPictureFolder(); }
    void TearDown() override { ClearPictureFolder(); }
};

TEST_P(TwainAcquireTool, TransfersEveryPendingPictureIntoBmpFiles) {
    const std::string first = StagePicture(MakeTestPicture(640, 480, 1), 0);
    const std::string second = StagePicture(MakeTestPicture(641, 20, 2), 1);
    const std::string out = ArtifactPath(std::string("twain-acquire-") + GetParam().Mech);
    CreateDirectoryA(out.c_str(), nullptr);
    for (const char* name : {"\\picture-001.bmp", "\\picture-002.bmp"}) DeleteFileA((out + name).c_str());

    ProgramRunner tool;
    ASSERT_TRUE(tool.Start("twain-acquire.exe", std::string("--mech ") + GetParam().Mech + " --timeout 60 --out \"" +
                                                    out + "\""));
    HWND dialog = tool.WaitForWindow(RegistryValue("DSName"), 20000);
    ASSERT_NE(dialog, nullptr) << "the source's dialog did not appear";
    PostMessageA(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
    DWORD exitCode = 99;
    ASSERT_TRUE(tool.WaitForExit(30000, &exitCode));
    EXPECT_EQ(exitCode, 0u);

    const std::string staged[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string written = out + (i == 0 ? "\\picture-001.bmp" : "\\picture-002.bmp");
        if (strcmp(GetParam().Mech, "file") == 0) {
            EXPECT_TRUE(ReadFileBytes(written) == ReadFileBytes(staged[i])) << "copied unchanged";
        } else {
            const auto got = PackedDibOf(written);
            ASSERT_FALSE(got.empty()) << written << " is no BMP";
            const auto expected = PackedDibOf(staged[i]);
            ASSERT_EQ(got.size(), expected.size());
            // Pixels equal; the pad bytes of memory-transferred rows are the writer's own.
            EXPECT_EQ(0, memcmp(got.data() + 40, expected.data() + 40, got.size() - 40));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, TwainAcquireTool, ::testing::Values(ToolCase{"native"}, ToolCase{"memory"},
                                                                    ToolCase{"file"}),
                         [](const auto& info) { return std::string(info.param.Mech); });

}  // namespace
