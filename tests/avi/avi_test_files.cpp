/*
 * Records AVI files into memory and reads them back to check them. Record pushes samples through
 * avi::Writer into a MemorySink, which can be told to fail at a chosen write; ReadAvi then walks
 * the resulting bytes with its own parsing, cross-checks headers, chunks and indexes, and hands
 * back the indexed chunks. HoldsFirstSamples compares those with the samples that went in. The
 * remaining functions supply small formats and predictable payloads for such recordings.
 */
#include "tests/avi/avi_test_files.h"

#include <cctype>
#include <cstring>
#include <map>

namespace avitest {

// Writes are counted from 1, and failAt 0 means no failure. With failAt 3, writes 1 and 2 land,
// the third fails leaving the file untouched, and a fourth also fails and raises
// writesAfterFailure to 1.
avi::Status MemorySink::WriteAt(uint64_t at, const void* data, size_t size) {
    ++writes;
    if (failAt && writes == failAt) return kDiskFull;
    if (failAt && writes > failAt) {
        ++writesAfterFailure;
        return kDiskFull;
    }
    // Only grows the file, so a write to an earlier place patches it. A write at 100 into a
    // 50-byte file leaves zeros from 50 to 99.
    if (file.size() < at + size) file.resize(at + size, 0);
    if (size) memcpy(&file[at], data, size);
    if (snapshots) snapshots->push_back(file);
    return avi::kOk;
}

avi::Status MemorySink::SetEnd(uint64_t size) {
    // The test is >= because this call doesn't raise the count itself: once the write numbered
    // failAt was tried, the end can't be set either.
    if (failAt && writes >= failAt) {
        ++writesAfterFailure;
        return kDiskFull;
    }
    file.resize(size, 0);
    return avi::kOk;
}

namespace {

uint32_t U32(const std::string& f, uint64_t at) {
    // All ones for a read past the end: taken as a size, it makes the bounds checks in ReadAvi
    // fail rather than pass.
    if (at + 4 > f.size()) return 0xFFFFFFFFu;
    return static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8 | static_cast<uint8_t>(f[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[at + 3])) << 24;
}
uint64_t U64(const std::string& f, uint64_t at) { return U32(f, at) | static_cast<uint64_t>(U32(f, at + 4)) << 32; }
std::string Id(const std::string& f, uint64_t at) { return at + 4 <= f.size() ? f.substr(at, 4) : std::string(); }

}  // namespace

// Returns from the enclosing function, so it fits only where an AssertionResult is returned, not
// in the inPart lambda. The text is streamed, so it may contain << itself.
#define CHECK(cond, what)                                             \
    do {                                                              \
        if (!(cond)) return ::testing::AssertionFailure() << what;   \
    } while (0)

::testing::AssertionResult ReadAvi(const std::string& f, ReadFile* out, Walkers walkers) {
    *out = ReadFile{};
    CHECK(Id(f, 0) == "RIFF" && Id(f, 8) == "AVI ", "no RIFF 'AVI ' at the start");
    // RIFF parts one after the other, each within the file; bytes after the last one are not
    // claimed by anything.
    std::vector<std::pair<uint64_t, uint64_t>> parts;  // data begin, end
    for (uint64_t at = 0; at + 12 <= f.size() && Id(f, at) == "RIFF";) {
        // A RIFF size counts from behind the size field: 100 at offset 0 ends the part at 108. An
        // odd end is followed by a pad byte before the next part.
        const uint64_t end = at + 8 + U32(f, at + 4);
        CHECK(end <= f.size(), "RIFF at " << at << " ends at " << end << " past the file's " << f.size());
        CHECK(parts.empty() ? Id(f, at + 8) == "AVI " : Id(f, at + 8) == "AVIX", "RIFF form at " << at);
        parts.push_back({at + 12, end});
        at = end + (end & 1);
        out->End = end;
    }
    // The first check needs 12 bytes with a RIFF id, so the loop has stored at least one part by
    // now.
    uint64_t at = parts[0].first;
    CHECK(Id(f, at) == "LIST" && Id(f, at + 8) == "hdrl", "no hdrl");
    const uint64_t hdrlEnd = at + 8 + U32(f, at + 4);
    CHECK(hdrlEnd <= parts[0].second, "hdrl past its RIFF");
    uint64_t p = at + 12;
    CHECK(Id(f, p) == "avih" && U32(f, p + 4) == 56, "avih");
    out->TotalFrames = U32(f, p + 8 + 16);
    out->OldIndex = (U32(f, p + 8 + 12) & 0x10) != 0;
    const uint32_t streams = U32(f, p + 8 + 24);
    p += 8 + 56;
    std::vector<std::vector<std::pair<uint64_t, uint32_t>>> superIndex(streams);
    std::vector<std::string> chunkIds(streams);
    for (uint32_t s = 0; s < streams; ++s) {
        CHECK(Id(f, p) == "LIST" && Id(f, p + 8) == "strl", "strl " << s);
        const uint64_t strlEnd = p + 8 + U32(f, p + 4);
        CHECK(strlEnd <= hdrlEnd, "strl past hdrl");
        ReadStream rs;
        uint64_t q = p + 12;
        CHECK(Id(f, q) == "strh", "strh");
        rs.Type = Id(f, q + 8);
        rs.Scale = U32(f, q + 8 + 20);
        rs.Rate = U32(f, q + 8 + 24);
        rs.Length = U32(f, q + 8 + 32);
        rs.BlockAlign = U32(f, q + 8 + 44);
        q += 8 + U32(f, q + 4);
        CHECK(Id(f, q) == "strf", "strf");
        q += 8 + U32(f, q + 4);
        q += q & 1;
        CHECK(Id(f, q) == "indx", "indx");
        const uint32_t entries = U32(f, q + 8 + 4);
        chunkIds[s] = Id(f, q + 8 + 8);
        // Entries start 24 bytes into the chunk and take 16 each, so two need 56 bytes. The 64-bit
        // factor keeps a huge count from wrapping round to a small one.
        CHECK(24 + 16ull * entries <= U32(f, q + 4), "indx entries past its room");
        for (uint32_t e = 0; e < entries; ++e)
            superIndex[s].push_back({U64(f, q + 8 + 24 + 16 * e), U32(f, q + 8 + 24 + 16 * e + 12)});
        out->Streams.push_back(rs);
        // Jumps to the end of the list, over whatever room follows the super index.
        p = strlEnd;
    }
    CHECK(Id(f, p) == "LIST" && Id(f, p + 8) == "odml", "odml");
    out->ExtendedFrames = U32(f, p + 12 + 8);
    p = hdrlEnd;
    CHECK(Id(f, p) == "LIST" && Id(f, p + 8) == "movi", "no movi after hdrl");
    // Points at the list's "movi" id, not its first chunk, since idx1 offsets are counted from
    // here.
    const uint64_t movi = p + 8;
    const uint64_t moviEnd = movi + U32(f, p + 4);
    CHECK(moviEnd <= parts[0].second, "movi past its RIFF");
    // Every movi list a row of whole chunks; without idx1 the first may hold stream chunks only.
    const bool idx1 = Id(f, moviEnd + (moviEnd & 1)) == "idx1";
    for (size_t k = 0; k < parts.size(); ++k) {
        const uint64_t list = k == 0 ? p : parts[k].first;
        CHECK(Id(f, list) == "LIST" && Id(f, list + 8) == "movi", "no movi list in part " << k);
        const uint64_t end = list + 8 + U32(f, list + 4);
        CHECK(end <= parts[k].second, "movi of part " << k << " past its RIFF");
        for (uint64_t c = list + 12; c < end;) {
            CHECK(c + 8 <= end, "a chunk header at " << c << " across the end of movi");
            const std::string id = Id(f, c);
            // Chunks are padded to even length: 5 bytes of data take 8 + 5 + 1 = 14 in the file.
            const uint64_t next = c + 8 + U32(f, c + 4) + (U32(f, c + 4) & 1);
            CHECK(next <= end, "chunk '" << id << "' at " << c << " past the end of movi");
            // Two digits for the stream, then the kind: with two streams "01wb" qualifies and
            // "02dc" doesn't.
            const bool streamChunk = id.size() == 4 && isdigit(static_cast<unsigned char>(id[0])) &&
                                     isdigit(static_cast<unsigned char>(id[1])) &&
                                     static_cast<uint32_t>((id[0] - '0') * 10 + id[1] - '0') < streams &&
                                     (id.substr(2) == "dc" || id.substr(2) == "db" || id.substr(2) == "wb");
            CHECK(streamChunk || k > 0 || idx1 || walkers == Walkers::Ignored,
                  "without idx1 a walk of movi meets '" << id << "' at " << c);
            out->MoviIds.push_back(id);
            c = next;
        }
    }
    // Each standard index: in a movi list of a part, its chunks on disk inside that part.
    auto inPart = [&](uint64_t b, uint64_t e) {
        // Both ends must lie in the same part, so a range running across two parts is refused.
        for (const auto& part : parts)
            if (b >= part.first && e <= part.second) return true;
        return false;
    };
    for (uint32_t s = 0; s < streams; ++s) {
        ReadStream& rs = out->Streams[s];
        uint64_t duration = 0;
        out->IndexChunks += superIndex[s].size();
        for (const auto& entry : superIndex[s]) {
            const uint64_t ix = entry.first;
            CHECK(Id(f, ix).substr(0, 2) == "ix", "super index entry at " << ix << " is " << Id(f, ix));
            const uint32_t n = U32(f, ix + 8 + 4);
            CHECK(U32(f, ix + 4) == 24 + 8 * n, "ix size");
            CHECK(inPart(ix, ix + 32 + 8ull * n), "ix at " << ix << " outside its part");
            CHECK(Id(f, ix + 8 + 8) == chunkIds[s], "ix chunk id");
            const uint64_t base = U64(f, ix + 8 + 12);
            uint64_t partDuration = 0;
            for (uint32_t k = 0; k < n; ++k) {
                const uint64_t data = base + U32(f, ix + 32 + 8 * k);
                // The top bit is a flag, not part of the size.
                const uint32_t size = U32(f, ix + 32 + 8 * k + 4) & 0x7FFFFFFF;
                CHECK(inPart(data - 8, data + size), "chunk at " << data << " outside its part");
                // Index offsets point at the data, so the chunk's id and size sit in the 8 bytes
                // before it.
                CHECK(Id(f, data - 8) == chunkIds[s] && U32(f, data - 4) == size,
                      "index entry " << k << " of stream " << s << " at " << data << " names no chunk there");
                rs.Chunks.push_back(f.substr(data, size));
                // Video counts one per chunk, sound counts whole blocks: 1600 bytes with a block
                // of 2 add 800.
                partDuration += rs.Type == "vids" ? 1 : size / rs.BlockAlign;
            }
            CHECK(partDuration == entry.second, "duration in the super index " << entry.second << ", " << partDuration
                                                                               << " indexed");
            duration += partDuration;
        }
        CHECK(duration == rs.Length, "stream " << s << " length " << rs.Length << ", " << duration << " indexed");
        if (rs.Type == "vids") {
            // This count spans all parts. TotalFrames from the main header is only handed back,
            // not checked here.
            CHECK(rs.Chunks.size() == out->ExtendedFrames, "dmlh frames " << out->ExtendedFrames);
            CHECK(rs.Rate > 0 && rs.Scale > 0, "no rate");
        }
    }
    if (out->OldIndex) {
        const uint64_t idx = moviEnd + (moviEnd & 1);
        CHECK(Id(f, idx) == "idx1", "no idx1 after movi");
        const uint32_t n = U32(f, idx + 4) / 16;
        CHECK(idx + 8 + 16ull * n <= parts[0].second, "idx1 past its RIFF");
        for (uint32_t k = 0; k < n; ++k) {
            const uint64_t e = idx + 8 + 16 * k;
            // Unlike the index above, an idx1 offset leads to the chunk's header: the first chunk
            // of movi has offset 4, just behind the "movi" id. The entries must stay within the
            // first part's movi list.
            const uint64_t chunk = movi + U32(f, e + 8);
            const uint32_t size = U32(f, e + 12);
            CHECK(Id(f, chunk) == Id(f, e) && U32(f, chunk + 4) == size && chunk + 8 + size <= moviEnd,
                  "idx1 entry " << k);
            out->OldIndexChunks.push_back(f.substr(chunk + 8, size));
            if (Id(f, e).substr(2) == "wb") out->OldIndexSoundBytes += size;
            else ++out->OldIndexFrames;
        }
    }
    return ::testing::AssertionSuccess();
}

namespace {

// Stores the low bytes first; b must already be long enough.
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Formats as the platform describes them: readers take the sound's sample size from its
// WAVEFORMATEX.
avi::StreamFormat Video(int64_t frameTime, uint32_t frameBytes) {
    avi::StreamFormat v;
    v.Video = true;
    v.AllKeys = true;
    // The picture is fixed at 8 by 8 with 24 bits, which is 8 * 3 * 8 = 192 bytes, the size
    // ShortRecording sends; frameBytes is taken as given.
    v.Format.assign(40, 0);
    Put(v.Format, 0, 40, 4);           // biSize
    Put(v.Format, 4, 8, 4);            // biWidth
    Put(v.Format, 8, 8, 4);            // biHeight
    Put(v.Format, 12, 1, 2);           // biPlanes
    Put(v.Format, 14, 24, 2);          // biBitCount
    Put(v.Format, 20, frameBytes, 4);  // biSizeImage
    v.Width = 8;
    v.Height = 8;
    v.FrameTime = frameTime;
    v.FrameBytes = frameBytes;
    return v;
}
avi::StreamFormat Sound(uint32_t bytesPerSec, uint16_t blockAlign) {
    avi::StreamFormat a;
    a.AllKeys = true;
    a.Format.assign(18, 0);
    Put(a.Format, 0, 1, 2);                        // PCM
    Put(a.Format, 2, 1, 2);                        // mono
    // With one channel a block is one sample: 16000 bytes per second in blocks of 2 give 8000
    // samples per second of 16 bits.
    Put(a.Format, 4, bytesPerSec / blockAlign, 4);
    Put(a.Format, 8, bytesPerSec, 4);
    Put(a.Format, 12, blockAlign, 2);
    Put(a.Format, 14, 8u * blockAlign, 2);
    a.BlockAlign = blockAlign;
    a.BytesPerSec = bytesPerSec;
    return a;
}

std::string Payload(size_t stream, int number, size_t size) {
    std::string b(size, '\0');
    // Shifts the pattern by stream and number, so a swapped or misplaced chunk shows: stream 0
    // number 0 starts at 0, stream 1 number 2 at 31 + 14 = 45. Within a stream it repeats after
    // 256 numbers.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((stream * 31 + number * 7 + i) & 0xFF);
    return b;
}

std::vector<Sample> ShortRecording() {
    std::vector<Sample> samples;
    // 30 * (192 + 1600) = 53760 bytes of payload, over three times the 16384 limit in kLayouts.
    for (int i = 0; i < 30; ++i) {
        samples.push_back({0, Payload(0, i, 192), i * 1000000LL});
        samples.push_back({1, Payload(1, i, 1600), i * 1000000LL});
    }
    return samples;
}

Recording Record(MemorySink& sink, const std::vector<Sample>& samples, uint64_t partLimit, bool oldIndex, int master,
                 std::vector<avi::StreamFormat> formats) {
    avi::Writer writer(partLimit);
    Recording r;
    r.Begin = writer.Begin(&sink, formats, oldIndex, master);
    for (const Sample& s : samples) {
        const avi::Status status =
            writer.Add(s.Stream, reinterpret_cast<const uint8_t*>(s.Bytes.data()), static_cast<uint32_t>(s.Bytes.size()),
                       true, &s.Start);
        // Sending stops at the first error, and Sent leaves that sample out. Finish is still
        // called, so its status after a failure can be tested.
        if (status < 0) break;
        ++r.Sent;
    }
    r.Finish = writer.Finish();
    return r;
}

::testing::AssertionResult HoldsFirstSamples(const ReadFile& file, const std::vector<Sample>& samples) {
    std::map<size_t, size_t> next;
    for (const Sample& s : samples) {
        const size_t k = next[s.Stream]++;
        const auto& chunks = file.Streams.at(s.Stream).Chunks;
        // Missing chunks are accepted, so a recording cut short passes if what it holds is in
        // order. Even one with no chunks passes, so callers must check the counts themselves.
        if (k < chunks.size() && chunks[k] != s.Bytes)
            return ::testing::AssertionFailure() << "stream " << s.Stream << " chunk " << k << " is not sample " << k;
    }
    return ::testing::AssertionSuccess();
}

// The last layout leaves out idx1, the case in which ReadAvi by default allows only stream chunks
// in the first movi list.
const Layout kLayouts[3] = {{"one part", avi::kPartLimit, true},
                           {"parts of 16 KB", 16384, true},
                           {"parts of 16 KB, no idx1", 16384, false}};

}  // namespace avitest
