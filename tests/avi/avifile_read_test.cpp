// The platform's AVIFile reader (avifil32) on the file as it stands after every write of a
// recording: what a program killed at that moment leaves. It must open, and every frame and
// every byte of sound it offers must be the ones recorded, in order.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avi/avi_test_files.h"
#include "tests/support/avifile_reader.h"

namespace {

using namespace avitest;

std::wstring TempFile() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"avifile_read_" + std::to_wstring(GetCurrentProcessId()) + L".avi";
}

bool Save(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
    return ok && done == bytes.size();
}

TEST(AviFileReader, OpensTheFileAfterEveryWriteOfARecording) {
    const std::wstring path = TempFile();
    const std::vector<Sample> samples = ShortRecording();
    std::vector<std::string> sentFrames;
    std::string sentSound;
    for (const Sample& s : samples) {
        if (s.Stream == 0) sentFrames.push_back(s.Bytes);
        else sentSound += s.Bytes;
    }
    for (const Layout& layout : kLayouts) {
        if (!layout.OldIndex) continue;  // without idx1 it walks movi, which a refresh's room interrupts
        SCOPED_TRACE(layout.Name);
        std::vector<std::string> states;
        MemorySink sink;
        sink.snapshots = &states;
        ASSERT_EQ(Record(sink, samples, layout.PartLimit, layout.OldIndex).Finish, avi::kOk);
        states.push_back(sink.file);  // shortened at the end
        size_t last = 0;
        for (size_t i = 0; i < states.size(); ++i) {
            SCOPED_TRACE("after write " + std::to_string(i + 1) + " of " + std::to_string(states.size()));
            ASSERT_TRUE(Save(path, states[i]));
            avitest::ReadFile contents;
            EXPECT_TRUE(ReadAvi(states[i], &contents));  // what idx1 holds, or nothing
            AviFileContents read;
            ASSERT_TRUE(ReadWithAviFile(path, &read, static_cast<long>(contents.OldIndexFrames),
                                        static_cast<long>(contents.OldIndexSoundBytes / 2)));
            const std::vector<std::string>& frames = read.Frames;
            const std::string& sound = read.Sound;
            ASSERT_LE(frames.size(), sentFrames.size());
            for (size_t k = 0; k < frames.size(); ++k) ASSERT_EQ(frames[k], sentFrames[k]) << "frame " << k;
            ASSERT_EQ(sound, sentSound.substr(0, sound.size()));
            EXPECT_GE(frames.size(), last);
            last = frames.size();
        }
        // AVIFile reads the first RIFF part: all of a recording of one part.
        if (layout.PartLimit == avi::kPartLimit) EXPECT_EQ(last, sentFrames.size());
        else EXPECT_GT(last, 0u);
    }
    DeleteFileW(path.c_str());
}

}  // namespace
