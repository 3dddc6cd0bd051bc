// Reading a file with the platform's AVIFile (avifil32), as programs built on it read
// recordings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct AviFileContents {
    std::vector<std::string> Frames;  // stream 0, frame by frame
    std::string Sound;                // stream 1, every byte
    double VideoSeconds = 0;          // stream 0's length over its rate
};

// Opens the file and reads its first two streams: the frames one by one, the sound in one
// read (Wine's avifil32 hands back one chunk per read of fewer samples). Reads stop at
// maxFrames and maxSoundSamples: AVIFile indexes the first RIFF part alone but takes the
// lengths from the headers, which count every part, and a read past that part stops Wine's
// avifil32 on an assertion.
::testing::AssertionResult ReadWithAviFile(const std::wstring& path, AviFileContents* out, long maxFrames = 0x7FFFFFFF,
                                           long maxSoundSamples = 0x7FFFFFFF);
