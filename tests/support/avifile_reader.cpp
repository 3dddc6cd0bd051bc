/*
 * Copies the first two streams of a file out of AVIFile, stream 0 as separate frames and stream 1
 * as one run of bytes. The first failure is kept in the assertion result, which also ends both
 * loops, so the releases at the end serve success and failure alike.
 */
#include "tests/support/avifile_reader.h"

#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string Hex(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

::testing::AssertionResult ReadWithAviFile(const std::wstring& path, AviFileContents* out, long maxFrames,
                                           long maxSoundSamples) {
    *out = AviFileContents{};
    AVIFileInit();
    PAVIFILE file = nullptr;
    const HRESULT hr = AVIFileOpenW(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (FAILED(hr)) result = ::testing::AssertionFailure() << "AVIFileOpen answers " << Hex(hr);
    for (LONG s = 0; SUCCEEDED(hr) && s < 2 && result; ++s) {
        PAVISTREAM stream = nullptr;
        if (FAILED(AVIFileGetStream(file, &stream, 0, s))) {
            result = ::testing::AssertionFailure() << "no stream " << s;
            break;
        }
        AVISTREAMINFOW info{};
        AVIStreamInfoW(stream, &info, sizeof info);
        const LONG first = AVIStreamStart(stream);
        const LONG length = std::min<LONG>(AVIStreamLength(stream), s == 0 ? maxFrames : maxSoundSamples);
        // Uses the length after the cap: 150 frames with scale 1 and rate 30 give 5 seconds.
        if (s == 0 && info.dwRate) out->VideoSeconds = static_cast<double>(length) * info.dwScale / info.dwRate;
        // Frames get the suggested size but at least 64 KB. Sound is read in one go and needs room
        // for all its samples; the extra byte keeps the buffer from being empty.
        std::vector<char> buffer(s == 0 ? std::max<size_t>(info.dwSuggestedBufferSize, 1 << 16)
                                        : static_cast<size_t>(length) * std::max<DWORD>(info.dwSampleSize, 1) + 1);
        for (LONG at = first; at < first + length && result;) {
            LONG bytes = 0, samples = 0;
            const HRESULT read = AVIStreamRead(stream, at, s == 0 ? 1 : length, buffer.data(),
                                               static_cast<LONG>(buffer.size()), &bytes, &samples);
            // A read that succeeds without samples counts as a failure too, since the position
            // would never move on.
            if (FAILED(read) || samples <= 0) {
                result = ::testing::AssertionFailure() << "stream " << s << " sample " << at << " of " << length
                                                       << " unread: " << Hex(read);
                break;
            }
            if (s == 0) out->Frames.emplace_back(buffer.data(), static_cast<size_t>(bytes));
            else out->Sound.append(buffer.data(), static_cast<size_t>(bytes));
            at += samples;
        }
        AVIStreamRelease(stream);
    }
    // The file is null when the open failed, but AVIFileExit still has to balance AVIFileInit.
    if (file) AVIFileRelease(file);
    AVIFileExit();
    return result;
}
