// The pieces of an OpenDML AVI file as bytes: the header block (RIFF 'AVI ', hdrl with the main
// and stream headers and each stream's super index, the start of the movi list), standard
// index chunks (ix##), the old index (idx1) and the start of a RIFF 'AVIX' part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "avi/riff_bytes.h"

namespace avi {

constexpr int64_t kSecond = 10000000;  // time in 100 ns units
constexpr int64_t kDefaultFrameTime = 333333;

// What a stream's media type says.
struct StreamFormat {
    bool Video = false;
    bool AllKeys = false;          // uncompressed video and PCM: every chunk a key frame
    uint32_t Handler = 0;          // fourcc of compressed video
    std::vector<uint8_t> Format;   // the strf payload
    int32_t Width = 0, Height = 0;
    int64_t FrameTime = 0;         // 0: the type names none
    uint32_t FrameBytes = 0;       // uncompressed video: the bytes of one frame; 0: any size
    uint16_t BlockAlign = 0;       // sound
    uint32_t BytesPerSec = 0;
};

// One chunk of the movi list.
struct ChunkEntry {
    uint64_t Offset;  // of the chunk's header
    uint32_t Size;
    bool Key;
};

// One entry of a super index: a standard index chunk on disk.
struct IndexEntry {
    uint64_t Offset;
    uint32_t Size;
    uint32_t Duration;
};

// What the headers say of a stream, as far as the file is indexed.
struct StreamCounts {
    uint64_t Chunks = 0;       // indexed
    uint64_t Bytes = 0;
    uint64_t FirstPartChunks = 0;
    uint32_t Largest = 0;
    int64_t FrameTime = 0;     // video: what is written as its rate (never 0)
    uint32_t Rate = 0, Scale = 0;
    std::vector<IndexEntry> Entries;
};

// "00dc" / "01wb" and "ix00": the stream's number in two digits.
uint32_t ChunkName(unsigned number, bool video);
uint32_t IndexName(unsigned number);
constexpr size_t kMaxStreams = 99;

// ix## holding the chunks given, based at the part's start.
void BuildStandardIndex(Bytes& b, uint32_t indexId, uint32_t chunkId, uint64_t base, const ChunkEntry* chunks,
                        size_t count);
size_t StandardIndexSize(size_t count);

// The start of a RIFF 'AVIX' part: its RIFF and movi list headers with the sizes given.
void BuildPartStart(Bytes& b, uint32_t riffSize, uint32_t moviSize);

// idx1 entry: stream's chunk id, key, offset from the movi list's name, size.
struct OldIndexEntry {
    uint32_t ChunkId;
    bool Key;
    uint32_t Offset;
    uint32_t Size;
};
void BuildOldIndex(Bytes& b, const std::vector<OldIndexEntry>& entries);

uint64_t Gcd(uint64_t a, uint64_t b);

// dwRate / dwScale for a frame duration: whole frames per second where it is one.
void RateOf(int64_t frameTime, uint32_t* rate, uint32_t* scale);

// The header block, from the RIFF header to the movi list's name; its size depends only on the
// formats and the slots set aside for each super index.
struct HeaderState {
    uint32_t RiffSize = 0, MoviSize = 0;
    bool OldIndex = false;  // idx1 is on disk
};
void BuildHeaders(Bytes& b, const std::vector<StreamFormat>& formats, const std::vector<StreamCounts>& counts,
                  const HeaderState& state, uint32_t indexSlots);

}  // namespace avi
