// The AVI writer against sinks that fail or stop at every single write: whatever reached the
// disk is read by a strict reader of the test's own, and must be a whole file whose headers
// claim only what is on disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "avi/avi_writer.h"

namespace {

constexpr avi::Status kDiskFull = static_cast<avi::Status>(0x80030070u);

// The file as it stands on disk. Writes past the end extend it (with zeros between).
class MemorySink : public avi::Sink {
public:
    avi::Status WriteAt(uint64_t at, const void* data, size_t size) override {
        ++writes;
        if (failAt && writes == failAt) return kDiskFull;
        if (failAt && writes > failAt) {
            ++writesAfterFailure;
            return kDiskFull;
        }
        if (file.size() < at + size) file.resize(at + size, 0);
        if (size) memcpy(&file[at], data, size);
        if (snapshots) snapshots->push_back(file);
        return avi::kOk;
    }
    std::string file;
    size_t writes = 0, failAt = 0, writesAfterFailure = 0;
    std::vector<std::string>* snapshots = nullptr;
};

// ---- a strict reader ----

uint32_t U32(const std::string& f, uint64_t at) {
    if (at + 4 > f.size()) return 0xFFFFFFFFu;
    return static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8 | static_cast<uint8_t>(f[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[at + 3])) << 24;
}
uint64_t U64(const std::string& f, uint64_t at) { return U32(f, at) | static_cast<uint64_t>(U32(f, at + 4)) << 32; }
std::string Id(const std::string& f, uint64_t at) { return at + 4 <= f.size() ? f.substr(at, 4) : std::string(); }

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
};

#define CHECK(cond, what)                                             \
    do {                                                              \
        if (!(cond)) return ::testing::AssertionFailure() << what;   \
    } while (0)

// Reads a file as a strict player would: every size within the file, every index entry a
// chunk on disk with the stream's name and the size given, the headers' counts those of the
// indexes.
::testing::AssertionResult ReadAvi(const std::string& f, ReadFile* out) {
    *out = ReadFile{};
    CHECK(Id(f, 0) == "RIFF" && Id(f, 8) == "AVI ", "no RIFF 'AVI ' at the start");
    // RIFF parts one after the other, each within the file; bytes after the last one are not
    // claimed by anything.
    std::vector<std::pair<uint64_t, uint64_t>> parts;  // data begin, end
    for (uint64_t at = 0; at + 12 <= f.size() && Id(f, at) == "RIFF";) {
        const uint64_t end = at + 8 + U32(f, at + 4);
        CHECK(end <= f.size(), "RIFF at " << at << " ends at " << end << " past the file's " << f.size());
        CHECK(parts.empty() ? Id(f, at + 8) == "AVI " : Id(f, at + 8) == "AVIX", "RIFF form at " << at);
        parts.push_back({at + 12, end});
        at = end + (end & 1);
    }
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
        CHECK(24 + 16ull * entries <= U32(f, q + 4), "indx entries past its room");
        for (uint32_t e = 0; e < entries; ++e)
            superIndex[s].push_back({U64(f, q + 8 + 24 + 16 * e), U32(f, q + 8 + 24 + 16 * e + 12)});
        out->Streams.push_back(rs);
        p = strlEnd;
    }
    CHECK(Id(f, p) == "LIST" && Id(f, p + 8) == "odml", "odml");
    out->ExtendedFrames = U32(f, p + 12 + 8);
    p = hdrlEnd;
    CHECK(Id(f, p) == "LIST" && Id(f, p + 8) == "movi", "no movi after hdrl");
    const uint64_t movi = p + 8;
    const uint64_t moviEnd = movi + U32(f, p + 4);
    CHECK(moviEnd <= parts[0].second, "movi past its RIFF");
    // Each standard index: in a movi list of a part, its chunks on disk inside that part.
    auto inPart = [&](uint64_t b, uint64_t e) {
        for (const auto& part : parts)
            if (b >= part.first && e <= part.second) return true;
        return false;
    };
    for (uint32_t s = 0; s < streams; ++s) {
        ReadStream& rs = out->Streams[s];
        uint64_t duration = 0;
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
                const uint32_t size = U32(f, ix + 32 + 8 * k + 4) & 0x7FFFFFFF;
                CHECK(inPart(data - 8, data + size), "chunk at " << data << " outside its part");
                CHECK(Id(f, data - 8) == chunkIds[s] && U32(f, data - 4) == size,
                      "index entry " << k << " of stream " << s << " at " << data << " names no chunk there");
                rs.Chunks.push_back(f.substr(data, size));
                partDuration += rs.Type == "vids" ? 1 : size / rs.BlockAlign;
            }
            CHECK(partDuration == entry.second, "duration in the super index " << entry.second << ", " << partDuration
                                                                               << " indexed");
            duration += partDuration;
        }
        CHECK(duration == rs.Length, "stream " << s << " length " << rs.Length << ", " << duration << " indexed");
        if (rs.Type == "vids") {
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
            const uint64_t chunk = movi + U32(f, e + 8);
            const uint32_t size = U32(f, e + 12);
            CHECK(Id(f, chunk) == Id(f, e) && U32(f, chunk + 4) == size && chunk + 8 + size <= moviEnd,
                  "idx1 entry " << k);
            out->OldIndexChunks.push_back(f.substr(chunk + 8, size));
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- a short recording ----

avi::StreamFormat Video(int64_t frameTime, uint32_t frameBytes) {
    avi::StreamFormat v;
    v.Video = true;
    v.AllKeys = true;
    v.Format.assign(40, 0);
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
    a.BlockAlign = blockAlign;
    a.BytesPerSec = bytesPerSec;
    return a;
}

struct Sample {
    size_t Stream;
    std::string Bytes;
    int64_t Start;
};

// Bytes that tell samples apart.
std::string Payload(size_t stream, int number, size_t size) {
    std::string b(size, '\0');
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((stream * 31 + number * 7 + i) & 0xFF);
    return b;
}

// 3 s of 8x8 frames at 10 a second (192 bytes) and 8 kHz 16-bit mono sound in 0.1 s pieces.
std::vector<Sample> ShortRecording() {
    std::vector<Sample> samples;
    for (int i = 0; i < 30; ++i) {
        samples.push_back({0, Payload(0, i, 192), i * 1000000LL});
        samples.push_back({1, Payload(1, i, 1600), i * 1000000LL});
    }
    return samples;
}

struct Recording {
    avi::Status Begin = avi::kOk, Finish = avi::kOk;
    size_t Sent = 0;  // samples accepted before a failure
};

Recording Record(MemorySink& sink, const std::vector<Sample>& samples, uint64_t partLimit, bool oldIndex = true,
                 int master = -1, std::vector<avi::StreamFormat> formats = {Video(1000000, 192), Sound(16000, 2)}) {
    avi::Writer writer(partLimit);
    Recording r;
    r.Begin = writer.Begin(&sink, formats, oldIndex, master);
    for (const Sample& s : samples) {
        const avi::Status status =
            writer.Add(s.Stream, reinterpret_cast<const uint8_t*>(s.Bytes.data()), static_cast<uint32_t>(s.Bytes.size()),
                       true, &s.Start);
        if (status < 0) break;
        ++r.Sent;
    }
    r.Finish = writer.Finish();
    return r;
}

// What a file holds must be the first samples sent to each stream, in order.
::testing::AssertionResult HoldsFirstSamples(const ReadFile& file, const std::vector<Sample>& samples) {
    std::map<size_t, size_t> next;
    for (const Sample& s : samples) {
        const size_t k = next[s.Stream]++;
        const auto& chunks = file.Streams.at(s.Stream).Chunks;
        if (k < chunks.size() && chunks[k] != s.Bytes)
            return ::testing::AssertionFailure() << "stream " << s.Stream << " chunk " << k << " is not sample " << k;
    }
    return ::testing::AssertionSuccess();
}

struct Layout {
    const char* Name;
    uint64_t PartLimit;
    bool OldIndex;
};
const Layout kLayouts[] = {{"one part", avi::kPartLimit, true},
                           {"parts of 16 KB", 16384, true},
                           {"parts of 16 KB, no idx1", 16384, false}};

TEST(AviWriter, WholeRecordingReadsBackInEveryLayout) {
    const std::vector<Sample> samples = ShortRecording();
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.Name);
        MemorySink sink;
        const Recording r = Record(sink, samples, layout.PartLimit, layout.OldIndex);
        ASSERT_EQ(r.Finish, avi::kOk);
        ReadFile file;
        ASSERT_TRUE(ReadAvi(sink.file, &file));
        ASSERT_EQ(file.Streams.size(), 2u);
        EXPECT_EQ(file.Streams[0].Chunks.size(), 30u);
        EXPECT_EQ(file.Streams[1].Chunks.size(), 30u);
        EXPECT_TRUE(HoldsFirstSamples(file, samples));
        EXPECT_EQ(file.Streams[0].Rate / file.Streams[0].Scale, 10u);
        EXPECT_EQ(file.OldIndex, layout.OldIndex);
        const bool parts = layout.PartLimit < avi::kPartLimit;
        EXPECT_EQ(sink.file.find("AVIX") != std::string::npos, parts);
        // idx1 lists the first part's chunks, all of them when there is one part.
        if (layout.OldIndex) {
            EXPECT_EQ(file.OldIndexChunks.size() == 60u, !parts);
        }
    }
}

// A write that fails ends the recording there: nothing more is written, and the file on disk
// reads back with every sample indexed at the last refresh before the failure.
TEST(AviWriter, FailedWriteAtEveryPointLeavesThePlayableFileOfTheLastRefresh) {
    const std::vector<Sample> samples = ShortRecording();
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.Name);
        MemorySink whole;
        Record(whole, samples, layout.PartLimit, layout.OldIndex);
        ASSERT_GT(whole.writes, 100u);
        size_t lastIndexed = 0;  // frames indexed as the failure point moves on
        bool crossedPart = false;
        for (size_t n = 1; n <= whole.writes; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " fails");
            MemorySink sink;
            sink.failAt = n;
            const Recording r = Record(sink, samples, layout.PartLimit, layout.OldIndex);
            EXPECT_EQ(n == 1 ? r.Begin : r.Finish, kDiskFull);
            EXPECT_EQ(sink.writesAfterFailure, 0u);
            if (n == 1) {
                EXPECT_TRUE(sink.file.empty());
                continue;
            }
            ReadFile file;
            ASSERT_TRUE(ReadAvi(sink.file, &file));
            ASSERT_TRUE(HoldsFirstSamples(file, samples));
            const size_t frames = file.Streams[0].Chunks.size();
            // Never less than before; a second of media at most is lost (10 frames).
            EXPECT_GE(frames, lastIndexed);
            EXPECT_GE(frames + 11, (r.Sent + 1) / 2);
            lastIndexed = frames;
            crossedPart = crossedPart || sink.file.find("AVIX") != std::string::npos;
        }
        EXPECT_GE(lastIndexed, 20u);
        EXPECT_EQ(crossedPart, layout.PartLimit < avi::kPartLimit);
    }
}

// A program killed between any two writes: each state of the file on the way is whole.
TEST(AviWriter, FileIsWholeAfterEverySingleWrite) {
    const std::vector<Sample> samples = ShortRecording();
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.Name);
        std::vector<std::string> snapshots;
        MemorySink sink;
        sink.snapshots = &snapshots;
        Record(sink, samples, layout.PartLimit, layout.OldIndex);
        ASSERT_EQ(snapshots.size(), sink.writes);
        size_t refreshes = 0, last = 0;
        for (size_t i = 0; i < snapshots.size(); ++i) {
            ReadFile file;
            ASSERT_TRUE(ReadAvi(snapshots[i], &file)) << "after write " << i + 1;
            ASSERT_TRUE(HoldsFirstSamples(file, samples)) << "after write " << i + 1;
            if (file.Streams[0].Chunks.size() != last) ++refreshes;
            last = file.Streams[0].Chunks.size();
        }
        // Refreshed at least once a second of media on the way (3 s).
        EXPECT_GE(refreshes, 3u);
    }
}

// With the sound as master the video's rate is the frames over the sound's duration; with none
// it is the type's own.
TEST(AviWriter, VideoRateFollowsTheMasterSound) {
    // 33 frames "at 30 a second" against 1 s of sound: a camera running 10 % fast.
    std::vector<Sample> samples;
    for (int i = 0; i < 33; ++i) samples.push_back({0, Payload(0, i, 192), i * 303030LL});
    for (int i = 0; i < 10; ++i) samples.push_back({1, Payload(1, i, 1600), i * 1000000LL});
    struct Case {
        int Master;
        double Seconds;
    } cases[] = {{-1, 33 / 30.0}, {0, 33 / 30.0}, {1, 1.0}, {5, 33 / 30.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Master);
        MemorySink sink;
        ASSERT_EQ(Record(sink, samples, avi::kPartLimit, true, c.Master, {Video(333333, 192), Sound(16000, 2)}).Finish,
                  avi::kOk);
        ReadFile file;
        ASSERT_TRUE(ReadAvi(sink.file, &file));
        const ReadStream& v = file.Streams[0];
        EXPECT_NEAR(v.Length * static_cast<double>(v.Scale) / v.Rate, c.Seconds, 1e-6);
    }
}

// Samples the type does not foresee are written or skipped, and the file stays whole.
TEST(AviWriter, OddSamplesAreWrittenOrSkipped) {
    struct Case {
        const char* Name;
        std::vector<Sample> Samples;
        int64_t FrameTime;
        size_t Frames, SoundChunks;
        uint32_t FrameRate;  // expected dwRate / dwScale
    };
    const std::string frame = Payload(0, 0, 192);
    const Case cases[] = {
        // No rate in the type and all time stamps alike: the rate is not divided by nothing.
        {"bunched time stamps", {{0, frame, 5}, {0, frame, 5}, {0, frame, 6}, {1, Payload(1, 0, 100), 5}}, 0, 3, 1, 30},
        {"time stamps going backwards", {{0, frame, 900000}, {0, frame, 500000}, {0, frame, 100}}, 0, 3, 0, 30},
        {"empty samples", {{0, "", 0}, {1, "", 0}, {0, frame, 0}}, 1000000, 1, 0, 10},
        {"a frame larger than the type's", {{0, frame + frame, 0}}, 1000000, 1, 0, 10},
        {"sound of half a block", {{1, "x", 0}, {1, "xyz", 0}}, 1000000, 0, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MemorySink sink;
        std::vector<avi::StreamFormat> formats = {Video(c.FrameTime, 192), Sound(16000, 2)};
        ASSERT_EQ(Record(sink, c.Samples, avi::kPartLimit, true, -1, formats).Finish, avi::kOk);
        ReadFile file;
        ASSERT_TRUE(ReadAvi(sink.file, &file));
        ASSERT_EQ(file.Streams[0].Chunks.size(), c.Frames);
        EXPECT_EQ(file.Streams[1].Chunks.size(), c.SoundChunks);
        for (const std::string& chunk : file.Streams[0].Chunks) EXPECT_EQ(chunk, frame);
        for (const std::string& chunk : file.Streams[1].Chunks) EXPECT_EQ(chunk.size() % 2, 0u);
        EXPECT_EQ(file.Streams[0].Rate / file.Streams[0].Scale, c.FrameRate);
    }
}

}  // namespace
