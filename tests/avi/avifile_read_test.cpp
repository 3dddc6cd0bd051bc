// The platform's AVIFile reader (avifil32) on the file as it stands after every write of a
// recording: what a program killed at that moment leaves. It must open, and every frame and
// every byte of sound it offers must be the ones recorded, in order.
#include <windows.h>
#include <vfw.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/avi/avi_test_files.h"

namespace {

using namespace avitest;

struct AviFileLibrary {
    AviFileLibrary() { AVIFileInit(); }
    ~AviFileLibrary() { AVIFileExit(); }
};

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

// Opens the file with AVIFile and reads each stream: the chunks of the video, the bytes of the
// sound. AVIFile indexes the first RIFF part alone (its idx1) but takes the streams' lengths
// from the headers, which count every part, and reading past that part stops Wine's avifil32 on
// an assertion: what it reads is limited to what idx1 holds.
::testing::AssertionResult ReadWithAviFile(const std::wstring& path, const avitest::ReadFile& contents,
                                           std::vector<std::string>* frames, std::string* sound) {
    PAVIFILE file = nullptr;
    const HRESULT hr = AVIFileOpenW(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "AVIFileOpen answers 0x" << std::hex << static_cast<unsigned long>(hr);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (LONG s = 0; s < 2 && result; ++s) {
        PAVISTREAM stream = nullptr;
        if (FAILED(AVIFileGetStream(file, &stream, 0, s))) {
            result = ::testing::AssertionFailure() << "no stream " << s;
            break;
        }
        const LONG first = AVIStreamStart(stream);
        const LONG length = std::min<LONG>(AVIStreamLength(stream), s == 0 ? static_cast<LONG>(contents.OldIndexFrames)
                                                                            : static_cast<LONG>(contents.OldIndexSoundBytes / 2));
        // The video frame by frame, the sound in one read of all its samples (the recordings
        // here are far smaller than the buffer).
        std::vector<char> buffer(1 << 22);
        for (LONG at = first; at < first + length;) {
            LONG bytes = 0, samples = 0;
            const HRESULT read = AVIStreamRead(stream, at, s == 0 ? 1 : length, buffer.data(),
                                               static_cast<LONG>(buffer.size()), &bytes, &samples);
            if (FAILED(read) || samples <= 0) {
                result = ::testing::AssertionFailure() << "stream " << s << " sample " << at << " of " << length
                                                       << " unread: 0x" << std::hex << static_cast<unsigned long>(read);
                break;
            }
            if (s == 0) frames->emplace_back(buffer.data(), bytes);
            else sound->append(buffer.data(), bytes);
            at += samples;
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return result;
}

TEST(AviFileReader, OpensTheFileAfterEveryWriteOfARecording) {
    AviFileLibrary library;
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
            std::vector<std::string> frames;
            std::string sound;
            ASSERT_TRUE(ReadWithAviFile(path, contents, &frames, &sound));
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
