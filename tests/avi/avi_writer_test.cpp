// The AVI writer against sinks that fail or stop at every single write: whatever reached the
// disk is read by a strict reader of the test's own, and must be a whole file whose headers
// claim only what is on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "avi/avi_writer.h"
#include "tests/avi/avi_test_files.h"

namespace {

using namespace avitest;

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
            ASSERT_TRUE(ReadAvi(sink.file, &file, layout.OldIndex ? Walkers::Read : Walkers::Ignored));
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
        // Without idx1 only the finished file holds nothing but chunks in its first movi list.
        const Walkers walkers = layout.OldIndex ? Walkers::Read : Walkers::Ignored;
        for (size_t i = 0; i < snapshots.size(); ++i) {
            ReadFile file;
            ASSERT_TRUE(ReadAvi(snapshots[i], &file, walkers)) << "after write " << i + 1;
            ASSERT_TRUE(HoldsFirstSamples(file, samples)) << "after write " << i + 1;
            if (file.Streams[0].Chunks.size() != last) ++refreshes;
            last = file.Streams[0].Chunks.size();
        }
        // Refreshed at least once a second of media on the way (3 s).
        EXPECT_GE(refreshes, 3u);
    }
}

// The indexes of a refresh stand behind the chunks and are overwritten by the next ones: after
// Stop every movi list holds the recording's chunks and nothing else, each part's indexes are
// the only ones, and the file ends where its last part does.
TEST(AviWriter, RefreshIndexesDoNotPileUpInMovi) {
    const std::vector<Sample> samples = ShortRecording();
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.Name);
        MemorySink sink;
        ASSERT_EQ(Record(sink, samples, layout.PartLimit, layout.OldIndex).Finish, avi::kOk);
        ReadFile file;
        ASSERT_TRUE(ReadAvi(sink.file, &file));
        std::vector<std::string> expected;
        for (const Sample& s : samples) expected.push_back(s.Stream == 0 ? "00dc" : "01wb");
        EXPECT_EQ(file.MoviIds, expected);
        EXPECT_EQ(sink.file.size(), file.End);
        size_t indexes = 0;
        for (size_t at = sink.file.find("ix0"); at != std::string::npos; at = sink.file.find("ix0", at + 1)) ++indexes;
        EXPECT_EQ(indexes, file.IndexChunks);
        EXPECT_EQ(sink.file.find("idx1") == std::string::npos, !layout.OldIndex);
        EXPECT_EQ(sink.file.find("idx1", sink.file.find("idx1") + 1), std::string::npos);
    }
}

// The room ahead of the chunks stays small whatever the frame size: the program judges a
// recording's own size by its file's, and a killed file carries the room. A file stays within a
// few megabytes of what it holds at 640x480 and at 1600x1200, and is valid at the end.
TEST(AviWriter, TheFileRunsAheadOfItsChunksByAFewMegabytesAtMost) {
    constexpr uint64_t kMB = 1 << 20;
    for (uint32_t frameBytes : {640u * 480 * 3, 1600u * 1200 * 3}) {
        SCOPED_TRACE(frameBytes);
        MemorySink sink;
        avi::Writer writer;
        ASSERT_EQ(writer.Begin(&sink, {Video(333333, frameBytes), Sound(88200, 4)}, true, 1), avi::kOk);
        const std::string frame(frameBytes, 'v');
        const std::string sound(88200 / 10, 's');
        uint64_t held = 0, furthest = 0;
        for (int i = 0; i < 45; ++i) {  // 1.5 s of frames, sound in 0.1 s pieces
            const int64_t start = i * 333333LL;
            ASSERT_EQ(writer.Add(0, reinterpret_cast<const uint8_t*>(frame.data()), frameBytes, true, &start), avi::kOk);
            held += 8 + frameBytes;
            if (i % 3 == 0) {
                ASSERT_EQ(writer.Add(1, reinterpret_cast<const uint8_t*>(sound.data()), 8820, true, &start), avi::kOk);
                held += 8 + 8820;
            }
            furthest = std::max<uint64_t>(furthest, sink.file.size() - held);
        }
        EXPECT_LE(furthest, frameBytes + 6 * kMB);
        ASSERT_EQ(writer.Finish(), avi::kOk);
        ReadFile file;
        ASSERT_TRUE(ReadAvi(sink.file, &file));
        EXPECT_EQ(file.Streams.at(0).Chunks.size(), 45u);
        EXPECT_LE(sink.file.size(), held + kMB);
    }
}

// Killed at its first write or before its first refresh, the file is a whole AVI that claims
// what a reader should read: its headers, the chunks indexed (none yet) and idx1.
TEST(AviWriter, FileIsAnEmptyAviFromItsFirstWrite) {
    MemorySink sink;
    avi::Writer writer;
    ASSERT_EQ(writer.Begin(&sink, {Video(1000000, 192), Sound(16000, 2)}, true, -1), avi::kOk);
    EXPECT_EQ(sink.writes, 1u);
    ReadFile file;
    ASSERT_TRUE(ReadAvi(sink.file, &file));
    EXPECT_TRUE(file.OldIndex);
    EXPECT_EQ(file.End, sink.file.size());
    EXPECT_EQ(sink.file.substr(sink.file.size() - 8, 4), "idx1");
    EXPECT_TRUE(file.MoviIds.empty());
    EXPECT_EQ(file.Streams.at(0).Length, 0u);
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
