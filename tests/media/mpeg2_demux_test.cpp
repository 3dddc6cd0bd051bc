// Our MPEG-2 demultiplexer and stream writer, and the demultiplexer output formats the capture
// graph builder sets: fed with program streams cut at awkward places, checked byte for byte.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "media/standins/dump_writer.h"
#include "media/standins/mpeg2_demux.h"
#include "media/object_creation.h"
#include "media/stream_filter.h"
#include "simcam/program_stream.h"

namespace {

// Each COM pointer in a test must be released before CoUninitialize runs, so a ComScope is
// declared ahead of them: C++ destroys locals and members in reverse order, which makes this one
// go last.
struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// Little-endian field writer for the expected blocks.
struct Bytes {
    // Every writer appends here and returns the object itself, so a block is written as one chain
    // in field order. Nothing is padded or aligned, which means that a gap in the real structure
    // has to be written out as zeros.
    std::vector<BYTE> b;
    Bytes& U16(unsigned v) { return Raw({BYTE(v), BYTE(v >> 8)}); }
    Bytes& U32(unsigned long v) { return Raw({BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}); }
    // The low half goes first, as little-endian order requires: 333667 is 0x51763 and is stored as
    // 63 17 05 00 00 00 00 00.
    Bytes& U64(unsigned long long v) { return U32(static_cast<unsigned long>(v)).U32(static_cast<unsigned long>(v >> 32)); }
    Bytes& Raw(std::initializer_list<BYTE> v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& Hex(const char* text) {
        // Takes two digits at a time, so "01b3" appends 0x01 and 0xB3. Testing text[i] before
        // text[i + 1] keeps the loop from reading past the terminator, and an odd last digit is
        // dropped.
        for (size_t i = 0; text[i] && text[i + 1]; i += 2) b.push_back(static_cast<BYTE>(std::stoul(std::string(text + i, 2), nullptr, 16)));
        return *this;
    }
};

TEST(DemuxFormats, VideoIsTheMpeg2VideoInfoByteForByte) {
    Bytes e;
    e.U32(0).U32(0).U32(720).U32(480);      // source rectangle
    e.U32(0).U32(0).U32(0).U32(0);          // target rectangle
    // The time per frame is in units of 100 ns: 333667 is about 33.37 ms, or 29.97 frames a
    // second.
    e.U32(4000000).U32(0).U64(333667);      // bit rate, bit error rate, time per frame
    e.U32(0).U32(0).U32(4).U32(3).U32(0).U32(0);  // interlace, copy protection, 4:3, control, reserved
    // These fields are the 40-byte BITMAPINFOHEADER, whose first field is its own size. It ends
    // the VIDEOINFOHEADER2 part at 32 + 16 + 24 + 40 = 112 bytes.
    e.U32(40).U32(720).U32(480).U16(0).U16(0).U32(0).U32(0).U32(2000).U32(53031).U32(0).U32(0);
    // The header size of 86 must equal the number of bytes in the hex text below, since a reader
    // of the format uses it to find where the sequence header ends.
    e.U32(455832).U32(86).U32(2).U32(2).U32(0);  // time code, header size, profile, level, flags
    e.Hex("000001b32d01e02409c4238110111112121213131313141414141415151515151516161616161616171717171717171718181819181818"
          "191a1a1a1a191b1b1b1b1b1c1c1c1c1e1e1e1f1f21000001b5148200010000");
    // Checks the expected block itself before it is compared: 112 bytes of video info, 20 for
    // these five fields and 86 of sequence header make 218. A slip in the table above fails here
    // and not as a puzzling mismatch.
    ASSERT_EQ(e.b.size(), 218u);
    EXPECT_EQ(Mpeg2VideoFormatBlock(), e.b);

    std::vector<BYTE> block = Mpeg2VideoFormatBlock();
    const AM_MEDIA_TYPE mt = DemuxVideoType(block);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_MPEG2_VIDEO);
    EXPECT_EQ(mt.formattype, FORMAT_MPEG2Video);
    EXPECT_TRUE(mt.bFixedSizeSamples);
    EXPECT_FALSE(mt.bTemporalCompression);
    EXPECT_EQ(mt.lSampleSize, 0u);
    EXPECT_EQ(mt.pUnk, nullptr);
    EXPECT_EQ(mt.cbFormat, 218u);
}

TEST(DemuxFormats, AudioIsTheMpeg1LayerTwoWaveFormatByteForByte) {
    Bytes e;
    // The fields agree with one another: 256000 bits a second is 32000 bytes a second, and a Layer
    // II frame of 1152 samples at 48000 Hz lasts 24 ms, which gives the block size of 768. The
    // last value, 22, counts the bytes that follow this 18-byte WAVEFORMATEX.
    e.U16(0x0050).U16(2).U32(48000).U32(32000).U16(768).U16(0).U16(22);
    e.U16(2).U32(256000).U16(1).U16(1).U16(1).U16(0x001C).U32(0).U32(0);
    // 18 bytes of WAVEFORMATEX and the 22 announced in its last field.
    ASSERT_EQ(e.b.size(), 40u);
    EXPECT_EQ(Mpeg1AudioFormatBlock(), e.b);
    std::vector<BYTE> block = Mpeg1AudioFormatBlock();
    const AM_MEDIA_TYPE mt = DemuxAudioType(block);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_MPEG2_AUDIO);
    EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
    EXPECT_TRUE(mt.bFixedSizeSamples);
    EXPECT_EQ(mt.cbFormat, 40u);
}

// Keeps every byte it is given.
class Collector final : public StreamFilter {
public:
    Collector() : StreamFilter(GUID_NULL) { AddInput(L"In"); }
    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE&) override { return S_OK; }
    // Appends only the actual data length, because a sample's buffer can be larger than what it
    // carries; the short last sample of a stream would otherwise add stale bytes. The sample is
    // not kept, so its buffer can go back to the allocator.
    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        std::lock_guard<std::mutex> g(lock_);
        bytes_.insert(bytes_.end(), p, p + sample->GetActualDataLength());
        return S_OK;
    }
    // Returns a copy made under the lock, so a test can compare it while samples may still arrive
    // on another thread.
    std::vector<BYTE> Bytes() {
        std::lock_guard<std::mutex> g(lock_);
        return bytes_;
    }

protected:
    bool IsRenderer() const override { return true; }

private:
    std::mutex lock_;
    std::vector<BYTE> bytes_;
};

// Hands the bytes to the pin in samples of the given size.
void Feed(IPin* pin, const std::vector<BYTE>& bytes, long chunk) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_TRUE(SUCCEEDED(CreateObject(CLSID_MemoryAllocator, allocator)));
    // Two buffers of chunk bytes, alignment 1, no prefix. GetBuffer waits while both are in use,
    // so a receiver that held on to its samples would stall the loop.
    ALLOCATOR_PROPERTIES want{2, chunk, 1, 0}, got{};
    ASSERT_TRUE(SUCCEEDED(allocator->SetProperties(&want, &got)));
    ASSERT_TRUE(SUCCEEDED(allocator->Commit()));
    ComPtr<IMemInputPin> input;
    ASSERT_EQ(pin->QueryInterface(IID_IMemInputPin, input.PutVoid()), S_OK);
    for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(chunk)) {
        ComPtr<IMediaSample> sample;
        ASSERT_TRUE(SUCCEEDED(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0)));
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        // The last sample carries the remainder: 5000 bytes in chunks of 1536 make three full
        // samples and one of 392.
        const long n = static_cast<long>(std::min<size_t>(static_cast<size_t>(chunk), bytes.size() - at));
        memcpy(p, bytes.data() + at, static_cast<size_t>(n));
        sample->SetActualDataLength(n);
        ASSERT_EQ(input->Receive(sample.Get()), S_OK);
    }
    allocator->Decommit();
}

class DemuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CreateObject(CLSID_FilterGraph, graph_)));
        ASSERT_EQ(CreateMpeg2Demultiplexer(demux_), S_OK);
        ASSERT_EQ(graph_->AddFilter(demux_.Get(), L"MPEG2 Demux"), S_OK);
        Mpeg2CaptureBuilder builder;
        // Has to come before the loop, which looks up the output pins by the names MpegVideo and
        // MpegAudio.
        ASSERT_EQ(builder.ConfigureDemux(demux_.Get()), S_OK);
        for (int i = 0; i < 2; ++i) {
            collectors_[i] = new Collector;
            ComPtr<IBaseFilter> f = ComPtr<IBaseFilter>::Adopt(collectors_[i]);
            // This reference keeps the filter alive for as long as the raw pointer in collectors_
            // is used. Index 0 takes video and index 1 audio throughout the fixture.
            filters_.push_back(f);
            ASSERT_EQ(graph_->AddFilter(f.Get(), i == 0 ? L"V" : L"A"), S_OK);
            ComPtr<IPin> out, in;
            ASSERT_EQ(demux_->FindPin(i == 0 ? L"MpegVideo" : L"MpegAudio", out.Put()), S_OK);
            ASSERT_EQ(f->FindPin(L"In", in.Put()), S_OK);
            ASSERT_EQ(graph_->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
        }
    }
    void Pause() {
        // Downstream filters go first, so that the collectors are ready to receive before the
        // demultiplexer can deliver anything.
        for (auto& f : filters_) ASSERT_EQ(f->Pause(), S_OK);
        ASSERT_EQ(demux_->Pause(), S_OK);
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT in SetUp has failed, so demux_ may still be null and
        // filters_ may hold fewer than two entries.
        if (demux_) demux_->Stop();
        for (auto& f : filters_) f->Stop();
    }

    // Must stay the first member: the pointers below are then released before COM is shut down.
    ComScope com_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IBaseFilter> demux_;
    Collector* collectors_[2] = {};
    std::vector<ComPtr<IBaseFilter>> filters_;
};

TEST_F(DemuxTest, OutputPinsCarryTheirStreamIdsAsElementaryStreams) {
    struct Case { const wchar_t* pin; ULONG id; };
    for (Case c : {Case{L"MpegVideo", 0xE0}, Case{L"MpegAudio", 0xC0}}) {
        ComPtr<IPin> pin;
        ASSERT_EQ(demux_->FindPin(c.pin, pin.Put()), S_OK);
        ComPtr<IMPEG2StreamIdMap> map;
        ASSERT_EQ(pin->QueryInterface(IID_IMPEG2StreamIdMap, map.PutVoid()), S_OK);
        ComPtr<IEnumStreamIdMap> maps;
        ASSERT_EQ(map->EnumStreamIdMap(maps.Put()), S_OK);
        STREAM_ID_MAP m[2] = {};
        ULONG n = 0;
        // Asks for two entries although one is expected, so that a second mapping on the pin would
        // show up in the count.
        maps->Next(2, m, &n);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(m[0].stream_id, c.id);
        EXPECT_EQ(m[0].dwMediaSampleContent, static_cast<DWORD>(MPEG2_PROGRAM_ELEMENTARY_STREAM));
    }
    // A name that is taken cannot be made again.
    ComPtr<IMpeg2Demultiplexer> config;
    ASSERT_EQ(demux_->QueryInterface(IID_IMpeg2Demultiplexer, config.PutVoid()), S_OK);
    std::vector<BYTE> block = Mpeg2VideoFormatBlock();
    AM_MEDIA_TYPE mt = DemuxVideoType(block);
    // A writable array, because CreateOutputPin takes the name as a non-const LPWSTR.
    wchar_t name[] = L"MpegVideo";
    ComPtr<IPin> again;
    EXPECT_TRUE(FAILED(config->CreateOutputPin(&mt, name, again.Put())));
}

TEST_F(DemuxTest, DeliversEachMappedStreamsPayloadWhereverTheSamplesAreCut) {
    // Three camera packs (video with padding) and one multiplexed pack of audio and video.
    std::vector<BYTE> stream, video, audio;
    // Input and expectation grow side by side from the same frame number: the pack goes into the
    // stream, the bare elementary frame into the expected video. Padding or header bytes let
    // through by the demultiplexer would therefore break the comparison.
    for (uint64_t frame = 14; frame < 17; ++frame) {
        BYTE pack[simcam::kProgramStreamPackBytes];
        ASSERT_EQ(simcam::WriteProgramStreamPack(pack, sizeof pack, frame), simcam::kProgramStreamPackBytes);
        stream.insert(stream.end(), pack, pack + sizeof pack);
        BYTE es[4096];
        const long n = simcam::WriteVideoElementaryFrame(es, sizeof es, frame);
        ASSERT_GT(n, 0);
        video.insert(video.end(), es, es + n);
    }
    BYTE frame[simcam::kMpegAudioFrameBytes];
    ASSERT_EQ(simcam::WriteMpegAudioFrame(frame, sizeof frame), simcam::kMpegAudioFrameBytes);
    audio.assign(frame, frame + sizeof frame);
    std::vector<BYTE> pack(4096);
    const long n = simcam::WriteProgramStreamPayload(pack.data(), static_cast<long>(pack.size()), 0xC0, 9000, frame,
                                                     sizeof frame);
    ASSERT_GT(n, 0);
    stream.insert(stream.end(), pack.begin(), pack.begin() + n);
    // A stream id nobody mapped is passed over.
    const long other = simcam::WriteProgramStreamPayload(pack.data(), static_cast<long>(pack.size()), 0xE1, 9000, frame,
                                                         sizeof frame);
    stream.insert(stream.end(), pack.begin(), pack.begin() + other);

    Pause();
    ComPtr<IPin> input;
    ASSERT_EQ(demux_->FindPin(L"MPEG-2 Stream", input.Put()), S_OK);
    Feed(input.Get(), stream, 1000);  // packets straddle the samples
    // Compared straight after Feed with no waiting, so delivery has to be finished by the time the
    // last Receive returns.
    EXPECT_EQ(collectors_[0]->Bytes(), video);
    EXPECT_EQ(collectors_[1]->Bytes(), audio);
}

TEST_F(DemuxTest, TakesOnlyAProgramStreamAtItsInput) {
    ComPtr<IPin> input;
    ASSERT_EQ(demux_->FindPin(L"MPEG-2 Stream", input.Put()), S_OK);
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
    EXPECT_EQ(input->QueryAccept(&mt), S_OK);
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    // S_FALSE is a success code, so the exact value is compared; SUCCEEDED would be true for a
    // refused type as well.
    EXPECT_EQ(input->QueryAccept(&mt), S_FALSE);
}

TEST(StreamWriter, StoresTheBytesUnchangedAndCutsSpaceSetAsideBeyondThem) {
    ComScope com;
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    const std::wstring file = std::wstring(dir) + L"orvanta-dump-test.mpg";
    // Space set aside beforehand (larger than what is written) must not stay in the file.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 100000;
    // Moving the pointer to 100000 and setting the end there gives the file that length without
    // writing any data.
    SetFilePointerEx(h, size, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    // The handle was opened with no sharing, so the writer could not open the file until it is
    // closed.
    CloseHandle(h);

    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(CreateStreamWriter(sink), S_OK);
    EXPECT_EQ(sink->SetFileName(L"", nullptr), E_INVALIDARG);
    // A refused name must leave the filter usable: the valid name is set on this same object next.
    EXPECT_TRUE(FAILED(sink->SetFileName(L"Z:\\no\\such\\folder\\x.mpg", nullptr)));
    ASSERT_EQ(sink->SetFileName(file.c_str(), nullptr), S_OK);
    ComPtr<IBaseFilter> writer = sink.As<IBaseFilter>();
    std::vector<BYTE> bytes(5000);
    // The low byte of i * 7 repeats every 256 bytes, and adding i >> 8 shifts each repeat: index 0
    // gives 0 and index 256 gives 1793, stored as 1. Lost or swapped blocks thus show up.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7 + (i >> 8));
    ComPtr<IPin> input;
    ASSERT_EQ(writer->FindPin(L"Input", input.Put()), S_OK);
    ASSERT_EQ(writer->Pause(), S_OK);
    Feed(input.Get(), bytes, 1536);
    ASSERT_EQ(writer->Stop(), S_OK);

    // Sharing only for reading makes this open fail while a handle with write access exists, so
    // the writer must have closed its file by the end of Stop.
    h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Larger than the 100000 bytes set aside, so a tail left in the file would be read back too
    // and make the sizes differ.
    std::vector<BYTE> back(200000);
    DWORD read = 0;
    ReadFile(h, back.data(), static_cast<DWORD>(back.size()), &read, nullptr);
    CloseHandle(h);
    back.resize(read);
    EXPECT_EQ(back, bytes);
    DeleteFileW(file.c_str());
}

}  // namespace
