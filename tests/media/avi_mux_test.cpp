// Our AVI multiplexer fed with synthetic samples, writing through our file writer; the files are
// read back by a small RIFF reader of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/standins/avi_mux.h"
#include "media/standins/file_writer.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "media/pins.h"
#include "tests/media/fake_capture_filter.h"
#include "tests/media/graph_fixture.h"
#include "tests/media/temp_files.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/test_paths.h"

namespace {

// ---- reading RIFF files ----

class RiffReader {
public:
    // If the file cannot be opened, the size stays 0. Walking from 0 to Size() then succeeds with
    // an empty list, so tests must also check which chunks they got.
    explicit RiffReader(const std::wstring& path) {
        file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size{};
        if (file_ != INVALID_HANDLE_VALUE && GetFileSizeEx(file_, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
    }
    ~RiffReader() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    RiffReader(const RiffReader&) = delete;
    RiffReader& operator=(const RiffReader&) = delete;

    uint64_t Size() const { return size_; }

    // Returns what could be read: fewer than n bytes near the end of the file, and an empty string
    // when seeking or reading fails. Callers that need the full length compare sizes.
    std::string Read(uint64_t at, size_t n) const {
        std::string out(n, '\0');
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        DWORD got = 0;
        if (n == 0 || !SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) ||
            !ReadFile(file_, &out[0], static_cast<DWORD>(n), &got, nullptr))
            got = 0;
        out.resize(got);
        return out;
    }
    // Assembles a little-endian value, so the bytes 00 09 00 00 give 2304. An incomplete read
    // gives 0xFFFFFFFF, which cannot be told from that same value stored in the file.
    uint32_t U32(uint64_t at) const {
        const std::string b = Read(at, 4);
        if (b.size() != 4) return 0xFFFFFFFF;
        // The top byte is widened to unsigned before the shift, because shifting a value of 0x80
        // or more by 24 would overflow a signed int.
        return static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8 | static_cast<uint8_t>(b[2]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24;
    }
    // Reads four bytes and keeps the lower two, so at the very end of a file, where four bytes are
    // not left, it gives 0xFFFF.
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U32(at) & 0xFFFF); }
    // The low half is stored first. The high half is widened before the shift, since shifting a
    // 32-bit value by 32 is undefined.
    uint64_t U64(uint64_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }

    // Header and Data are offsets from the start of the file, so they can be compared directly
    // with the absolute offsets stored in the indexes.
    struct Chunk {
        std::string Id;    // "RIFF", "LIST", "00dc", ...
        std::string Form;  // the RIFF or LIST type
        uint64_t Header = 0;
        uint64_t Data = 0;  // after the header (and after the form of a list)
        uint32_t Size = 0;  // as written in the header
    };
    // The chunks one after the other in [begin, end), each padded to an even size. A chunk that
    // reaches past the end is a failure.
    ::testing::AssertionResult Walk(uint64_t begin, uint64_t end, std::vector<Chunk>* out) const {
        out->clear();
        for (uint64_t at = begin; at < end;) {
            // A chunk header takes eight bytes, so a shorter remainder cannot be a chunk.
            if (at + 8 > end) return ::testing::AssertionFailure() << "stray bytes at " << at;
            Chunk c;
            c.Id = Read(at, 4);
            c.Header = at;
            c.Size = U32(at + 4);
            c.Data = at + 8;
            if (c.Id == "RIFF" || c.Id == "LIST") {
                c.Form = Read(at + 8, 4);
                // The form is already counted in Size, so moving Data past it does not change
                // where the next chunk starts.
                c.Data += 4;
            }
            // Size covers neither the header nor the pad byte: a 401-byte sound chunk takes 8 +
            // 401 + 1 = 410 bytes. The sum is 64 bits wide, so even a Size of 0xFFFFFFFF from a
            // failed read cannot wrap, and the check below reports it.
            const uint64_t next = at + 8 + c.Size + (c.Size & 1);
            if (next > end) return ::testing::AssertionFailure() << c.Id << " at " << at << " runs past " << end;
            // Chunks found before a failure stay in the list.
            out->push_back(c);
            at = next;
        }
        return ::testing::AssertionSuccess();
    }
    // The contents of a RIFF or LIST chunk.
    ::testing::AssertionResult Children(const Chunk& list, std::vector<Chunk>* out) const {
        // The range starts after the form and ends with the list's own size, leaving out the pad
        // byte that may follow the list.
        return Walk(list.Data, list.Header + 8 + list.Size, out);
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

// Turns chunks into short names such as "LIST:hdrl" or "idx1", so a whole level of the file can be
// compared at once. Four-character forms keep their trailing space, as in "RIFF:AVI ".
std::vector<std::string> Ids(const std::vector<RiffReader::Chunk>& chunks) {
    std::vector<std::string> ids;
    for (const auto& c : chunks) ids.push_back(c.Form.empty() ? c.Id : c.Id + ":" + c.Form);
    return ids;
}

// ---- feeding the multiplexer ----

AM_MEDIA_TYPE PcmType(DWORD rate, WORD channels, WORD bits) {
    AM_MEDIA_TYPE mt{};
    // The format block comes from the COM task allocator because FreeMediaType releases it there.
    // The caller owns the returned type and must free it.
    auto* wfx = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    *wfx = WAVEFORMATEX{};
    wfx->wFormatTag = WAVE_FORMAT_PCM;
    wfx->nChannels = channels;
    wfx->nSamplesPerSec = rate;
    wfx->wBitsPerSample = bits;
    // Two channels of 16 bits make a block of 4 bytes, and at 44100 blocks a second that is 176400
    // bytes a second. The layout test expects these same numbers in the stream header.
    wfx->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx->nAvgBytesPerSec = rate * wfx->nBlockAlign;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = wfx->nBlockAlign;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof(WAVEFORMATEX);
    mt.pbFormat = reinterpret_cast<BYTE*>(wfx);
    return mt;
}

// Starts from the fake source's video type and replaces the size and rate, so the format block
// must be a VIDEOINFOHEADER. The caller frees the result with FreeMediaType.
AM_MEDIA_TYPE VideoType(LONG width, LONG height, REFERENCE_TIME frameTime) {
    AM_MEDIA_TYPE mt{};
    FakeVideoType(&mt);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    vih->AvgTimePerFrame = frameTime;
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    // Three bytes a pixel with no row padding. This matches a bitmap's size because the widths
    // used here, such as 8, 32 and 640, give rows that are already multiples of four bytes.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3);
    mt.lSampleSize = vih->bmiHeader.biSizeImage;
    return mt;
}

// Bytes of a sample that tell samples apart: its stream, its number and a running pattern.
std::string SampleBytes(int stream, int number, size_t size) {
    std::string b(size, '\0');
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((stream * 31 + number * 7 + i) & 0xFF);
    // Shorter samples, such as the 3-byte sound chunk, carry the pattern alone. In longer ones the
    // number fills bytes 2 to 5, where the large-file test rewrites it for each frame and reads it
    // back.
    if (size >= 8) {
        b[0] = static_cast<char>('S');
        b[1] = static_cast<char>('0' + stream);
        memcpy(&b[2], &number, sizeof number);
    }
    return b;
}

// Our multiplexer between stand-in sources and our file writer, driven without a graph.
class AviMuxTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // An ASSERT that fails inside the base SetUp returns from that function alone, so the
        // failure has to be checked here before going on.
        if (HasFatalFailure()) return;
        ASSERT_EQ(CreateAviMux(mux_), S_OK);
        ASSERT_EQ(CreateFileWriter(writer_), S_OK);
        ASSERT_EQ(CreateObject(CLSID_MemoryAllocator, allocator_), S_OK);
        // One buffer of 1 MiB, enough for the largest frame sent, 640 x 480 x 3 = 921600 bytes.
        // With a single buffer, GetBuffer waits until the previous sample is released, so a
        // multiplexer that kept a sample would stall the next Send.
        ALLOCATOR_PROPERTIES want{1, 1 << 20, 1, 0}, got{};
        ASSERT_EQ(allocator_->SetProperties(&want, &got), S_OK);
        // The allocator hands out no buffers until it is committed.
        ASSERT_EQ(allocator_->Commit(), S_OK);
    }
    void TearDown() override {
        // Filters are stopped first, since pins refuse to disconnect while their filter is active.
        // The null checks matter because this also runs after a SetUp that failed part-way.
        if (mux_) mux_->Stop();
        if (writer_) writer_->Stop();
        for (auto& source : sources_) {
            ComPtr<IPin> out, peer;
            if (FindPin(source.Get(), PinQuery{PINDIR_OUTPUT}, 0, out) == S_OK && ConnectedPin(out.Get(), peer) == S_OK) {
                // Disconnect ends the connection at one pin, so both ends have to be told.
                peer->Disconnect();
                out->Disconnect();
            }
        }
        sources_.clear();
        if (muxOut_) {
            ComPtr<IPin> writerIn;
            if (ConnectedPin(muxOut_.Get(), writerIn) == S_OK) writerIn->Disconnect();
            muxOut_->Disconnect();
        }
        if (allocator_) allocator_->Decommit();
        allocator_.Reset();
        muxOut_.Reset();
        inputs_.clear();
        mux_.Reset();
        writer_.Reset();
        // The base fixture is torn down last, after the members here have dropped their COM
        // references.
        ComTest::TearDown();
    }

    // The multiplexer's output into the writer, for this file.
    void ConnectWriter(const std::wstring& path) {
        ComPtr<IFileSinkFilter> sink;
        ASSERT_EQ(writer_.As(sink), S_OK);
        // The writer is given its file name before the connection is made.
        ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
        ComPtr<IPin> writerIn;
        // The output pin is kept in muxOut_ so that TearDown can find and break this connection.
        ASSERT_EQ(FindPin(mux_.Get(), PinQuery{PINDIR_OUTPUT}, 0, muxOut_), S_OK);
        ASSERT_EQ(FindPin(writer_.Get(), PinQuery{PINDIR_INPUT}, 0, writerIn), S_OK);
        ASSERT_EQ(muxOut_->Connect(writerIn.Get(), nullptr), S_OK);
    }
    // A stand-in source connected with this type to the multiplexer's free input.
    void AddSource(const AM_MEDIA_TYPE& mt) {
        FakeCaptureFilter* fake = FakeCaptureFilter::Create({{L"Out", PINDIR_OUTPUT, nullptr}});
        ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Adopt(fake);
        ComPtr<IPin> out, in;
        ASSERT_EQ(FindPin(source.Get(), PinQuery{PINDIR_OUTPUT}, 0, out), S_OK);
        // Asking for an unconnected pin picks the free input. Sources therefore take the inputs in
        // the order they are added, and that order is also the stream number: the first becomes
        // 00dc or 00wb, the second 01wb.
        ASSERT_EQ(FindPin(mux_.Get(), PinQuery{PINDIR_INPUT, nullptr, nullptr, PinConnection::Unconnected}, 0, in), S_OK);
        // The caller keeps ownership of mt and can free it once this returns.
        ASSERT_EQ(out->Connect(in.Get(), &mt), S_OK);
        sources_.push_back(source);
        inputs_.push_back(in.As<IMemInputPin>());
        ASSERT_TRUE(inputs_.back());
    }
    void Start() {
        // Downstream first: the writer is ready before the multiplexer can send it anything.
        ASSERT_EQ(writer_->Pause(), S_OK);
        ASSERT_EQ(mux_->Pause(), S_OK);
        ASSERT_EQ(writer_->Run(0), S_OK);
        ASSERT_EQ(mux_->Run(0), S_OK);
    }
    // The multiplexer first: the writer then closes the file.
    void StopAll() {
        ASSERT_EQ(mux_->Stop(), S_OK);
        ASSERT_EQ(writer_->Stop(), S_OK);
    }
    // A negative start sends the sample without time stamps.
    HRESULT Send(size_t input, const std::string& bytes, REFERENCE_TIME start, bool key = true) {
        ComPtr<IMediaSample> sample;
        // Waits for the single buffer to come back from the previous sample. That buffer is
        // reused, so its length, times and key flag are all set again below, or values from the
        // last sample would leak into this one.
        HRESULT hr = allocator_->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (bytes.size() > static_cast<size_t>(sample->GetSize())) return E_OUTOFMEMORY;
        if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
        sample->SetActualDataLength(static_cast<long>(bytes.size()));
        // The stop time is one unit of 100 ns after the start, so the sample carries a valid,
        // non-empty interval and tells the multiplexer nothing useful about its duration.
        REFERENCE_TIME stop = start + 1;
        sample->SetTime(start < 0 ? nullptr : &start, start < 0 ? nullptr : &stop);
        sample->SetSyncPoint(key ? TRUE : FALSE);
        // An input number with no source behind it throws from at(). The result of Receive is
        // handed back, so tests can also check for refusals.
        return inputs_.at(input)->Receive(sample.Get());
    }

    TempFolder folder_;
    ComPtr<IBaseFilter> mux_, writer_;
    ComPtr<IMemAllocator> allocator_;
    ComPtr<IPin> muxOut_;
    std::vector<ComPtr<IBaseFilter>> sources_;
    // Indexed by stream number, in step with sources_.
    std::vector<ComPtr<IMemInputPin>> inputs_;
};

// The strh fields the tests look at.
struct StreamHeader {
    std::string Type;
    // Rate divided by Scale is the number of units per second, and Length counts those units:
    // frames for video, blocks for sound.
    uint32_t Scale, Rate, Length, SampleSize;
};
// The offsets are those of the AVI stream header: scale at 20, rate at 24, length at 32 and sample
// size at 44.
StreamHeader ReadStreamHeader(const RiffReader& r, const RiffReader::Chunk& strh) {
    return StreamHeader{r.Read(strh.Data, 4), r.U32(strh.Data + 20), r.U32(strh.Data + 24), r.U32(strh.Data + 32),
                        r.U32(strh.Data + 44)};
}

// The header of a file's first stream: RIFF, its hdrl list, the first strl list, its strh.
void ReadFirstStreamHeader(const std::wstring& path, StreamHeader* h) {
    RiffReader r(path);
    std::vector<RiffReader::Chunk> top, riff, hdrl, strl;
    ASSERT_TRUE(r.Walk(0, r.Size(), &top));
    // at() throws when a chunk is missing, which fails the test instead of reading outside the
    // vector.
    ASSERT_TRUE(r.Children(top.at(0), &riff));
    ASSERT_TRUE(r.Children(riff.at(0), &hdrl));
    // Entry 0 of hdrl is avih, so the first stream's list is entry 1.
    ASSERT_TRUE(r.Children(hdrl.at(1), &strl));
    *h = ReadStreamHeader(r, strl.at(0));
}

TEST_F(AviMuxTest, WritesHeadersChunksInArrivalOrderAndAllIndexes) {
    const std::wstring path = folder_.Path(L"layout.avi");
    ASSERT_NO_FATAL_FAILURE(ConnectWriter(path));
    AM_MEDIA_TYPE video = VideoType(32, 24, 333333), sound = PcmType(8000, 1, 8), unused = PcmType(44100, 2, 16);
    ASSERT_NO_FATAL_FAILURE(AddSource(video));
    ASSERT_NO_FATAL_FAILURE(AddSource(sound));
    ASSERT_NO_FATAL_FAILURE(AddSource(unused));
    ASSERT_NO_FATAL_FAILURE(Start());

    // Video frames of 2304 bytes, sound of odd sizes (padded in the file), in this order.
    struct Sent {
        size_t Input;
        std::string Id;
        std::string Bytes;
    };
    const std::vector<Sent> sent = {
        {0, "00dc", SampleBytes(0, 0, 32 * 24 * 3)}, {1, "01wb", SampleBytes(1, 0, 401)},
        {1, "01wb", SampleBytes(1, 1, 400)},         {0, "00dc", SampleBytes(0, 1, 32 * 24 * 3)},
        {1, "01wb", SampleBytes(1, 2, 3)},
    };
    for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(Send(sent[i].Input, sent[i].Bytes, i * 100000), S_OK) << i;
    ASSERT_NO_FATAL_FAILURE(StopAll());
    // Nothing more after the stop.
    EXPECT_EQ(Send(0, SampleBytes(0, 9, 16), 0), VFW_E_WRONG_STATE);

    RiffReader r(path);
    std::vector<RiffReader::Chunk> top, riff, hdrl, movi;
    ASSERT_TRUE(r.Walk(0, r.Size(), &top));
    ASSERT_EQ(Ids(top), std::vector<std::string>{"RIFF:AVI "});
    ASSERT_TRUE(r.Children(top[0], &riff));
    ASSERT_EQ(Ids(riff), (std::vector<std::string>{"LIST:hdrl", "LIST:movi", "idx1", "ix00", "ix01"}));
    ASSERT_TRUE(r.Children(riff[0], &hdrl));
    ASSERT_EQ(Ids(hdrl), (std::vector<std::string>{"avih", "LIST:strl", "LIST:strl", "LIST:strl", "LIST:odml"}));

    // avih: 33333 us a frame, flags with an index, 2 frames, 3 streams, 32x24.
    const uint64_t avih = hdrl[0].Data;
    EXPECT_EQ(hdrl[0].Size, 56u);
    EXPECT_EQ(r.U32(avih), 33333u);
    EXPECT_TRUE(r.U32(avih + 12) & 0x10);
    EXPECT_EQ(r.U32(avih + 16), 2u);
    EXPECT_EQ(r.U32(avih + 24), 3u);
    EXPECT_EQ(r.U32(avih + 32), 32u);
    EXPECT_EQ(r.U32(avih + 36), 24u);

    // Each stream: strh, strf as the connection's format, indx listing its standard indexes.
    struct Expected {
        const char* Type;
        uint32_t Scale, Rate, Length, SampleSize;
        std::string Format;
        uint32_t Parts;
        const char* ChunkId;
    };
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(video.pbFormat);
    std::string wave(reinterpret_cast<const char*>(sound.pbFormat), sizeof(WAVEFORMATEX));
    std::string wave2(reinterpret_cast<const char*>(unused.pbFormat), sizeof(WAVEFORMATEX));
    const Expected expected[] = {
        {"vids", 1, 30, 2, 0, std::string(reinterpret_cast<const char*>(&vih->bmiHeader), sizeof(BITMAPINFOHEADER)), 1,
         "00dc"},
        {"auds", 1, 8000, 804, 1, wave, 1, "01wb"},
        {"auds", 4, 176400, 0, 4, wave2, 0, "02wb"},
    };
    std::vector<uint64_t> standardIndexes;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<RiffReader::Chunk> strl;
        ASSERT_TRUE(r.Children(hdrl[i + 1], &strl));
        ASSERT_EQ(Ids(strl), (std::vector<std::string>{"strh", "strf", "indx"}));
        const StreamHeader h = ReadStreamHeader(r, strl[0]);
        EXPECT_EQ(h.Type, expected[i].Type);
        EXPECT_EQ(h.Scale, expected[i].Scale);
        EXPECT_EQ(h.Rate, expected[i].Rate);
        EXPECT_EQ(h.Length, expected[i].Length);
        EXPECT_EQ(h.SampleSize, expected[i].SampleSize);
        EXPECT_EQ(r.Read(strl[1].Data, strl[1].Size), expected[i].Format);
        const uint64_t indx = strl[2].Data;
        EXPECT_EQ(r.U16(indx), 4u);
        EXPECT_EQ(r.Read(indx + 3, 1), std::string(1, '\0')) << "an index of indexes";
        ASSERT_EQ(r.U32(indx + 4), expected[i].Parts);
        EXPECT_EQ(r.Read(indx + 8, 4), expected[i].ChunkId);
        if (expected[i].Parts) {
            standardIndexes.push_back(r.U64(indx + 24));
            EXPECT_EQ(r.U32(indx + 36), i == 0 ? 2u : 804u) << "duration of the part";
        }
    }
    std::vector<RiffReader::Chunk> odml;
    ASSERT_TRUE(r.Children(hdrl[4], &odml));
    ASSERT_EQ(Ids(odml), std::vector<std::string>{"dmlh"});
    EXPECT_EQ(r.U32(odml[0].Data), 2u);

    // movi: the samples as they came and nothing else; after idx1 a standard index per stream
    // that received any.
    ASSERT_TRUE(r.Children(riff[1], &movi));
    ASSERT_EQ(Ids(movi), (std::vector<std::string>{"00dc", "01wb", "01wb", "00dc", "01wb"}));
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(movi[i].Size, sent[i].Bytes.size()) << i;
        EXPECT_EQ(r.Read(movi[i].Data, movi[i].Size), sent[i].Bytes) << i;
    }
    ASSERT_EQ(standardIndexes.size(), 2u);
    EXPECT_EQ(standardIndexes[0], riff[3].Header);
    EXPECT_EQ(standardIndexes[1], riff[4].Header);
    const std::vector<std::vector<size_t>> chunksOf = {{0, 3}, {1, 2, 4}};
    for (size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const uint64_t ix = riff[3 + s].Data;
        EXPECT_EQ(r.U16(ix), 2u);
        EXPECT_EQ(r.Read(ix + 3, 1), std::string(1, '\1')) << "an index of chunks";
        ASSERT_EQ(r.U32(ix + 4), chunksOf[s].size());
        EXPECT_EQ(r.Read(ix + 8, 4), s == 0 ? "00dc" : "01wb");
        const uint64_t base = r.U64(ix + 12);
        for (size_t k = 0; k < chunksOf[s].size(); ++k) {
            const RiffReader::Chunk& c = movi[chunksOf[s][k]];
            EXPECT_EQ(base + r.U32(ix + 24 + 8 * k), c.Data) << k;
            EXPECT_EQ(r.U32(ix + 28 + 8 * k), c.Size) << k << " (a key frame: the top bit is clear)";
        }
    }

    // idx1: every chunk in file order, key frames, offsets from the 'movi' name.
    ASSERT_EQ(riff[2].Size, 16u * sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const uint64_t e = riff[2].Data + 16 * i;
        EXPECT_EQ(r.Read(e, 4), sent[i].Id) << i;
        EXPECT_EQ(r.U32(e + 4), 0x10u) << i;
        EXPECT_EQ(riff[1].Data - 4 + r.U32(e + 8), movi[i].Header) << i;
        EXPECT_EQ(r.U32(e + 12), sent[i].Bytes.size()) << i;
    }
    FreeMediaType(video);
    FreeMediaType(sound);
    FreeMediaType(unused);
}

// The video's rate: from the type, or from the time stamps where the type names none; with the
// sound (stream 1) as master, the frames over the sound's duration (10 x 0.2 s).
TEST_F(AviMuxTest, VideoRateFollowsTheTypeOrTheTimeStamps) {
    struct Case {
        LONG Master;
        REFERENCE_TIME FrameTime;
        double Seconds;  // of the 10 frames
    };
    // In the third case ten sound chunks of 1600 bytes at 8000 bytes a second last 2 s, so ten
    // frames must spread over 2 s, which is 5 a second. In the last case the frames are stamped
    // 0.1 s apart, giving 10 a second.
    const Case cases[] = {{-1, 333333, 10 / 30.0}, {0, 333333, 10 / 30.0}, {1, 333333, 2.0},
                          {-1, 400000, 0.4},       {-1, 0, 10 * 0.1}};  // no rate in the type: the time stamps'
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(n);
        // Each case needs a multiplexer with no streams and no file. The first TearDown here
        // matches the SetUp gtest ran, and gtest's own TearDown matches the last SetUp.
        TearDown();
        SetUp();
        // The folder lives as long as the test object, across all cases, so each case gets its own
        // file name.
        const std::wstring path = folder_.Path(L"rate" + std::to_wstring(n) + L".avi");
        ComPtr<IConfigAviMux> config;
        ASSERT_EQ(mux_.As(config), S_OK);
        // Set before any source is connected, so stream 1 must be accepted as master even though
        // it does not exist yet.
        ASSERT_EQ(config->SetMasterStream(c.Master), S_OK);
        // Starts at a value that no case uses, so a call that left it untouched would be noticed.
        LONG master = -5;
        EXPECT_EQ(config->GetMasterStream(&master), S_OK);
        EXPECT_EQ(master, c.Master);
        ASSERT_NO_FATAL_FAILURE(ConnectWriter(path));
        AM_MEDIA_TYPE video = VideoType(8, 8, c.FrameTime), sound = PcmType(8000, 1, 8);
        ASSERT_NO_FATAL_FAILURE(AddSource(video));
        ASSERT_NO_FATAL_FAILURE(AddSource(sound));
        FreeMediaType(video);
        FreeMediaType(sound);
        ASSERT_NO_FATAL_FAILURE(Start());
        // The master stream cannot be changed once the filter has started.
        EXPECT_EQ(config->SetMasterStream(0), VFW_E_NOT_STOPPED);
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(Send(0, SampleBytes(0, i, 8 * 8 * 3), i * 1000000LL), S_OK);
            ASSERT_EQ(Send(1, SampleBytes(1, i, 1600), i * 2000000LL), S_OK);  // 0.2 s each
        }
        ASSERT_NO_FATAL_FAILURE(StopAll());

        StreamHeader h{};
        ASSERT_NO_FATAL_FAILURE(ReadFirstStreamHeader(path, &h));
        ASSERT_GT(h.Rate, 0u);
        // Compares durations, so the test does not depend on how the rate is split into Scale and
        // Rate. Ten frames of 333333 units last 0.333333 s, within the tolerance of 10 / 30, so a
        // rate rounded to 30 and the unrounded one both pass.
        EXPECT_NEAR(h.Length * static_cast<double>(h.Scale) / h.Rate, c.Seconds, 1e-6);
    }
}

// A video type without a frame duration and time stamps bunched together: the rate written at
// Stop comes from somewhere, not from a division by nothing.
TEST_F(AviMuxTest, NoFrameDurationAndBunchedTimeStampsStopCleanly) {
    const std::wstring path = folder_.Path(L"bunched.avi");
    ASSERT_NO_FATAL_FAILURE(ConnectWriter(path));
    AM_MEDIA_TYPE video = VideoType(8, 8, 0);
    ASSERT_NO_FATAL_FAILURE(AddSource(video));
    FreeMediaType(video);
    ASSERT_NO_FATAL_FAILURE(Start());
    // The integer division gives 1000 for the first four frames and 1001 for the fifth: five
    // frames within 100 ns.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Send(0, SampleBytes(0, i, 8 * 8 * 3), 1000 + i / 4), S_OK) << i;
    ASSERT_NO_FATAL_FAILURE(StopAll());

    StreamHeader h{};
    ASSERT_NO_FATAL_FAILURE(ReadFirstStreamHeader(path, &h));
    EXPECT_EQ(h.Length, 5u);
    // Checked with ASSERT because the next lines divide by it.
    ASSERT_GT(h.Scale, 0u);
    // The division drops the fraction, so this demands a rate of at least one whole frame a
    // second.
    EXPECT_GT(h.Rate / h.Scale, 0u);
    EXPECT_LE(h.Rate / h.Scale, 1000u);
}

// Samples the types do not foresee: no time stamps, time stamps going backwards, empty ones, a
// frame larger than the type's and sound of half a block. Each is written or skipped; the file
// reads back whole with what was written.
TEST_F(AviMuxTest, OddSamplesAreWrittenOrSkipped) {
    struct Case {
        const char* Name;
        size_t Input;
        size_t Bytes;
        REFERENCE_TIME Start;  // -1: none
        uint32_t Written;      // bytes of the chunk in the file, 0: none
    };
    // A frame here is 8 x 8 x 3 = 192 bytes and a sound block is 2. The frame of 384 bytes is
    // therefore expected to be cut to 192, and the 3 bytes of sound to one whole block of 2. The
    // empty samples must leave no chunk behind.
    const Case cases[] = {
        {"no time stamps", 0, 192, -1, 192},           {"sound without time stamps", 1, 40, -1, 40},
        {"a frame", 0, 192, 5000000, 192},             {"time going backwards", 0, 192, 1000000, 192},
        {"an empty frame", 0, 0, 2000000, 0},          {"empty sound", 1, 0, 2000000, 0},
        {"a frame twice the type's", 0, 384, 3000000, 192}, {"sound of a block and a half", 1, 3, 3000000, 2},
    };
    const std::wstring path = folder_.Path(L"odd.avi");
    ASSERT_NO_FATAL_FAILURE(ConnectWriter(path));
    AM_MEDIA_TYPE video = VideoType(8, 8, 333333), sound = PcmType(8000, 1, 16);
    ASSERT_NO_FATAL_FAILURE(AddSource(video));
    ASSERT_NO_FATAL_FAILURE(AddSource(sound));
    FreeMediaType(video);
    FreeMediaType(sound);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::string> expected;  // "00dc:192", in file order
    for (const Case& c : cases) {
        // Skipped and shortened samples must also return S_OK, because an error from Receive would
        // normally make a source stop sending.
        EXPECT_EQ(Send(c.Input, SampleBytes(static_cast<int>(c.Input), 1, c.Bytes), c.Start), S_OK) << c.Name;
        if (c.Written) expected.push_back((c.Input ? "01wb:" : "00dc:") + std::to_string(c.Written));
    }
    ASSERT_NO_FATAL_FAILURE(StopAll());

    RiffReader r(path);
    std::vector<RiffReader::Chunk> top, riff, movi;
    ASSERT_TRUE(r.Walk(0, r.Size(), &top));
    ASSERT_TRUE(r.Children(top.at(0), &riff));
    ASSERT_TRUE(r.Children(riff.at(1), &movi));
    std::vector<std::string> chunks;
    // The standard indexes at the end of movi are left out, so that just the samples are compared.
    for (const auto& c : movi)
        if (c.Id.substr(0, 2) != "ix") chunks.push_back(c.Id + ":" + std::to_string(c.Size));
    EXPECT_EQ(chunks, expected);
}

TEST_F(AviMuxTest, KeepsOneFreeInputAndRefusesWhatItCannotWrite) {
    // Lists the pins in the order the filter enumerates them, with their direction, so a
    // comparison covers number, order and names together.
    auto inputNames = [this] {
        std::vector<std::wstring> names;
        std::vector<ComPtr<IPin>> pins;
        EXPECT_EQ(ListPins(mux_.Get(), pins), S_OK);
        for (const auto& pin : pins) {
            PIN_INFO info{};
            pin->QueryPinInfo(&info);
            // QueryPinInfo adds a reference to the filter it reports, and the caller has to
            // release it.
            if (info.pFilter) info.pFilter->Release();
            names.push_back(std::wstring(info.dir == PINDIR_INPUT ? L"in " : L"out ") + info.achName);
        }
        return names;
    };
    EXPECT_EQ(inputNames(), (std::vector<std::wstring>{L"in Input 01", L"out AVI Out"}));

    // Types it cannot write are refused at QueryAccept and at the connection.
    AM_MEDIA_TYPE refused[5];
    // Each entry starts from a type built like the accepted ones and changes a single property, so
    // a refusal can be put down to that property.
    refused[0] = VideoType(8, 8, 333333);
    refused[0].formattype = FORMAT_VideoInfo2;
    refused[1] = PcmType(8000, 1, 8);
    reinterpret_cast<WAVEFORMATEX*>(refused[1].pbFormat)->wFormatTag = 3;  // IEEE float
    refused[2] = VideoType(8, 8, 333333);
    refused[2].majortype = MEDIATYPE_Interleaved;
    refused[3] = VideoType(8, 8, 333333);
    refused[3].majortype = MEDIATYPE_VBI;
    refused[4] = VideoType(0, 8, 333333);
    ComPtr<IPin> in;
    ASSERT_EQ(FindPin(mux_.Get(), PinQuery{PINDIR_INPUT}, 0, in), S_OK);
    // This source is not added to sources_, since none of its connections is meant to succeed and
    // TearDown has nothing to undo.
    FakeCaptureFilter* fake = FakeCaptureFilter::Create({{L"Out", PINDIR_OUTPUT, nullptr}});
    ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Adopt(fake);
    ComPtr<IPin> out;
    ASSERT_EQ(FindPin(source.Get(), PinQuery{PINDIR_OUTPUT}, 0, out), S_OK);
    for (size_t i = 0; i < 5; ++i) {
        // S_FALSE is the plain "no" of QueryAccept, while Connect reports the same refusal as an
        // error code.
        EXPECT_EQ(in->QueryAccept(&refused[i]), S_FALSE) << i;
        EXPECT_EQ(out->Connect(in.Get(), &refused[i]), VFW_E_TYPE_NOT_ACCEPTED) << i;
        FreeMediaType(refused[i]);
    }
    // A refused connection must not use up the free input or add another.
    EXPECT_EQ(inputNames().size(), 2u);

    // Video and sound connect, each leaving a new free input behind.
    AM_MEDIA_TYPE video = VideoType(8, 8, 333333), sound = PcmType(22050, 2, 16);
    ASSERT_NO_FATAL_FAILURE(AddSource(video));
    ASSERT_NO_FATAL_FAILURE(AddSource(sound));
    FreeMediaType(video);
    FreeMediaType(sound);
    EXPECT_EQ(inputNames(), (std::vector<std::wstring>{L"in Input 01", L"in Input 02", L"in Input 03", L"out AVI Out"}));
    ComPtr<IPin> found;
    // The pin's identifier for FindPin is the same text as its name.
    EXPECT_EQ(mux_->FindPin(L"Input 02", found.Put()), S_OK);

    // Without a file behind it, it cannot start; a pin without IStream cannot take its output.
    EXPECT_EQ(mux_->Pause(), VFW_E_NOT_CONNECTED);
    // The null renderer accepts samples through IMemInputPin but offers no IStream, which the
    // multiplexer needs so that it can go back and fill in its headers.
    ComPtr<IBaseFilter> nullRenderer;
    ASSERT_EQ(CreateObject(CLSID_NullRenderer, nullRenderer), S_OK);
    ComPtr<IPin> rendererIn, muxOut;
    ASSERT_EQ(FindPin(nullRenderer.Get(), PinQuery{PINDIR_INPUT}, 0, rendererIn), S_OK);
    ASSERT_EQ(FindPin(mux_.Get(), PinQuery{PINDIR_OUTPUT}, 0, muxOut), S_OK);
    EXPECT_EQ(muxOut->Connect(rendererIn.Get(), nullptr), VFW_E_NO_TRANSPORT);

    // The settings it offers are kept and read back; nonsense is refused.
    ComPtr<IConfigInterleaving> interleaving;
    ASSERT_EQ(mux_.As(interleaving), S_OK);
    EXPECT_EQ(interleaving->put_Mode(INTERLEAVE_FULL), S_OK);
    // Starts at a mode other than the one just set, so the check fails if get_Mode writes nothing.
    InterleavingMode mode = INTERLEAVE_NONE;
    EXPECT_EQ(interleaving->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, INTERLEAVE_FULL);
    EXPECT_EQ(interleaving->put_Mode(static_cast<InterleavingMode>(7)), E_INVALIDARG);
    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(mux_.As(config), S_OK);
    // -1 is accepted elsewhere as "no master", so -2 is the first value below the valid range.
    EXPECT_EQ(config->SetMasterStream(-2), E_INVALIDARG);
    EXPECT_EQ(config->SetOutputCompatibilityIndex(FALSE), S_OK);
    BOOL oldIndex = TRUE;
    EXPECT_EQ(config->GetOutputCompatibilityIndex(&oldIndex), S_OK);
    EXPECT_FALSE(oldIndex);
}

// Without the old index the file still holds the OpenDML indexes; a stream that never received
// anything is still described.
TEST_F(AviMuxTest, FileWithoutOldIndexAndWithoutSamplesIsStillWhole) {
    const std::wstring path = folder_.Path(L"empty.avi");
    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(mux_.As(config), S_OK);
    // With the old index switched off, no idx1 chunk may follow movi.
    ASSERT_EQ(config->SetOutputCompatibilityIndex(FALSE), S_OK);
    ASSERT_NO_FATAL_FAILURE(ConnectWriter(path));
    AM_MEDIA_TYPE video = VideoType(8, 8, 333333);
    ASSERT_NO_FATAL_FAILURE(AddSource(video));
    FreeMediaType(video);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(StopAll());

    RiffReader r(path);
    std::vector<RiffReader::Chunk> top, riff, movi;
    ASSERT_TRUE(r.Walk(0, r.Size(), &top));
    ASSERT_EQ(Ids(top), std::vector<std::string>{"RIFF:AVI "});
    ASSERT_TRUE(r.Children(top[0], &riff));
    ASSERT_EQ(Ids(riff), (std::vector<std::string>{"LIST:hdrl", "LIST:movi"}));
    ASSERT_TRUE(r.Children(riff[1], &movi));
    // Without samples there is no standard index either, so movi holds nothing but its name.
    EXPECT_TRUE(movi.empty());
}

// Past 1 GB the file goes on in RIFF 'AVIX' parts, each with its own standard indexes, all listed
// in the streams' indexes; the file is kept for the host check (ffprobe reads it whole).
TEST_F(AviMuxTest, LargeRecordingGoesOnInFurtherRiffParts) {
    Watchdog dog("large AVI file", 240000);
    const std::string folder = ArtifactPath("media_large");
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string name = folder + "\\large.avi";
    DeleteFileA(name.c_str());
    // The manifest is written at the very end, so removing the old one first means a run that
    // stops early leaves none behind to describe its file.
    DeleteFileA((folder + "\\manifest.txt").c_str());
    std::wstring path;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended into other
    // characters.
    for (char c : name) path += static_cast<wchar_t>(static_cast<unsigned char>(c));

    ASSERT_NO_FATAL_FAILURE(ConnectWriter(path));
    AM_MEDIA_TYPE video = VideoType(640, 480, 333333), sound = PcmType(44100, 2, 16);
    ASSERT_NO_FATAL_FAILURE(AddSource(video));
    ASSERT_NO_FATAL_FAILURE(AddSource(sound));
    FreeMediaType(video);
    FreeMediaType(sound);
    ASSERT_NO_FATAL_FAILURE(Start());
    // 80 s at 30 frames per second: 2.2 GB; a 1/30 s sound sample with each frame.
    constexpr int kFrames = 2400;
    // A thirtieth of a second of sound is 44100 / 30 = 1470 blocks of 4 bytes, which makes 5880.
    constexpr size_t kFrameBytes = 640 * 480 * 3, kSoundBytes = 5880;
    // The frame is built once and just its number is replaced in the loop, which avoids filling
    // 900 KB anew for each of the 2400 frames.
    std::string frame = SampleBytes(0, 0, kFrameBytes);
    const std::string soundBytes = SampleBytes(1, 0, kSoundBytes);
    for (int i = 0; i < kFrames; ++i) {
        memcpy(&frame[2], &i, sizeof i);
        ASSERT_EQ(Send(0, frame, i * 333333LL), S_OK) << i;
        ASSERT_EQ(Send(1, soundBytes, i * 333333LL), S_OK) << i;
    }
    ASSERT_NO_FATAL_FAILURE(StopAll());

    RiffReader r(path);
    // The frames alone make 2400 x 921600 = 2211840000 bytes, so a smaller file must have lost
    // some.
    ASSERT_GT(r.Size(), 2200000000ull);
    std::vector<RiffReader::Chunk> top;
    ASSERT_TRUE(r.Walk(0, r.Size(), &top));
    // A part may hold at most 1073741824 bytes, as checked below, so more than 2.2 GB cannot fit
    // into two.
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ(top[0].Form, "AVI ");
    for (size_t i = 1; i < top.size(); ++i) EXPECT_EQ(top[i].Form, "AVIX") << i;
    for (const auto& part : top) EXPECT_LE(part.Size, 1u << 30);

    // The video's index of parts: each entry a standard index of '00dc' chunks in that part, the
    // frames numbered on from part to part.
    std::vector<RiffReader::Chunk> riff, hdrl, strl;
    ASSERT_TRUE(r.Children(top[0], &riff));
    ASSERT_TRUE(r.Children(riff.at(0), &hdrl));
    ASSERT_TRUE(r.Children(hdrl.at(1), &strl));
    const uint64_t indx = strl.at(2).Data;
    const uint32_t parts = r.U32(indx + 4);
    // Video is sent all through the recording, so each RIFF part must have its own entry in the
    // video's index.
    EXPECT_EQ(parts, top.size());
    EXPECT_EQ(ReadStreamHeader(r, strl[0]).Length, static_cast<uint32_t>(kFrames));
    // Runs on across the parts, so a frame that is lost, repeated or out of order at a boundary
    // shows up as a wrong number.
    int next = 0;
    for (uint32_t p = 0; p < parts; ++p) {
        SCOPED_TRACE(p);
        // Here ix is the offset of the chunk's header, so its fields lie 8 bytes further on than
        // in the layout test, which starts from Data.
        const uint64_t ix = r.U64(indx + 24 + 16 * p);
        ASSERT_EQ(r.Read(ix, 4), "ix00");
        const uint32_t entries = r.U32(ix + 8 + 4);
        EXPECT_EQ(r.U32(indx + 24 + 16 * p + 12), entries) << "duration";
        const uint64_t base = r.U64(ix + 8 + 12);
        for (uint32_t k = 0; k < entries; ++k, ++next) {
            // The offset leads to the frame's bytes, so the chunk's name lies 8 bytes before it
            // and its size 4 bytes before it.
            const uint64_t data = base + r.U32(ix + 8 + 24 + 8 * k);
            ASSERT_EQ(r.Read(data - 8, 4), "00dc") << k;
            ASSERT_EQ(r.U32(data - 4), kFrameBytes);
            // Bytes 2 to 5 of the frame hold the number copied in before sending.
            ASSERT_EQ(static_cast<int>(r.U32(data + 2)), next) << k;
        }
    }
    // The loop proves that the listed frames are in order; this proves that none is missing at the
    // end.
    EXPECT_EQ(next, kFrames);

    FILE* manifest = fopen((folder + "\\manifest.txt").c_str(), "wb");
    ASSERT_TRUE(manifest);
    // The line gives the file, the number of frames and the bytes of sound: 2400 x 5880 =
    // 14112000.
    fprintf(manifest, "large.avi synthetic %d %lu\n", kFrames, static_cast<unsigned long>(kFrames * kSoundBytes));
    fclose(manifest);
}

}  // namespace
