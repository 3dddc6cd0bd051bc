// The AVI output that the application's builder sets up: a multiplexer that takes sound (the
// platform's where it does, ours otherwise) feeding our writer, in the builder's graph, handed
// out as the platform's builder would.
#include <gtest/gtest.h>

#include <string>

#include "app/graph/capture_builder.h"
#include "media/standins/avi_mux.h"
#include "media/avi_output.h"
#include "media/standins/file_writer.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "media/pins.h"
#include "tests/media/fake_capture_filter.h"
#include "tests/media/graph_fixture.h"
#include "tests/media/temp_files.h"

namespace {

CLSID ClassOf(IBaseFilter* filter) {
    CLSID clsid = GUID_NULL;
    if (filter) filter->GetClassID(&clsid);
    return clsid;
}

// A stand-in microphone pin offering 44.1 kHz 16-bit stereo PCM.
class SoundSource {
public:
    SoundSource() : type_(MakePcm(44100, 16, 2)) {
        filter_ = ComPtr<IBaseFilter>::Adopt(FakeCaptureFilter::Create({{L"Capture", PINDIR_OUTPUT, nullptr}}));
        FindPin(filter_.Get(), PinQuery{PINDIR_OUTPUT}, 0, pin_);
    }
    ~SoundSource() {
        ComPtr<IPin> peer;
        if (pin_ && ConnectedPin(pin_.Get(), peer) == S_OK) {
            peer->Disconnect();
            pin_->Disconnect();
        }
    }
    // Connects to the multiplexer's free input, as the sound of a recording would.
    HRESULT ConnectTo(IBaseFilter* mux) {
        ComPtr<IPin> input;
        HRESULT hr = FindPin(mux, PinQuery{PINDIR_INPUT, nullptr, nullptr, PinConnection::Unconnected}, 0, input);
        return SUCCEEDED(hr) ? pin_->Connect(input.Get(), &type_.Get()) : hr;
    }

private:
    MediaType type_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> pin_;
};

class AviOutput : public ComTest {
protected:
    void TearDown() override {
        mux_.Reset();
        sink_.Reset();
        if (graph_) StopAllFilters(graph_.Get());
        graph_.Reset();
        ComTest::TearDown();
    }

    // Checks the multiplexer and the writer as the builder left them.
    void ExpectOutput(IGraphBuilder* graph, const std::wstring& path) {
        ASSERT_TRUE(mux_ && sink_);
        const CLSID muxClass = ClassOf(mux_.Get());
        EXPECT_TRUE(IsEqualCLSID(muxClass, CLSID_AviDest) || IsEqualCLSID(muxClass, CLSID_OrvantaAviMux));
        // Whichever it is, a recording with sound can be built on it.
        SoundSource sound;
        EXPECT_EQ(sound.ConnectTo(mux_.Get()), S_OK);
        ComPtr<IBaseFilter> writer;
        ASSERT_EQ(sink_.As(writer), S_OK);
        EXPECT_TRUE(GraphContainsFilter(graph, mux_.Get()));
        EXPECT_TRUE(GraphContainsFilter(graph, writer.Get()));

        ComPtr<IPin> muxOut, writerIn, peer, owner;
        ASSERT_EQ(FindPin(mux_.Get(), PinQuery{PINDIR_OUTPUT}, 0, muxOut), S_OK);
        ASSERT_EQ(FindPin(writer.Get(), PinQuery{PINDIR_INPUT}, 0, writerIn), S_OK);
        ASSERT_EQ(ConnectedPin(muxOut.Get(), peer), S_OK);
        EXPECT_TRUE(IsSameObject(peer, writerIn));

        LPOLESTR name = nullptr;
        ASSERT_EQ(sink_->GetCurFile(&name, nullptr), S_OK);
        EXPECT_EQ(std::wstring(name), path);
        CoTaskMemFree(name);

        // The interleaving mode cannot be read back here (get_Mode is not implemented); that the
        // multiplexer pauses with it is shown by the real recordings.
    }

    TempFolder folder_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IBaseFilter> mux_;
    ComPtr<IFileSinkFilter> sink_;
};

TEST_F(AviOutput, ApplicationBuilderAddsMultiplexerAndWriterToItsGraph) {
    Mpeg2CaptureBuilder builder;
    ASSERT_TRUE(builder.InnerBuilder);
    ASSERT_EQ(CreateObject(CLSID_FilterGraph, graph_), S_OK);
    ASSERT_EQ(builder.SetFiltergraph(graph_.Get()), S_OK);
    const std::wstring path = folder_.Path(L"capture.avi");

    ASSERT_EQ(builder.SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), mux_.Put(), sink_.Put()), S_OK);
    ExpectOutput(graph_.Get(), path);
    std::vector<ComPtr<IBaseFilter>> filters;
    ASSERT_EQ(ListFilters(graph_.Get(), filters), S_OK);
    EXPECT_EQ(filters.size(), 2u);
    EXPECT_EQ(FileSize(path), -1) << "the file is made when the graph runs";

    // Each call makes a multiplexer of its own: the platform's cannot be run twice.
    ComPtr<IBaseFilter> secondMux;
    ComPtr<IFileSinkFilter> secondSink;
    ASSERT_EQ(builder.SetOutputFileName(&MEDIASUBTYPE_Avi, folder_.Path(L"second.avi").c_str(), secondMux.Put(),
                                        secondSink.Put()),
              S_OK);
    EXPECT_FALSE(IsSameObject(secondMux, mux_));
    EXPECT_TRUE(IsEqualCLSID(ClassOf(secondMux.Get()), ClassOf(mux_.Get())));
}

// Where the platform's multiplexer refuses a sound connection, ours takes its place; where it
// takes one, it stays. The platform is asked once.
TEST_F(AviOutput, PlatformMultiplexerIsKeptOnlyWhereItTakesSound) {
    ComPtr<IBaseFilter> platformMux;
    ASSERT_EQ(CreateObject(CLSID_AviDest, platformMux), S_OK);
    SoundSource platformSound;
    const bool platformTakesSound = platformSound.ConnectTo(platformMux.Get()) == S_OK;

    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CreateObject(CLSID_CaptureGraphBuilder2, builder), S_OK);
    ASSERT_EQ(AddAviFileOutput(builder.Get(), folder_.Path(L"a.avi").c_str(), mux_.Put(), sink_.Put()), S_OK);
    ASSERT_EQ(builder->GetFiltergraph(graph_.Put()), S_OK);
    EXPECT_TRUE(IsEqualCLSID(ClassOf(mux_.Get()), platformTakesSound ? CLSID_AviDest : CLSID_OrvantaAviMux));
    const unsigned platformMuxes = CountCreatedObjects(CLSID_AviDest);
    ComPtr<IBaseFilter> second;
    ASSERT_EQ(AddAviFileOutput(builder.Get(), folder_.Path(L"b.avi").c_str(), second.Put(), nullptr), S_OK);
    EXPECT_EQ(CountCreatedObjects(CLSID_AviDest), platformMuxes + (platformTakesSound ? 1 : 0));
}

TEST_F(AviOutput, BuilderWithoutGraphGetsOneWithTheOutputInIt) {
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CreateObject(CLSID_CaptureGraphBuilder2, builder), S_OK);
    const std::wstring path = folder_.Path(L"capture.avi");
    ASSERT_EQ(AddAviFileOutput(builder.Get(), path.c_str(), mux_.Put(), sink_.Put()), S_OK);
    ASSERT_EQ(builder->GetFiltergraph(graph_.Put()), S_OK);
    ExpectOutput(graph_.Get(), path);

    // The file sink may be left out; the multiplexer alone comes back.
    ComPtr<IBaseFilter> mux;
    EXPECT_EQ(AddAviFileOutput(builder.Get(), folder_.Path(L"b.avi").c_str(), mux.Put(), nullptr), S_OK);
    EXPECT_TRUE(GraphContainsFilter(graph_.Get(), mux.Get()));
}

TEST_F(AviOutput, RefusesWhatItCannotBuildAndLeavesTheGraphAsItWas) {
    Mpeg2CaptureBuilder builder;
    ASSERT_EQ(CreateObject(CLSID_FilterGraph, graph_), S_OK);
    ASSERT_EQ(builder.SetFiltergraph(graph_.Get()), S_OK);
    const std::wstring path = folder_.Path(L"capture.avi");

    EXPECT_EQ(builder.SetOutputFileName(&MEDIASUBTYPE_Avi, nullptr, mux_.Put(), sink_.Put()), E_INVALIDARG);
    EXPECT_EQ(builder.SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), nullptr, sink_.Put()), E_INVALIDARG);
    EXPECT_EQ(AddAviFileOutput(builder.InnerBuilder.Get(), L"", mux_.Put(), sink_.Put()), E_INVALIDARG);
    EXPECT_EQ(AddAviFileOutput(builder.InnerBuilder.Get(), path.c_str(), nullptr, sink_.Put()), E_POINTER);
    // Other outputs are the platform's business: its answer stands.
    ComPtr<ICaptureGraphBuilder2> platform;
    ASSERT_EQ(CreateObject(CLSID_CaptureGraphBuilder2, platform), S_OK);
    ASSERT_EQ(platform->SetFiltergraph(graph_.Get()), S_OK);
    ComPtr<IBaseFilter> platformMux;
    ComPtr<IFileSinkFilter> platformSink;
    const HRESULT platformAnswer =
        platform->SetOutputFileName(&MEDIASUBTYPE_Asf, path.c_str(), platformMux.Put(), platformSink.Put());
    EXPECT_EQ(builder.SetOutputFileName(&MEDIASUBTYPE_Asf, path.c_str(), mux_.Put(), sink_.Put()), platformAnswer);

    EXPECT_FALSE(mux_);
    EXPECT_FALSE(sink_);
    std::vector<ComPtr<IBaseFilter>> filters;
    ASSERT_EQ(ListFilters(graph_.Get(), filters), S_OK);
    EXPECT_EQ(filters.size(), platformMux ? 2u : 0u);
}

}  // namespace
