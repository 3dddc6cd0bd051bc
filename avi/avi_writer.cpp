// The layout, and the order of the writes that keeps it playable:
//
//   RIFF 'AVI ' { LIST hdrl { avih, strl per stream (strh, strf, indx with room for all of its
//                 entries), odml }  LIST movi { chunks..., JUNK }  idx1  ix00  ix01 ... }
//   RIFF 'AVIX' { LIST movi { chunks..., JUNK }  ix00  ix01 ... } ...
//
// The header block (everything before the first movi's chunks) has a size fixed at Begin, so it
// can be written again whole, in one write, at any time. Behind each part's chunks the movi list
// ends in a JUNK chunk, the room where the next chunks go; behind the list stand the part's
// indexes: idx1 in the first part (readers of the old index take the first chunk named idx1
// after movi, and walk movi without one, stopping at anything but a stream chunk) and one ix##
// per stream of every chunk of the part. A chunk is written into the room as JUNK (the rest of
// the room), data, and last its own header, so movi stays a row of whole chunks. A refresh
// (every half second of media, or when the room runs out) writes new indexes past the old ones,
// with a JUNK before them that joins them to the room, and then the header block that claims
// them; only then is the room's JUNK made to reach them, so that the old indexes become part of
// the room, which the next chunks overwrite. Until a header write, the old headers stand and
// claim nothing that changed. When a part ends (and at Finish) its indexes go straight behind
// its chunks, in one write with a JUNK over the rest of the room, and the sizes shrink to them:
// a finished movi holds nothing but chunks. The file begins as an empty AVI with an empty idx1.
#include "avi/avi_writer.h"

#include <algorithm>
#include <utility>

namespace avi {
namespace {

constexpr size_t kPartHeaderBytes = 24;  // RIFF size 'AVIX' LIST size 'movi'
// Media between refreshes: a killed recording loses at most this much.
constexpr int64_t kRefreshTime = kSecond / 2;
// The room never reaches further than this past the chunks (beyond the chunk being written):
// the file's size is what a recording's own size is judged by, and a killed file carries the
// room. Large frames refresh when the room runs out instead.
constexpr uint64_t kRoomBytes = 4u << 20;

}  // namespace

Writer::Writer(uint64_t partLimit, uint32_t indexSlots)
    : partLimit_(partLimit), indexSlots_(std::max<uint32_t>(indexSlots, 4)) {}

Status Writer::Write(uint64_t at, const void* data, size_t size) {
    if (failure_ < 0) return failure_;
    const Status status = sink_->WriteAt(at, data, size);
    if (status < 0) failure_ = status;
    return status < 0 ? status : kOk;
}

Status Writer::Begin(Sink* sink, std::vector<StreamFormat> streams, bool oldIndex, int masterStream) {
    if (!sink || streams.size() > kMaxStreams) return kInvalidArgument;
    for (const StreamFormat& f : streams)
        if (!f.Video && (!f.BlockAlign || !f.BytesPerSec)) return kInvalidArgument;
    sink_ = sink;
    streams_.clear();
    for (size_t i = 0; i < streams.size(); ++i) {
        Stream s;
        s.Format = std::move(streams[i]);
        s.ChunkId = ChunkName(static_cast<unsigned>(i), s.Format.Video);
        s.IndexId = IndexName(static_cast<unsigned>(i));
        streams_.push_back(std::move(s));
    }
    first_.clear();
    oldIndex_ = oldIndex;
    master_ = masterStream;
    finished_ = false;
    failure_ = kOk;
    part_ = 0;
    partStart_ = 0;
    firstRiffSize_ = firstMoviSize_ = 0;
    sinceRefresh_ = gapHint_ = 0;
    Bytes block;
    BuildHeaderBlock(block, HeaderState{});
    moviList_ = block.Size() - 12;
    pos_ = gapEnd_ = block.Size();
    // One write: the headers of an empty file and its empty indexes.
    Bytes indexes;
    BuildSnapshot(indexes, pos_);
    end_ = pos_ + indexes.Size();
    block = Bytes{};
    HeaderState state;
    state.RiffSize = static_cast<uint32_t>(end_ - 8);
    state.MoviSize = 4;
    state.OldIndex = oldIndex_;
    BuildHeaderBlock(block, state);
    block.Raw(indexes.Data(), indexes.Size());
    return Write(0, block.Data(), block.Size());
}

int64_t Writer::FrameTimeOf(const Stream& s) const {
    if (s.Format.FrameTime > 0) return s.Format.FrameTime;
    if (s.Timed >= 2 && s.LastStart > s.FirstStart) {
        // Time stamps bunched closer than 100 ns a frame say nothing of the rate.
        const int64_t average = (s.LastStart - s.FirstStart) / static_cast<int64_t>(s.Timed - 1);
        if (average > 0) return average;
    }
    return kDefaultFrameTime;
}

// The video's rate: its own, or the master sound's clock: the frames indexed over the time the
// sound indexed lasts.
void Writer::UpdateRates() {
    const Stream* master = nullptr;
    if (master_ >= 0 && static_cast<size_t>(master_) < streams_.size() && !streams_[master_].Format.Video &&
        streams_[master_].Counts.Bytes > 0 && streams_[master_].Format.BytesPerSec > 0)
        master = &streams_[master_];
    for (Stream& s : streams_) {
        if (!s.Format.Video) continue;
        StreamCounts& c = s.Counts;
        if (master && c.Chunks > 0) {
            uint64_t rate = c.Chunks * master->Format.BytesPerSec, scale = master->Counts.Bytes;
            const uint64_t g = Gcd(rate, scale);
            rate /= g;
            scale /= g;
            while (rate > 0xFFFFFFFFu || scale > 0xFFFFFFFFu) {
                rate >>= 1;
                scale >>= 1;
            }
            if (rate && scale) {
                c.Rate = static_cast<uint32_t>(rate);
                c.Scale = static_cast<uint32_t>(scale);
                c.FrameTime = std::max<int64_t>(1, static_cast<int64_t>(scale * kSecond / rate));
                continue;
            }
        }
        c.FrameTime = FrameTimeOf(s);
        RateOf(c.FrameTime, &c.Rate, &c.Scale);
    }
}

// The header block for the streams as they stand, their rates brought up to date first.
void Writer::BuildHeaderBlock(Bytes& block, const HeaderState& state) {
    UpdateRates();
    std::vector<StreamFormat> formats;
    std::vector<StreamCounts> counts;
    for (const Stream& s : streams_) {
        formats.push_back(s.Format);
        counts.push_back(s.Counts);
    }
    BuildHeaders(block, formats, counts, state, indexSlots_);
}

Status Writer::WriteHeaders() {
    HeaderState state;
    state.OldIndex = oldIndex_;
    if (part_ == 0) {
        state.RiffSize = static_cast<uint32_t>(end_ - 8);
        state.MoviSize = static_cast<uint32_t>(gapEnd_ - moviList_ - 8);
    } else {
        state.RiffSize = firstRiffSize_;
        state.MoviSize = firstMoviSize_;
    }
    Bytes block;
    BuildHeaderBlock(block, state);
    return Write(0, block.Data(), block.Size());
}

// The sizes of the AVIX part being written.
Status Writer::WritePartSizes() {
    Bytes sizes;
    sizes.U32(static_cast<uint32_t>(end_ - partStart_ - 8));
    sizes.U32(Fcc("AVIX"));
    sizes.U32(Fcc("LIST"));
    sizes.U32(static_cast<uint32_t>(gapEnd_ - moviList_ - 8));
    return Write(partStart_ + 4, sizes.Data(), sizes.Size());
}

// A JUNK chunk from at to end.
Status Writer::WriteJunk(uint64_t at, uint64_t end) {
    Bytes b;
    b.U32(Fcc("JUNK"));
    b.U32(static_cast<uint32_t>(end - at - 8));
    return Write(at, b.Data(), b.Size());
}

// The part's indexes, with one more chunk of the stream given (or none): idx1 in the first
// part and an ix## per stream with chunks.
uint64_t Writer::SnapshotSize(size_t stream) const {
    uint64_t bytes = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        const size_t count = streams_[i].Part.size() + (i == stream ? 1 : 0);
        if (count) bytes += StandardIndexSize(count);
    }
    if (part_ == 0 && oldIndex_) bytes += 8 + 16 * (first_.size() + (stream < streams_.size() ? 1 : 0));
    return bytes;
}

// The part's indexes as they stand, to be written at the offset given; each stream's counts
// and super index then name them.
void Writer::BuildSnapshot(Bytes& b, uint64_t at) {
    if (part_ == 0 && oldIndex_) {
        std::vector<OldIndexEntry> entries;
        entries.reserve(first_.size());
        for (const FirstChunk& c : first_)
            entries.push_back(OldIndexEntry{streams_[c.Stream].ChunkId, c.Key,
                                            static_cast<uint32_t>(c.Offset - (moviList_ + 8)), c.Size});
        BuildOldIndex(b, entries);
    }
    for (Stream& s : streams_) {
        if (s.Part.empty()) continue;
        const size_t before = b.Size();
        BuildStandardIndex(b, s.IndexId, s.ChunkId, partStart_, s.Part.data(), s.Part.size());
        const uint64_t duration = s.Format.Video ? s.Part.size() : s.PartBytes / s.Format.BlockAlign;
        if (s.PartListed) s.Counts.Entries.pop_back();
        s.Counts.Entries.push_back(
            IndexEntry{at + before, static_cast<uint32_t>(b.Size() - before), static_cast<uint32_t>(duration)});
        s.PartListed = true;
        for (size_t i = s.Part.size() - s.Pending; i < s.Part.size(); ++i)
            s.Counts.Largest = std::max(s.Counts.Largest, s.Part[i].Size);
        s.Counts.Chunks += s.Pending;
        s.Counts.Bytes += s.PendingBytes;
        if (part_ == 0) s.Counts.FirstPartChunks = s.Counts.Chunks;
        s.Pending = 0;
        s.PendingBytes = 0;
    }
}

// Room for the chunks until the next refresh: what went between the last ones, or what the
// formats say half a second holds, at most kRoomBytes, and the indexes growing meanwhile.
uint64_t Writer::GapFor(uint64_t room) const {
    uint64_t media = 0, chunks = 0;
    for (const Stream& s : streams_) {
        if (s.Format.Video) {
            const int64_t frameTime = s.Format.FrameTime > 0 ? s.Format.FrameTime : kDefaultFrameTime;
            const uint64_t frames = static_cast<uint64_t>(kRefreshTime / frameTime) + 1;
            media += frames * (8 + std::max<uint64_t>(s.Format.FrameBytes, s.Counts.Largest));
            chunks += frames;
        } else {
            media += static_cast<uint64_t>(s.Format.BytesPerSec) * kRefreshTime / kSecond + 8;
            chunks += 1;
        }
    }
    media = std::min(std::max(media, gapHint_), kRoomBytes);
    return room + media + media / 4 + 16 * (chunks + 16) + SnapshotSize(streams_.size()) + 8;
}

Status Writer::Add(size_t index, const uint8_t* data, uint32_t size, bool key, const int64_t* start) {
    if (failure_ < 0) return failure_;
    if (finished_ || index >= streams_.size()) return kWrongState;
    if (size && !data) return kInvalidArgument;
    Stream& s = streams_[index];
    // Sound in whole blocks; an uncompressed frame no larger than a frame.
    if (!s.Format.Video && s.Format.BlockAlign > 1) size -= size % s.Format.BlockAlign;
    if (s.Format.Video && s.Format.FrameBytes) size = std::min(size, s.Format.FrameBytes);
    const uint64_t chunk = 8ull + size + (size & 1);
    if (size == 0 || chunk + kPartHeaderBytes + 4096 > partLimit_) return kSkipped;

    bool partHasChunks = false;
    for (const Stream& other : streams_) partHasChunks = partHasChunks || !other.Part.empty();
    // After the chunk the room must still hold the part's final indexes and a JUNK header.
    if (partHasChunks && pos_ + chunk + SnapshotSize(index) + 8 - partStart_ > partLimit_) {
        // Every closed part keeps one entry in each super index.
        if (part_ + 2 >= std::min<uint32_t>(kMaxParts, indexSlots_)) return kFileTooLarge;
        Status status = Refresh(true, 0);
        if (status >= 0) status = OpenPart();
        if (status < 0) return status;
    }
    if (pos_ + chunk + SnapshotSize(index) + 8 > gapEnd_) {
        const Status status = Refresh(false, chunk + SnapshotSize(index) + 8);
        if (status < 0) return status;
    }

    Bytes head;
    head.U32(s.ChunkId);
    head.U32(size);
    Status status = WriteJunk(pos_ + chunk, gapEnd_);
    if (status >= 0) status = Write(pos_ + 8, data, size);
    if (status >= 0 && (size & 1)) status = Write(pos_ + 8 + size, "", 1);
    if (status >= 0) status = Write(pos_, head.Data(), head.Size());
    if (status < 0) return status;

    key = key || s.Format.AllKeys;
    s.Part.push_back(ChunkEntry{pos_, size, key});
    ++s.Pending;
    s.PendingBytes += size;
    s.PartBytes += size;
    if (part_ == 0 && oldIndex_) first_.push_back(FirstChunk{static_cast<uint32_t>(index), pos_, size, key});
    if (start) {
        if (s.Timed++ == 0) s.FirstStart = *start;
        s.LastStart = *start;
    }
    s.PendingTime += s.Format.Video ? (s.Format.FrameTime > 0 ? s.Format.FrameTime : kDefaultFrameTime)
                                    : static_cast<int64_t>(size * kSecond / s.Format.BytesPerSec);
    pos_ += chunk;
    sinceRefresh_ += chunk;

    for (const Stream& other : streams_)
        if (other.PendingTime >= kRefreshTime) return Refresh(false, 0);
    return kOk;
}

// Indexes every chunk of the part and writes the headers that claim the new indexes.
// closing: the part ends: its indexes go straight behind its chunks. Otherwise they go past
// the old ones, leaving room for at least `room` bytes of chunks in front of them.
Status Writer::Refresh(bool closing, uint64_t room) {
    for (Stream& s : streams_) s.PendingTime = 0;
    gapHint_ = std::max(gapHint_, sinceRefresh_);
    sinceRefresh_ = 0;
    Status status = kOk;
    if (closing) {
        const uint64_t at = pos_;
        Bytes b;
        BuildSnapshot(b, at);
        // The rest of the room stays JUNK, so the movi list on disk reads whole meanwhile.
        const uint64_t next = at + b.Size();
        if (next + 8 <= gapEnd_) {
            b.U32(Fcc("JUNK"));
            b.U32(static_cast<uint32_t>(gapEnd_ - next - 8));
        }
        status = Write(at, b.Data(), b.Size());
        if (status < 0) return status;
        gapEnd_ = at;
        end_ = next;
        // The headers name the new indexes before the part's sizes shrink to them.
        if (part_ == 0) {
            firstMoviSize_ = static_cast<uint32_t>(gapEnd_ - moviList_ - 8);
            firstRiffSize_ = static_cast<uint32_t>(end_ - 8);
            status = WriteHeaders();
        } else {
            status = WriteHeaders();
            if (status >= 0) status = WritePartSizes();
        }
        return status < 0 ? status : kOk;
    }

    // Past the old indexes, and within the part where that leaves the room asked for.
    const uint64_t oldEnd = end_;
    const uint64_t least = std::max(oldEnd + 8, pos_ + room);
    uint64_t at = std::max(least, pos_ + GapFor(room));
    const uint64_t limit = partStart_ + partLimit_;
    const uint64_t indexBytes = SnapshotSize(streams_.size());
    if (at + indexBytes > limit) at = std::max(least, limit > indexBytes ? limit - indexBytes : 0);
    Bytes b;
    BuildSnapshot(b, at);
    status = WriteJunk(oldEnd, at);
    if (status >= 0) status = Write(at, b.Data(), b.Size());
    if (status < 0) return status;
    gapEnd_ = at;
    end_ = at + b.Size();
    // The part grows before the headers name what it holds; the room's JUNK reaches the new
    // indexes last.
    if (part_ > 0) status = WritePartSizes();
    if (status >= 0) status = WriteHeaders();
    if (status >= 0) status = WriteJunk(pos_, gapEnd_);
    return status < 0 ? status : kOk;
}

// A new RIFF 'AVIX' part, empty and unlisted until its first refresh.
Status Writer::OpenPart() {
    const uint64_t at = end_;
    Bytes b;
    BuildPartStart(b, 4 + 12, 4);
    const Status status = Write(at, b.Data(), b.Size());
    if (status < 0) return status;
    ++part_;
    partStart_ = at;
    moviList_ = at + 12;
    pos_ = gapEnd_ = end_ = at + b.Size();
    for (Stream& s : streams_) {
        s.Part.clear();
        s.PartListed = false;
        s.PartBytes = 0;
    }
    return kOk;
}

Status Writer::Finish() {
    if (finished_) return failure_ < 0 ? failure_ : kSkipped;
    finished_ = true;
    if (failure_ < 0) return failure_;
    const Status status = Refresh(true, 0);
    if (status < 0) return status;
    // What lies past the last part (an earlier room and indexes) is claimed by nothing; a sink
    // that cannot shorten the file leaves a whole file all the same.
    sink_->SetEnd(end_);
    return kOk;
}

}  // namespace avi
