// Writes an OpenDML AVI file that stays playable while it grows: whatever write is the last to
// reach the disk (a killed program, a full disk), the headers on disk describe only data that is
// on disk. Plain C++: the bytes go to a Sink, which the platform's side provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "avi/avi_layout.h"

namespace avi {

// 0 is success, a positive value a success with a remark, a negative one a failure. Failures of
// the sink are passed on unchanged; the writer's own carry the platform's usual values.
using Status = int32_t;
constexpr Status kOk = 0;
constexpr Status kSkipped = 1;                                      // a sample not written
constexpr Status kInvalidArgument = static_cast<Status>(0x80070057u);
constexpr Status kWrongState = static_cast<Status>(0x8000FFFFu);
constexpr Status kFileTooLarge = static_cast<Status>(0x800700DFu);

class Sink {
public:
    virtual ~Sink() = default;
    // Writes all of the bytes at the offset given, or fails.
    virtual Status WriteAt(uint64_t at, const void* data, size_t size) = 0;
    // Ends the file at the size given: what lies past it was written but is no longer claimed.
    virtual Status SetEnd(uint64_t size) = 0;
};

constexpr uint64_t kPartLimit = 1ull << 30;  // each RIFF part under 1 GB, as plain AVI readers expect
constexpr uint32_t kIndexSlots = 512;        // super index entries set aside per stream
constexpr unsigned kMaxParts = 256;

class Writer {
public:
    explicit Writer(uint64_t partLimit = kPartLimit, uint32_t indexSlots = kIndexSlots);

    // Writes the headers of an empty file. masterStream: the stream whose clock the video's
    // rate follows (a sound stream), or -1 for none.
    Status Begin(Sink* sink, std::vector<StreamFormat> streams, bool oldIndex, int masterStream);
    // Appends one sample of a stream; start is its time stamp where it has one.
    Status Add(size_t stream, const uint8_t* data, uint32_t size, bool key, const int64_t* start);
    // Indexes what is left and writes the final headers. Nothing is written after a failure.
    Status Finish();

    Status Failure() const { return failure_; }

private:
    struct Stream {
        StreamFormat Format;
        uint32_t ChunkId = 0, IndexId = 0;
        StreamCounts Counts;              // what the headers on disk may claim
        std::vector<ChunkEntry> Part;     // chunks of the RIFF part being written
        size_t Pending = 0;               // of Part, the chunks not indexed yet
        bool PartListed = false;          // Counts.Entries ends with this part's index
        uint64_t PartBytes = 0;
        uint64_t PendingBytes = 0;
        int64_t PendingTime = 0;          // media time not indexed yet
        uint64_t Timed = 0;
        int64_t FirstStart = 0, LastStart = 0;
    };
    struct FirstChunk {
        uint32_t Stream;
        uint64_t Offset;
        uint32_t Size;
        bool Key;
    };

    Status Write(uint64_t at, const void* data, size_t size);
    Status WriteJunk(uint64_t at, uint64_t end);
    Status Refresh(bool closing, uint64_t room);
    Status OpenPart();
    uint64_t SnapshotSize(size_t more) const;
    void BuildSnapshot(Bytes& b, uint64_t at);
    uint64_t GapFor(uint64_t room) const;
    Status WritePartSizes();
    void UpdateRates();
    void BuildHeaderBlock(Bytes& block, const HeaderState& state);
    Status WriteHeaders();
    int64_t FrameTimeOf(const Stream& s) const;

    const uint64_t partLimit_;
    const uint32_t indexSlots_;
    Sink* sink_ = nullptr;
    std::vector<Stream> streams_;
    std::vector<FirstChunk> first_;  // the first part's chunks in file order, for idx1
    bool oldIndex_ = true;
    int master_ = -1;
    bool finished_ = true;
    Status failure_ = kOk;
    unsigned part_ = 0;
    uint64_t pos_ = 0;         // end of the chunks of the part being written
    uint64_t gapEnd_ = 0;      // end of its movi list: a JUNK chunk from pos_ on, then its indexes
    uint64_t end_ = 0;         // end of the part as its RIFF header claims
    uint64_t partStart_ = 0, moviList_ = 0;
    uint64_t sinceRefresh_ = 0, gapHint_ = 0;  // bytes of chunks between refreshes
    uint32_t firstRiffSize_ = 0, firstMoviSize_ = 0;
};

}  // namespace avi
