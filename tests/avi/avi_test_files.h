// What the AVI layout tests share: a sink that keeps the file in memory, a strict reader of
// the test's own, and a short recording to feed the writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "avi/avi_writer.h"

namespace avitest {

constexpr avi::Status kDiskFull = static_cast<avi::Status>(0x80030070u);

// The file as it stands on disk. Writes past the end extend it (with zeros between).
class MemorySink : public avi::Sink {
public:
    avi::Status WriteAt(uint64_t at, const void* data, size_t size) override;
    avi::Status SetEnd(uint64_t size) override;
    std::string file;
    size_t writes = 0, failAt = 0, writesAfterFailure = 0;
    std::vector<std::string>* snapshots = nullptr;
};

struct ReadStream {
    std::string Type;
    uint32_t Scale = 0, Rate = 0, Length = 0;
    uint32_t BlockAlign = 0;
    std::vector<std::string> Chunks;  // the indexed chunks' bytes, in index order
};
struct ReadFile {
    uint32_t TotalFrames = 0, ExtendedFrames = 0;
    bool OldIndex = false;
    std::vector<ReadStream> Streams;
    std::vector<std::string> OldIndexChunks;  // idx1's chunks, in order
    size_t OldIndexFrames = 0;                // of them, video chunks
    uint64_t OldIndexSoundBytes = 0;
    std::vector<std::string> MoviIds;         // what a walk of every part's movi list meets
    uint64_t End = 0;                         // of the last RIFF part
    size_t IndexChunks = 0;                   // standard indexes the super indexes list
};

// Readers that walk the first movi list where there is no idx1 (the platform's AVIFile), and
// refuse the file at the first chunk that is not a stream chunk.
enum class Walkers { Read, Ignored };

// Reads a file as a strict player would: every size within the file, every index entry a
// chunk on disk with the stream's name and the size given, the headers' counts those of the
// indexes, and (unless ignored) a first movi list that readers without idx1 can walk.
::testing::AssertionResult ReadAvi(const std::string& f, ReadFile* out, Walkers walkers = Walkers::Read);

avi::StreamFormat Video(int64_t frameTime, uint32_t frameBytes);
avi::StreamFormat Sound(uint32_t bytesPerSec, uint16_t blockAlign);

struct Sample {
    size_t Stream;
    std::string Bytes;
    int64_t Start;
};
// Bytes that tell samples apart.
std::string Payload(size_t stream, int number, size_t size);
// 3 s of 8x8 frames at 10 a second (192 bytes) and 8 kHz 16-bit mono sound in 0.1 s pieces.
std::vector<Sample> ShortRecording();

struct Recording {
    avi::Status Begin = avi::kOk, Finish = avi::kOk;
    size_t Sent = 0;  // samples accepted before a failure
};
Recording Record(MemorySink& sink, const std::vector<Sample>& samples, uint64_t partLimit, bool oldIndex = true,
                 int master = -1, std::vector<avi::StreamFormat> formats = {Video(1000000, 192), Sound(16000, 2)});

// What a file holds must be the first samples sent to each stream, in order.
::testing::AssertionResult HoldsFirstSamples(const ReadFile& file, const std::vector<Sample>& samples);

struct Layout {
    const char* Name;
    uint64_t PartLimit;
    bool OldIndex;
};
extern const Layout kLayouts[3];

}  // namespace avitest
