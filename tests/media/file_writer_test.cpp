// Our file writer on its own: direct writes through the pin's IStream, samples through
// IMemInputPin, the file's life across pause and stop, and the answers to wrong use.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/capture_file.h"
#include "media/dshow_uuids.h"
#include "media/standins/file_writer.h"
#include "media/object_creation.h"
#include "tests/media/graph_fixture.h"
#include "tests/media/temp_files.h"

namespace {

// Makes one writer and keeps five views of it: the filter, its sink interface for the file name,
// its pin, and that pin's stream and sample input. A test names a file, pauses or runs the writer,
// sends bytes through the stream or as samples, stops it, and compares what is then on disk.
class FileWriterTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be asked for
        // here; otherwise the writer would be created although the fixture is not ready.
        if (HasFatalFailure()) return;
        path_ = folder_.Path(L"writer.bin");
        ASSERT_EQ(CreateFileWriter(writer_), S_OK);
        ASSERT_EQ(writer_.As(sink_), S_OK);
        ASSERT_EQ(writer_->FindPin(L"in", pin_.Put()), S_OK);
        ASSERT_EQ(pin_.As(stream_), S_OK);
        ASSERT_EQ(pin_.As(input_), S_OK);
    }
    // Runs also after a SetUp that stopped halfway, so writer_ may be null. Stop comes first,
    // since a test that failed while paused still has its file open. The interfaces are let go
    // before the base TearDown, because COM objects must not outlive the apartment they were made
    // in.
    void TearDown() override {
        if (writer_) writer_->Stop();
        input_.Reset();
        stream_.Reset();
        pin_.Reset();
        sink_.Reset();
        writer_.Reset();
        ComTest::TearDown();
    }

    HRESULT Write(const std::string& bytes) {
        ULONG done = 0;
        HRESULT hr = stream_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
        // After a success the count must be the whole length. After a failure done is compared
        // with itself, so only the returned code is left for the caller to check.
        EXPECT_EQ(done, SUCCEEDED(hr) ? bytes.size() : done);
        return hr;
    }
    // The position is copied out whatever the answer, from a p that starts at zero, so it means
    // something only after S_OK.
    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position = nullptr) {
        LARGE_INTEGER m;
        m.QuadPart = move;
        ULARGE_INTEGER p{};
        HRESULT hr = stream_->Seek(m, origin, &p);
        if (position) *position = p.QuadPart;
        return hr;
    }
    // A move of nothing from the current place reports the position and leaves it where it is.
    ULONGLONG Position() {
        ULONGLONG p = ~0ull;
        EXPECT_EQ(Seek(0, STREAM_SEEK_CUR, &p), S_OK);
        return p;
    }

    TempFolder folder_;
    std::wstring path_;
    ComPtr<IBaseFilter> writer_;
    ComPtr<IFileSinkFilter> sink_;
    ComPtr<IPin> pin_;
    ComPtr<IStream> stream_;
    ComPtr<IMemInputPin> input_;
};

TEST_F(FileWriterTest, WritesSeeksAndReadsBackThroughTheStream) {
    ASSERT_EQ(sink_->SetFileName(path_.c_str(), nullptr), S_OK);
    EXPECT_EQ(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES) << "created before the graph pauses";
    ASSERT_EQ(writer_->Pause(), S_OK);
    EXPECT_NE(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);

    // As a multiplexer does: room for a header, the data, then the header at the front.
    ASSERT_EQ(Write(std::string(12, '\0')), S_OK);
    ASSERT_EQ(Write("payload-one|payload-two"), S_OK);
    // 12 bytes of header room and 23 of payload make 35.
    EXPECT_EQ(Position(), 35u);
    ULONGLONG at = 0;
    ASSERT_EQ(Seek(0, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at, 0u);
    // Exactly the 12 bytes kept free, so the payload behind them stays untouched.
    ASSERT_EQ(Write("RIFFxxxxAVI "), S_OK);
    // 35 - 11 = 24, the first byte of "payload-two": 12 for the header, 11 for "payload-one" and 1
    // for the bar.
    ASSERT_EQ(Seek(-11, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at, 24u);

    char back[16] = {};
    ULONG read = 0;
    // The full count was there, hence S_OK. The bytes carry no terminator, so the strings here are
    // built with the count read.
    EXPECT_EQ(stream_->Read(back, 11, &read), S_OK);
    EXPECT_EQ(std::string(back, read), "payload-two");
    // Reading on at the end gives what there is and S_FALSE.
    EXPECT_EQ(stream_->Read(back, sizeof back, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
    // Five bytes remain from 30 to 35. A read that gets fewer than it asked for still delivers
    // them, but answers S_FALSE.
    ASSERT_EQ(Seek(30, STREAM_SEEK_SET), S_OK);
    EXPECT_EQ(stream_->Read(back, sizeof back, &read), S_FALSE);
    EXPECT_EQ(std::string(back, read), "d-two");
    ASSERT_EQ(Seek(4, STREAM_SEEK_SET), S_OK);
    EXPECT_EQ(stream_->Read(back, 8, &read), S_OK);
    EXPECT_EQ(std::string(back, read), "xxxxAVI ");

    STATSTG stat{};
    // With STATFLAG_DEFAULT the name comes back in task memory that the caller frees;
    // STATFLAG_NONAME, used in other tests, leaves it out.
    ASSERT_EQ(stream_->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 35u);
    ASSERT_TRUE(stat.pwcsName);
    EXPECT_EQ(std::wstring(stat.pwcsName), path_);
    CoTaskMemFree(stat.pwcsName);
    EXPECT_EQ(stream_->Commit(STGC_DEFAULT), S_OK);

    // Nothing feeds the writer, so Stop closes the file.
    ASSERT_EQ(writer_->Stop(), S_OK);
    EXPECT_EQ(ReadWholeFile(path_), std::string("RIFFxxxxAVI payload-one|payload-two"));
    // The stream pointer outlives the file: after Stop the call still arrives, but no file is open
    // behind it.
    EXPECT_EQ(Write("late"), E_UNEXPECTED);
}

// Each wrong use gets its own answer and changes nothing in the file.
TEST_F(FileWriterTest, AnswersWrongUse) {
    // No file open before the graph pauses.
    char byte = 0;
    ULONG n = 0;
    STATSTG stat{};
    ULARGE_INTEGER size{};
    EXPECT_EQ(Write("x"), E_UNEXPECTED);
    EXPECT_EQ(stream_->Read(&byte, 1, &n), E_UNEXPECTED);
    EXPECT_EQ(Seek(0, STREAM_SEEK_SET), E_UNEXPECTED);
    EXPECT_EQ(stream_->SetSize(size), E_UNEXPECTED);
    EXPECT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), E_UNEXPECTED);
    EXPECT_EQ(writer_->Pause(), E_UNEXPECTED) << "paused without a file name";

    EXPECT_EQ(sink_->SetFileName(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(sink_->SetFileName(L"", nullptr), E_INVALIDARG);
    ASSERT_EQ(sink_->SetFileName(path_.c_str(), nullptr), S_OK);
    ASSERT_EQ(writer_->Pause(), S_OK);
    // Paused already counts as not stopped: the file is open under the first name, so the name
    // can't change until Stop.
    EXPECT_EQ(sink_->SetFileName(folder_.Path(L"other.bin").c_str(), nullptr), VFW_E_NOT_STOPPED);
    ASSERT_EQ(Write("0123456789"), S_OK);

    // Ten bytes are written, so the position is 10 and so is the end. The failed seeks below must
    // leave it there.
    const ULONGLONG before = Position();
    struct SeekCase { LONGLONG move; DWORD origin; };
    // The first three each land on -1: 0 - 1, 10 - 11 and 10 - 11. The fourth has an origin beyond
    // STREAM_SEEK_END, which is 2. The last would pass the largest signed 64-bit offset, since the
    // end is already at 10.
    for (const SeekCase& c : {SeekCase{-1, STREAM_SEEK_SET}, SeekCase{-11, STREAM_SEEK_CUR},
                              SeekCase{-11, STREAM_SEEK_END}, SeekCase{0, 3}, SeekCase{LLONG_MAX, STREAM_SEEK_END}}) {
        EXPECT_EQ(Seek(c.move, c.origin), STG_E_INVALIDFUNCTION) << c.move << " from " << c.origin;
    }
    EXPECT_EQ(Position(), before);
    EXPECT_EQ(stream_->Write(nullptr, 4, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream_->Read(nullptr, 4, &n), STG_E_INVALIDPOINTER);
    ComPtr<IStream> clone;
    EXPECT_EQ(stream_->Clone(clone.Put()), E_NOTIMPL);
    EXPECT_FALSE(clone);
    EXPECT_EQ(stream_->LockRegion(ULARGE_INTEGER{}, ULARGE_INTEGER{}, LOCK_WRITE), STG_E_INVALIDFUNCTION);

    ASSERT_EQ(writer_->Stop(), S_OK);
    // The refused calls between the write and Stop have neither added nor removed a byte.
    EXPECT_EQ(ReadWholeFile(path_), "0123456789");
    // A stopped writer takes a new name.
    EXPECT_EQ(sink_->SetFileName(folder_.Path(L"other.bin").c_str(), nullptr), S_OK);
}

TEST_F(FileWriterTest, RefusesAFileThatCannotBeMade) {
    const std::wstring sub = folder_.Path(L"sub");
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    const std::wstring path = sub + L"\\capture.avi";
    // A missing folder is reported when the name is given, while a missing file in an existing
    // folder is accepted below.
    EXPECT_EQ(sink_->SetFileName(folder_.Path(L"no such folder\\capture.avi").c_str(), nullptr),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    ASSERT_EQ(sink_->SetFileName(path.c_str(), nullptr), S_OK);
    EXPECT_EQ(FileSize(path), -1) << "looking at the name made a file";

    // The folder goes away before the graph starts: the state change fails and the graph hears
    // of it, since the platform's graph may report the start as a success all the same.
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CreateObject(CLSID_FilterGraph, graph), S_OK);
    ASSERT_EQ(graph->AddFilter(writer_.Get(), L"Writer"), S_OK);
    // The folder has to go after SetFileName, which would have refused the name otherwise. Only
    // opening the file at the state change can now fail.
    ASSERT_TRUE(RemoveDirectoryW(sub.c_str()));
    EXPECT_EQ(writer_->Pause(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // The failed Pause left the writer stopped, so Run tries to open the file again and meets the
    // same error.
    EXPECT_EQ(writer_->Run(0), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // Starts as running, so that State_Stopped can only come from the call.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(writer_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(Write("x"), E_UNEXPECTED);

    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(graph.As(events), S_OK);
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout of zero does not wait: the event must be in the queue by the time the state change
    // has returned. Its first parameter carries the same HRESULT that Pause gave.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(static_cast<HRESULT>(p1), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // An event's parameters may own memory, so each event fetched is given back this way.
    events->FreeEventParams(code, p1, p2);
    EXPECT_EQ(graph->RemoveFilter(writer_.Get()), S_OK);
}

TEST_F(FileWriterTest, ReportsItsFileAndType) {
    LPOLESTR name = nullptr;
    EXPECT_EQ(sink_->GetCurFile(&name, nullptr), E_FAIL);
    EXPECT_EQ(name, nullptr);

    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Stream;
    type.subtype = MEDIASUBTYPE_Avi;
    ASSERT_EQ(sink_->SetFileName(path_.c_str(), &type), S_OK);
    AM_MEDIA_TYPE got{};
    ASSERT_EQ(sink_->GetCurFile(&name, &got), S_OK);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::wstring(name), path_);
    CoTaskMemFree(name);
    EXPECT_TRUE(IsEqualGUID(got.majortype, MEDIATYPE_Stream));
    EXPECT_TRUE(IsEqualGUID(got.subtype, MEDIASUBTYPE_Avi));

    CLSID clsid{};
    ComPtr<IPersist> persist;
    ASSERT_EQ(writer_.As(persist), S_OK);
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_OrvantaFileWriter));
}

// Space set aside beforehand is written in place; at the end the file is as long as its data.
// A run that wrote nothing leaves the space as it was.
TEST_F(FileWriterTest, WritesIntoSpaceSetAsideAndEndsWithTheData) {
    // 1 MiB, far more than the tests write, so a file that was not cut to its data shows at once
    // by its length.
    constexpr DWORDLONG kReserved = 1 << 20;
    ASSERT_EQ(AllocateCaptureFile(path_.c_str(), kReserved), S_OK);
    ASSERT_EQ(sink_->SetFileName(path_.c_str(), nullptr), S_OK);

    ASSERT_EQ(writer_->Pause(), S_OK);
    ASSERT_EQ(writer_->Stop(), S_OK);
    EXPECT_EQ(FileSize(path_), static_cast<long long>(kReserved));

    // Run straight from stopped opens the file too, without a Pause before it. The stream starts
    // at 0, not behind the reserved space.
    ASSERT_EQ(writer_->Run(0), S_OK);
    EXPECT_EQ(Position(), 0u);
    ASSERT_EQ(Write(std::string(300, 'a')), S_OK);
    STATSTG stat{};
    ASSERT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 300u) << "the stream ends where its data ends";
    ASSERT_EQ(writer_->Stop(), S_OK);
    EXPECT_EQ(FileSize(path_), 300);

    // SetSize makes the stream that long, even shorter than written.
    ASSERT_EQ(writer_->Pause(), S_OK);
    ASSERT_EQ(Write(std::string(200, 'b')), S_OK);
    ULARGE_INTEGER size;
    size.QuadPart = 150;
    ASSERT_EQ(stream_->SetSize(size), S_OK);
    EXPECT_EQ(Position(), 200u) << "SetSize does not move the position";
    ASSERT_EQ(writer_->Stop(), S_OK);
    EXPECT_EQ(ReadWholeFile(path_), std::string(150, 'b'));
}

// Stream samples carry their byte offset as start time; a sample without one follows the last.
TEST_F(FileWriterTest, WritesSamplesAtTheirOffsets) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               allocator.PutVoid()),
              S_OK);
    // Three buffers of 64 bytes, so a string given to send below must not be longer than 64. The
    // test plays the upstream filter, and so brings and commits the allocator itself; GetBuffer
    // fails on one not committed.
    ALLOCATOR_PROPERTIES want{3, 64, 1, 0}, got{};
    ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(input_->NotifyAllocator(allocator.Get(), FALSE), S_OK);
    ASSERT_EQ(sink_->SetFileName(path_.c_str(), nullptr), S_OK);
    ASSERT_EQ(writer_->Run(0), S_OK);

    // Returns nothing because ASSERT_EQ leaves with a plain return; a failure in here ends this
    // one send, not the test.
    auto send = [&](const std::string& bytes, LONGLONG offset) {
        ComPtr<IMediaSample> sample;
        ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        ASSERT_EQ(sample->GetPointer(&data), S_OK);
        memcpy(data, bytes.data(), bytes.size());
        ASSERT_EQ(sample->SetActualDataLength(static_cast<long>(bytes.size())), S_OK);
        REFERENCE_TIME start = offset, stop = offset + static_cast<LONGLONG>(bytes.size());
        // A negative offset stands for a sample without times, which SetTime is told by two null
        // pointers.
        ASSERT_EQ(sample->SetTime(offset < 0 ? nullptr : &start, offset < 0 ? nullptr : &stop), S_OK);
        EXPECT_EQ(input_->Receive(sample.Get()), S_OK);
    };
    // Ten dashes fill 0 to 10, "tail" goes to 10 to 14, and "HEAD" goes back over the first four
    // dashes. The "+" has no offset and lands at 4, where the last sample ended, not at 14, where
    // the file ends.
    send("----------", 0);
    send("tail", 10);
    send("HEAD", 0);
    send("+", -1);
    ASSERT_EQ(writer_->Stop(), S_OK);
    allocator->Decommit();
    EXPECT_EQ(ReadWholeFile(path_), "HEAD+-----tail");
}

}  // namespace
