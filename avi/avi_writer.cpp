// The layout, and the order of the writes that keeps it playable:
//
//   RIFF 'AVI ' { LIST hdrl { avih, strl per stream (strh, strf, indx with room for all of its
//                 entries), odml }  LIST movi { chunks..., ix##..., chunks..., ix##... }  idx1 }
//   RIFF 'AVIX' { LIST movi { chunks..., ix##... } } ...
//
// The header block (everything before the first movi's chunks) has a size fixed at Begin, so it
// can be written again whole, in one write, at any time. Chunks are appended past what the
// headers cover. Every half second of media (and when a part ends) a refresh appends an
// ix## standard index per stream for the chunks since the last one, then sets the sizes of the
// current AVIX part, then writes the header block: RIFF and movi sizes up to the end of the new
// indexes, each super index listing them, frame counts and rates for what they list. Until that
// last write the old headers stand, and they claim nothing past the old end; chunks past it are
// bytes after the RIFF, which readers leave alone. A part's small indexes are merged into one
// when the part ends (or its stream's super index runs out of room); the merged index is written
// before the headers that list it. idx1 follows the first movi list when the first part ends.
#include "avi/avi_writer.h"

#include <algorithm>
#include <utility>

namespace avi {
namespace {

constexpr size_t kPartHeaderBytes = 24;  // RIFF size 'AVIX' LIST size 'movi'
// Media between refreshes: a killed recording loses at most this much.
constexpr int64_t kRefreshTime = kSecond / 2;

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
    oldIndexOnDisk_ = false;
    master_ = masterStream;
    finished_ = false;
    failure_ = kOk;
    part_ = 0;
    partStart_ = 0;
    firstRiffSize_ = firstMoviSize_ = 0;
    pos_ = 0;
    Bytes block;
    BuildHeaderBlock(block, HeaderState{});
    moviList_ = block.Size() - 12;
    indexed_ = pos_ = block.Size();
    return WriteHeaders();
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
    state.OldIndex = oldIndexOnDisk_;
    if (part_ == 0 && !oldIndexOnDisk_) {
        state.RiffSize = static_cast<uint32_t>(indexed_ - 8);
        state.MoviSize = static_cast<uint32_t>(indexed_ - moviList_ - 8);
    } else {
        state.RiffSize = firstRiffSize_;
        state.MoviSize = firstMoviSize_;
    }
    Bytes block;
    BuildHeaderBlock(block, state);
    return Write(0, block.Data(), block.Size());
}

// The index bytes this part may still need, with one more chunk of the stream given: the
// indexes of a refresh, a merged index of the whole part, and idx1 in the first part.
uint64_t Writer::PendingIndexBytes(size_t stream) const {
    uint64_t bytes = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        const size_t more = i == stream ? 1 : 0;
        bytes += StandardIndexSize(streams_[i].Pending + more) + StandardIndexSize(streams_[i].Part.size() + more);
    }
    if (part_ == 0 && oldIndex_) bytes += 8 + 16 * (first_.size() + 1);
    return bytes;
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
    if (partHasChunks && pos_ + chunk + PendingIndexBytes(index) - partStart_ > partLimit_) {
        // Every closed part keeps one entry in each super index.
        if (part_ + 2 >= std::min<uint32_t>(kMaxParts, indexSlots_)) return kFileTooLarge;
        Status status = Refresh(true);
        if (status >= 0) status = OpenPart();
        if (status < 0) return status;
    }

    Bytes head;
    head.U32(s.ChunkId);
    head.U32(size);
    Status status = Write(pos_, head.Data(), head.Size());
    if (status >= 0) status = Write(pos_ + 8, data, size);
    if (status >= 0 && (size & 1)) status = Write(pos_ + 8 + size, "", 1);
    if (status < 0) return status;

    key = key || s.Format.AllKeys;
    s.Part.push_back(ChunkEntry{pos_, size, key});
    ++s.Pending;
    s.PendingBytes += size;
    if (part_ == 0 && oldIndex_) first_.push_back(FirstChunk{static_cast<uint32_t>(index), pos_, size, key});
    if (start) {
        if (s.Timed++ == 0) s.FirstStart = *start;
        s.LastStart = *start;
    }
    s.PendingTime += s.Format.Video ? (s.Format.FrameTime > 0 ? s.Format.FrameTime : kDefaultFrameTime)
                                    : static_cast<int64_t>(size * kSecond / s.Format.BytesPerSec);
    pos_ += chunk;

    for (const Stream& other : streams_)
        if (other.PendingTime >= kRefreshTime) return Refresh(false);
    return kOk;
}

// Indexes the chunks since the last refresh, then writes the sizes and the headers that list
// them. closing: the part ends, its indexes are merged and the first part gets its idx1.
Status Writer::Refresh(bool closing) {
    for (Stream& s : streams_) {
        const bool merge = s.PartEntries + (s.Pending ? 1 : 0) > 1 &&
                           (closing || s.Counts.Entries.size() + 1 > indexSlots_);
        if (!s.Pending && !merge) continue;
        const size_t first = merge ? 0 : s.Part.size() - s.Pending;
        const size_t count = s.Part.size() - first;
        Bytes ix;
        BuildStandardIndex(ix, s.IndexId, s.ChunkId, partStart_, s.Part.data() + first, count);
        const Status status = Write(pos_, ix.Data(), ix.Size());
        if (status < 0) return status;
        uint32_t duration = 0;
        if (s.Format.Video) {
            duration = static_cast<uint32_t>(count);
        } else {
            uint64_t bytes = 0;
            for (size_t i = first; i < s.Part.size(); ++i) bytes += s.Part[i].Size;
            duration = static_cast<uint32_t>(bytes / s.Format.BlockAlign);
        }
        const IndexEntry entry{pos_, static_cast<uint32_t>(ix.Size()), duration};
        pos_ += ix.Size();
        if (merge) s.Counts.Entries.resize(s.Counts.Entries.size() - s.PartEntries);
        else ++s.PartEntries;
        if (merge) s.PartEntries = 1;
        s.Counts.Entries.push_back(entry);
        for (size_t i = s.Part.size() - s.Pending; i < s.Part.size(); ++i)
            s.Counts.Largest = std::max(s.Counts.Largest, s.Part[i].Size);
        s.Counts.Chunks += s.Pending;
        s.Counts.Bytes += s.PendingBytes;
        if (part_ == 0) s.Counts.FirstPartChunks = s.Counts.Chunks;
        s.Pending = 0;
        s.PendingBytes = 0;
    }
    for (Stream& s : streams_) s.PendingTime = 0;
    indexed_ = pos_;

    if (part_ > 0) {
        Bytes sizes;
        sizes.U32(static_cast<uint32_t>(indexed_ - partStart_ - 8));
        sizes.U32(Fcc("AVIX"));
        sizes.U32(Fcc("LIST"));
        sizes.U32(static_cast<uint32_t>(indexed_ - moviList_ - 8));
        const Status status = Write(partStart_ + 4, sizes.Data(), sizes.Size());
        if (status < 0) return status;
    } else if (closing) {
        firstMoviSize_ = static_cast<uint32_t>(indexed_ - moviList_ - 8);
        if (oldIndex_) {
            std::vector<OldIndexEntry> entries;
            entries.reserve(first_.size());
            for (const FirstChunk& c : first_)
                entries.push_back(OldIndexEntry{streams_[c.Stream].ChunkId, c.Key,
                                                static_cast<uint32_t>(c.Offset - (moviList_ + 8)), c.Size});
            Bytes idx;
            BuildOldIndex(idx, entries);
            const Status status = Write(pos_, idx.Data(), idx.Size());
            if (status < 0) return status;
            pos_ += idx.Size();
            first_.clear();
            first_.shrink_to_fit();
            oldIndexOnDisk_ = true;
        }
        firstRiffSize_ = static_cast<uint32_t>(pos_ - 8);
        indexed_ = pos_;
    }
    const Status status = WriteHeaders();
    return status < 0 ? status : kOk;
}

// A new RIFF 'AVIX' part, empty until the next refresh gives it its sizes.
Status Writer::OpenPart() {
    Bytes b;
    BuildPartStart(b, 4 + 12, 4);
    const Status status = Write(pos_, b.Data(), b.Size());
    if (status < 0) return status;
    ++part_;
    partStart_ = pos_;
    moviList_ = pos_ + 12;
    pos_ += b.Size();
    indexed_ = pos_;
    for (Stream& s : streams_) {
        s.Part.clear();
        s.PartEntries = 0;
    }
    return kOk;
}

Status Writer::Finish() {
    if (finished_) return failure_ < 0 ? failure_ : kSkipped;
    finished_ = true;
    if (failure_ < 0) return failure_;
    return Refresh(true);
}

}  // namespace avi
