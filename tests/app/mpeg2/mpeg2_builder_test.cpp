// The capture graph builder's MPEG-2 paths on the platform's graph with simulated devices:
// the stream writer, the demultiplexer, and the encoder and multiplexer searches.
#include <gtest/gtest.h>

#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "media/device_enumeration.h"
#include "media/filters.h"
#include "media/object_creation.h"
#include "media/pins.h"
#include "simcam/ks_pin.h"
#include "tests/support/simcam_devices.h"

namespace {

// Fails the test run instead of hanging it.
class Watchdog {
public:
    // Starts a one-shot timer (period 0) on the default timer queue. If it cannot be created,
    // timer_ stays null and the destructor has nothing to delete.
    explicit Watchdog(DWORD ms) {
        timer_ = CreateTimerQueueTimer(&handle_, nullptr, Expired, nullptr, ms, 0, 0) ? handle_ : nullptr;
    }
    ~Watchdog() {
        // INVALID_HANDLE_VALUE makes the call wait for a callback that is already running, so none
        // outlives the object.
        if (timer_) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    }

private:
    // Runs on a thread pool thread, so it fires even while the test thread is stuck inside a graph
    // call. It ends the whole process with code 3, because a blocked thread could not report a
    // failure itself.
    static void CALLBACK Expired(void*, BOOLEAN) {
        fprintf(stderr, "watchdog: the test took too long\n");
        ExitProcess(3);
    }
    HANDLE handle_ = nullptr, timer_ = nullptr;
};

// Keeps the thread in a single-threaded apartment for as long as it lives. Declare it before every
// COM pointer in the same scope: destruction runs backwards, so the pointers are released before
// CoUninitialize.
struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// Converts to the ANSI code page for comparison with plain literals. The zeroed buffer with one
// byte held back keeps the result terminated.
std::string Narrow(const wchar_t* w) {
    char buf[256] = {};
    WideCharToMultiByte(CP_ACP, 0, w, -1, buf, sizeof buf - 1, nullptr, nullptr);
    return buf;
}

// The name the filter has in its graph, or an empty string for a null filter or a failed query.
std::string FilterName(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info))) return std::string();
    // QueryFilterInfo hands out a counted reference to the graph; without this release the graph
    // would never be freed.
    if (info.pGraph) info.pGraph->Release();
    return Narrow(info.achName);
}

std::string PinName(IPin* pin) {
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return std::string();
    // As with the filter's graph, the owning filter comes back with a reference that the caller
    // must give up.
    if (info.pFilter) info.pFilter->Release();
    return Narrow(info.achName);
}

// Walks the video input category and binds the first device with this friendly name. A match that
// fails to bind is passed over and the search goes on; null means that none could be bound. The
// filter is not in a graph yet.
ComPtr<IBaseFilter> BindCamera(const std::string& name) {
    ComPtr<IEnumMoniker> monikers;
    if (EnumerateCategory(CLSID_VideoInputDeviceCategory, monikers) != S_OK) return nullptr;
    ComPtr<IMoniker> moniker;
    while (NextMoniker(monikers.Get(), moniker) == S_OK) {
        char friendly[128] = {};
        ReadFriendlyName(moniker.Get(), friendly, sizeof friendly);
        ComPtr<IBaseFilter> filter;
        if (name == friendly && SUCCEEDED(BindToFilter(moniker.Get(), filter))) return filter;
    }
    return nullptr;
}

// The filter connected to this pin of the filter, or none.
ComPtr<IBaseFilter> Downstream(IBaseFilter* filter, const std::string& pinName) {
    std::vector<ComPtr<IPin>> pins;
    ListPins(filter, pins);
    for (ComPtr<IPin>& p : pins) {
        // Names are compared exactly. A pin of the right name that is unconnected does not end the
        // search, so null covers both a missing and a free pin.
        if (PinName(p.Get()) != pinName) continue;
        ComPtr<IPin> peer;
        ComPtr<IBaseFilter> owner;
        if (ConnectedPin(p.Get(), peer) == S_OK && OwningFilter(peer.Get(), owner) == S_OK) return owner;
    }
    return nullptr;
}

// Each test gets an empty platform graph with the builder attached to it. UseDevices then supplies
// the camera, and the checks follow the connections from its pins downstream.
class Mpeg2BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CreateObject(CLSID_FilterGraph, graph_)));
        // The builder's constructor has already filled this in, which is why com_ has to be
        // constructed before builder_.
        ASSERT_TRUE(builder_.InnerBuilder);
        ASSERT_EQ(builder_.SetFiltergraph(graph_.Get()), S_OK);
    }
    // Also runs after a failed SetUp, when graph_ may be null. Streaming is stopped before the
    // members release their filters, since a test can end early while the graph runs.
    void TearDown() override {
        if (graph_) {
            ComPtr<IMediaControl> control;
            if (SUCCEEDED(graph_.As(control))) control->Stop();
            StopAllFilters(graph_.Get());
        }
        UseDefaultSimulatedDevices();
    }

    // Sets up the devices and puts the camera "Cam" into the graph.
    void UseDevices(const std::vector<SimDevice>& devices) {
        // The devices must be registered before the camera can be bound by name, so each list
        // needs a camera called "Cam". A failed assertion leaves only this helper, and the test
        // itself goes on.
        ASSERT_TRUE(UseSimulatedDevices(devices));
        camera_ = BindCamera("Cam");
        ASSERT_TRUE(camera_);
        ASSERT_EQ(graph_->AddFilter(camera_.Get(), L"Cam"), S_OK);
    }

    // Sorted, so comparisons do not depend on the order in which the graph lists its filters.
    std::vector<std::string> Names() {
        std::vector<ComPtr<IBaseFilter>> filters;
        ListFilters(graph_.Get(), filters);
        std::vector<std::string> names;
        for (auto& f : filters) names.push_back(FilterName(f.Get()));
        std::sort(names.begin(), names.end());
        return names;
    }
    bool Has(const std::string& name) {
        const auto names = Names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Returns a path in the temporary folder and deletes what an earlier run left there. It
    // creates no file; the writer does that.
    std::wstring TempFile(const wchar_t* name) {
        wchar_t dir[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, dir);
        std::wstring path = std::wstring(dir) + name;
        DeleteFileW(path.c_str());
        return path;
    }

    // The order matters: members are destroyed from the last to the first, so the camera, the
    // builder and the graph are released while COM is still initialized. The watchdog allows 60
    // seconds from construction to destruction, set-up and tear-down included.
    ComScope com_;
    Watchdog dog_{60000};
    ComPtr<IGraphBuilder> graph_;
    Mpeg2CaptureBuilder builder_;
    ComPtr<IBaseFilter> camera_;
};

TEST_F(Mpeg2BuilderTest, AviOutputIsThePlatformsAndTheStreamSubtypeAddsOneDumpWriter) {
    const std::wstring avi = TempFile(L"orvanta-mpeg2-builder.avi");
    ComPtr<IBaseFilter> mux;
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(builder_.SetOutputFileName(&MEDIASUBTYPE_Avi, avi.c_str(), mux.Put(), sink.Put()), S_OK);
    EXPECT_TRUE(mux);
    EXPECT_TRUE(sink);
    EXPECT_FALSE(Has("Dump"));
    // AVI output is left to the platform's builder, so the builder's own sink stays empty.
    EXPECT_FALSE(builder_.StreamSink);

    const size_t before = Names().size();
    const std::wstring raw = TempFile(L"orvanta-mpeg2-builder.mpg");
    // A marker address that is never dereferenced. Finding it unchanged shows that the multiplexer
    // argument was not written at all, which a null start value could not tell from a write of
    // null.
    IBaseFilter* const untouched = reinterpret_cast<IBaseFilter*>(0x1234);
    IBaseFilter* muxOut = untouched;
    ComPtr<IFileSinkFilter> dump;
    ASSERT_EQ(builder_.SetOutputFileName(&Mpeg2StreamSubtype, raw.c_str(), &muxOut, dump.Put()), S_OK);
    EXPECT_EQ(muxOut, untouched);  // there is no multiplexer
    ASSERT_TRUE(dump);
    // The AVI filters are still in the graph, so the writer is counted against them: exactly one
    // more.
    EXPECT_EQ(Names().size(), before + 1);
    EXPECT_TRUE(Has("Dump"));
    EXPECT_TRUE(IsSameObject(dump, builder_.StreamSink));
    LPOLESTR name = nullptr;
    ASSERT_EQ(dump->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), raw);
    // GetCurFile allocates the name with the COM task allocator and the caller has to free it.
    CoTaskMemFree(name);

    // The stream subtype needs a file name, and a file name needs a subtype; either one missing is
    // an invalid argument.
    EXPECT_EQ(builder_.SetOutputFileName(&Mpeg2StreamSubtype, nullptr, &muxOut, dump.Put()), E_INVALIDARG);
    EXPECT_EQ(builder_.SetOutputFileName(nullptr, raw.c_str(), &muxOut, dump.Put()), E_INVALIDARG);
}

TEST_F(Mpeg2BuilderTest, VideoAndInterleavedRenderingNeverMakeADemultiplexer) {
    UseDevices({SimCamera("Cam", simcam::kMpeg2Pin)});
    for (const GUID* type : {&MEDIATYPE_Interleaved, &MEDIATYPE_Video}) {
        // The result is ignored on purpose: whether this camera can be rendered as such a type
        // does not matter, only that the MPEG-2 path stays out of it although the camera has an
        // MPEG-2 pin.
        builder_.RenderStream(&PIN_CATEGORY_PREVIEW, type, camera_.Get(), nullptr, nullptr);
        EXPECT_FALSE(Has("MPEG2 Demux"));
        EXPECT_FALSE(builder_.StreamSink);
    }
}

TEST_F(Mpeg2BuilderTest, ReleaseOnAFreshBuilderChangesNothing) {
    // Releasing with nothing held must be harmless. It clears only the MPEG-2 parts: the
    // platform's builder and the attached graph survive, so the builder can be used again.
    builder_.ReleaseMpeg2Filters();
    EXPECT_FALSE(builder_.StreamSink);
    EXPECT_FALSE(builder_.VideoEncoder);
    EXPECT_FALSE(builder_.Multiplexer);
    EXPECT_TRUE(builder_.InnerBuilder);
    EXPECT_TRUE(Names().empty());
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(builder_.GetFiltergraph(graph.Put()), S_OK);
    EXPECT_TRUE(IsSameObject(graph, graph_));
}

// The program stream goes straight into whichever sink the segment ends in.
TEST_F(Mpeg2BuilderTest, AnMpeg2PinConnectsStraightToTheWriterOrTheDemultiplexer) {
    UseDevices({SimCamera("Cam", simcam::kMpeg2Pin)});
    const std::wstring raw = TempFile(L"orvanta-mpeg2-straight.mpg");
    IBaseFilter* mux = nullptr;
    ComPtr<IFileSinkFilter> dump;
    ASSERT_EQ(builder_.SetOutputFileName(&Mpeg2StreamSubtype, raw.c_str(), &mux, dump.Put()), S_OK);
    // The file sink and the filter are two interfaces of one object; RenderStream takes the filter
    // side as the end of the segment.
    ComPtr<IBaseFilter> writer = dump.As<IBaseFilter>();
    ASSERT_EQ(builder_.RenderStream(nullptr, &MEDIATYPE_Stream, camera_.Get(), nullptr, writer.Get()), S_OK);
    EXPECT_TRUE(IsSameObject(Downstream(camera_.Get(), "MPEG-2"), writer));
    EXPECT_FALSE(Has("MPEG2 Demux"));
    EXPECT_FALSE(builder_.VideoEncoder);

    // Preview after the writer was dropped: the demultiplexer with both outputs rendered.
    RemoveDownstreamFilters(graph_.Get(), camera_.Get());
    // Follows the removal of the old segment, so neither the graph nor the builder keeps the
    // writer when the next segment is built.
    builder_.ReleaseMpeg2Filters();
    // With no sink passed in, the builder ends the segment in a demultiplexer of its own and also
    // renders its outputs.
    ASSERT_EQ(builder_.RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Stream, camera_.Get(), nullptr, nullptr), S_OK);
    ComPtr<IBaseFilter> demux = Downstream(camera_.Get(), "MPEG-2");
    ASSERT_TRUE(demux);
    EXPECT_EQ(FilterName(demux.Get()), "MPEG2 Demux");
    for (const char* pin : {"MpegVideo", "MpegAudio"}) EXPECT_TRUE(Downstream(demux.Get(), pin)) << pin;
    EXPECT_FALSE(Has("Dump"));
}

TEST_F(Mpeg2BuilderTest, WithoutAnMpeg2PinOrAnEncoderTheSinkLeavesTheGraph) {
    UseDevices({SimCamera("Cam")});
    // A plain camera offers no program stream and there is no encoder to make one. The
    // demultiplexer added for the attempt must be gone again after the failure.
    EXPECT_EQ(builder_.RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Stream, camera_.Get(), nullptr, nullptr), E_FAIL);
    EXPECT_FALSE(Has("MPEG2 Demux"));

    builder_.ReleaseMpeg2Filters();
    const std::wstring raw = TempFile(L"orvanta-mpeg2-none.mpg");
    IBaseFilter* mux = nullptr;
    ComPtr<IFileSinkFilter> dump;
    ASSERT_EQ(builder_.SetOutputFileName(&Mpeg2StreamSubtype, raw.c_str(), &mux, dump.Put()), S_OK);
    ComPtr<IBaseFilter> writer = dump.As<IBaseFilter>();
    EXPECT_EQ(builder_.RenderStream(nullptr, &MEDIATYPE_Stream, camera_.Get(), nullptr, writer.Get()), E_FAIL);
    EXPECT_FALSE(Has("Dump"));
    EXPECT_TRUE(builder_.StreamSink);  // still held, out of the graph
    // The full list is compared, so any filter left over from the failed search would show, not
    // just the writer.
    EXPECT_EQ(Names(), std::vector<std::string>{"Cam"});
    // A source that is no filter.
    ComPtr<IUnknown> notFilter;
    // A memory allocator is a valid COM object without a filter interface. It gives E_INVALIDARG,
    // unlike the E_FAIL of a real source that cannot be connected.
    ASSERT_TRUE(SUCCEEDED(CreateObject(CLSID_MemoryAllocator, notFilter)));
    EXPECT_EQ(builder_.RenderStream(nullptr, &MEDIATYPE_Stream, notFilter.Get(), nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Mpeg2BuilderTest, PlainVideoGoesThroughAnEncoderAndAMultiplexerIntoTheDemultiplexerAndRuns) {
    UseDevices({SimCamera("Cam"), SimEncoder(), SimMultiplexer()});
    ASSERT_EQ(builder_.RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Stream, camera_.Get(), nullptr, nullptr), S_OK);
    // From here the chain is followed pin by pin: camera, encoder, multiplexer, demultiplexer. The
    // encoder and multiplexer must be the very objects the builder holds, because it has to find
    // them again to release them.
    ComPtr<IBaseFilter> encoder = Downstream(camera_.Get(), "Capture");
    ASSERT_TRUE(encoder);
    EXPECT_EQ(FilterName(encoder.Get()), "Encoder");
    EXPECT_TRUE(IsSameObject(encoder, builder_.VideoEncoder));
    ComPtr<IBaseFilter> mux = Downstream(encoder.Get(), "MPEG-2 Video");
    ASSERT_TRUE(mux);
    EXPECT_TRUE(IsSameObject(mux, builder_.Multiplexer));
    ComPtr<IBaseFilter> demux = Downstream(mux.Get(), "Program Stream");
    ASSERT_TRUE(demux);
    EXPECT_EQ(FilterName(demux.Get()), "MPEG2 Demux");
    for (const char* pin : {"MpegVideo", "MpegAudio"}) EXPECT_TRUE(Downstream(demux.Get(), pin)) << pin;

    // The segment carries frames: the camera delivers while the whole chain runs.
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph_.As(control), S_OK);
    // Run may return S_FALSE while the graph is still changing state, so any success code is
    // accepted.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Sleep(1200);
    control->Stop();
    // Selects the first output pin that matches both category and major type; the camera's frame
    // counter sits on that pin.
    PinQuery capture;
    capture.category = &PIN_CATEGORY_CAPTURE;
    capture.majorType = &MEDIATYPE_Video;
    ComPtr<IPin> pin;
    ASSERT_EQ(::FindPin(camera_.Get(), capture, 0, pin), S_OK);
    long delivered = 0;
    ASSERT_EQ(pin.As<IAMDroppedFrames>()->GetNumNotDropped(&delivered), S_OK);
    // More than 10 frames in 1.2 seconds is a rate of just over 8 a second, a loose limit that
    // still proves a steady flow and not a single first frame.
    EXPECT_GT(delivered, 10);

    // Recording: the encoder feeds the writer directly, which takes any stream.
    control->Stop();
    RemoveDownstreamFilters(graph_.Get(), camera_.Get());
    builder_.ReleaseMpeg2Filters();
    const std::wstring raw = TempFile(L"orvanta-mpeg2-encoded.mpg");
    IBaseFilter* none = nullptr;
    ComPtr<IFileSinkFilter> dump;
    ASSERT_EQ(builder_.SetOutputFileName(&Mpeg2StreamSubtype, raw.c_str(), &none, dump.Put()), S_OK);
    ComPtr<IBaseFilter> writer = dump.As<IBaseFilter>();
    ASSERT_EQ(builder_.RenderStream(nullptr, &MEDIATYPE_Stream, camera_.Get(), nullptr, writer.Get()), S_OK);
    // Looked up afresh, because the encoder of the preview was removed with the old segment.
    encoder = Downstream(camera_.Get(), "Capture");
    ASSERT_TRUE(encoder);
    EXPECT_TRUE(IsSameObject(Downstream(encoder.Get(), "MPEG-2 Video"), writer));
    // The writer accepted the encoder's output directly, so no multiplexer was searched for or
    // kept.
    EXPECT_FALSE(builder_.Multiplexer);
}

TEST_F(Mpeg2BuilderTest, AnEncoderWiredToTheCapturePinIsFoundByItsMedium) {
    // The unwired encoder comes first in the category; only the wired one matches the medium.
    UseDevices({SimCamera("Cam", simcam::kMediumPin), SimEncoder("Plain Encoder"),
                SimEncoder("Wired Encoder", simcam::kEncoderMedium), SimMultiplexer()});
    PinQuery capture;
    capture.category = &PIN_CATEGORY_CAPTURE;
    capture.majorType = &MEDIATYPE_Video;
    ComPtr<IPin> pin;
    ASSERT_EQ(::FindPin(camera_.Get(), capture, 0, pin), S_OK);
    KsMedium medium{};
    // Reads the medium from the camera's pin first, to make sure there is one for the search to
    // match.
    ASSERT_EQ(Mpeg2CaptureBuilder::PinMedium(pin.Get(), &medium), S_OK);
    EXPECT_EQ(medium.Set, kSimCamMediumSet);

    ASSERT_EQ(builder_.RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Stream, camera_.Get(), nullptr, nullptr), S_OK);
    ComPtr<IBaseFilter> encoder = Downstream(camera_.Get(), "Capture");
    ASSERT_TRUE(encoder);
    // The wired encoder is told apart by the medium of its input pin. Its name in the graph would
    // not do: the device "AV Encoder" in the next test also appears there as plain "Encoder".
    ComPtr<IPin> input;
    ASSERT_EQ(encoder->FindPin(L"Video In", input.Put()), S_OK);
    KsMedium wired{};
    ASSERT_EQ(Mpeg2CaptureBuilder::PinMedium(input.Get(), &wired), S_OK);
    EXPECT_EQ(wired.Set, kSimCamMediumSet);  // the wired encoder, not the first one listed
    EXPECT_TRUE(IsSameObject(encoder, builder_.VideoEncoder));
    EXPECT_TRUE(builder_.Multiplexer);

    // Mediums that name no wiring are refused.
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IBaseFilter> found;
    EXPECT_EQ(builder_.FindFilterByMedium(monikers.Get(), KsMedium{}, found), E_INVALIDARG);
    EXPECT_EQ(builder_.FindFilterByMedium(monikers.Get(), KsMedium{kKsMediumSetStandard, 0, 0}, found), E_INVALIDARG);
}

TEST_F(Mpeg2BuilderTest, AudioGoesIntoAnEncoderThatTakesItOrThroughAnAudioEncoder) {
    struct Case { const char* name; std::vector<SimDevice> encoders; const char* audioInto; };
    const Case cases[] = {
        {"both streams", {SimEncoder("AV Encoder", simcam::kEncoderTakesAudio)}, "Encoder"},
        {"audio encoder", {SimEncoder("Video Encoder"), SimEncoder("Audio Encoder", simcam::kAudioEncoder)},
         "Audio Encoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case starts with an empty graph. Later ones take out the old chain while the
        // camera's connections still lead to it, then the camera itself; a second filter named
        // "Cam" would make AddFilter return a duplicate-name code instead of S_OK.
        if (camera_) {
            RemoveDownstreamFilters(graph_.Get(), camera_.Get());
            graph_->RemoveFilter(camera_.Get());
        }
        builder_.ReleaseMpeg2Filters();
        std::vector<SimDevice> devices = {SimCamera("Cam", simcam::kAudioPin)};
        devices.insert(devices.end(), c.encoders.begin(), c.encoders.end());
        devices.push_back(SimMultiplexer());
        UseDevices(devices);
        ASSERT_EQ(builder_.RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Stream, camera_.Get(), nullptr, nullptr),
                  S_OK);
        ComPtr<IBaseFilter> audioSink = Downstream(camera_.Get(), "Audio");
        ASSERT_TRUE(audioSink);
        // With one encoder for both streams, the camera's audio pin leads to "Encoder"; with a
        // video-only encoder it leads to the separate "Audio Encoder". In both cases the encoded
        // audio must end in the same multiplexer.
        EXPECT_EQ(FilterName(audioSink.Get()), c.audioInto);
        ASSERT_TRUE(builder_.Multiplexer);
        EXPECT_TRUE(IsSameObject(Downstream(audioSink.Get(), "MPEG Audio"), builder_.Multiplexer));
    }
}

TEST(Mpeg2BuilderWithoutPlatformBuilder, EveryOperationFailsWithoutCallingThrough) {
    ComScope com;
    Mpeg2CaptureBuilder builder;
    // Imitates a platform builder that could not be created. Each call must then report a failure
    // instead of calling through the null pointer, and any failure code will do.
    builder.InnerBuilder = nullptr;
    ComPtr<IGraphBuilder> graph;
    ASSERT_TRUE(SUCCEEDED(CreateObject(CLSID_FilterGraph, graph)));
    EXPECT_TRUE(FAILED(builder.SetFiltergraph(graph.Get())));
    ComPtr<IGraphBuilder> got;
    EXPECT_TRUE(FAILED(builder.GetFiltergraph(got.Put())));
    EXPECT_TRUE(FAILED(builder.AllocCapFile(L"x.avi", 1)));
    EXPECT_TRUE(FAILED(builder.ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, nullptr, nullptr, 0, 0)));
    EXPECT_TRUE(FAILED(builder.CopyCaptureFile(nullptr, nullptr, 0, nullptr)));
    ComPtr<IAMStreamConfig> config;
    EXPECT_TRUE(FAILED(builder.FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, config)));
    ComPtr<IPin> pin;
    EXPECT_TRUE(FAILED(builder.FindPin(graph.Get(), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, pin.Put())));
    EXPECT_TRUE(FAILED(builder.RenderStream(nullptr, &MEDIATYPE_Video, graph.Get(), nullptr, nullptr)));
    // The stream type takes the builder's own MPEG-2 path, so it is tried as well as the video
    // type; the same goes for the two output subtypes below.
    EXPECT_TRUE(FAILED(builder.RenderStream(nullptr, &MEDIATYPE_Stream, graph.Get(), nullptr, nullptr)));
    IBaseFilter* mux = nullptr;
    ComPtr<IFileSinkFilter> sink;
    EXPECT_TRUE(FAILED(builder.SetOutputFileName(&MEDIASUBTYPE_Avi, L"x.avi", &mux, sink.Put())));
    EXPECT_TRUE(FAILED(builder.SetOutputFileName(&Mpeg2StreamSubtype, L"x.mpg", &mux, sink.Put())));
    // The failed call for the stream subtype must not leave a writer behind.
    EXPECT_FALSE(builder.StreamSink);
}

}  // namespace
