// The analog front end of a camera with an analog video input: crossbars (and a TV
// tuner) that join the graph with the camera, are connected to its analog input,
// are found the way the program looks for them, and record how they were routed.
#include "simcam/device_config.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

#include <vector>

namespace {

// SetUp registers the camera under this name and binds it by the same one, so the two uses must
// match.
const char kCamera[] = "Orvanta Analog Camera";

// One front end: the flags added to kAnalogInput and the chain they should produce, walking
// upstream from the camera.
struct ChainCase {
    const char* Name;
    unsigned long Flags;
    // Physical types of the video inputs of each crossbar, nearest first.
    std::vector<std::vector<long>> VideoInputs;
    // Whether a tuner filter feeds the farthest crossbar. A tuner input can exist without one.
    bool Tuner;
};

// Filter of the pin this pin is connected to, or null.
ComPtr<IBaseFilter> UpstreamFilter(IPin* pin) {
    ComPtr<IPin> peer;
    // An unconnected pin and a null pin both end the walk with null, so callers can pass the
    // result of a search straight in.
    if (!pin || pin->ConnectedTo(peer.Put()) != S_OK) return nullptr;
    PIN_INFO info{};
    if (FAILED(peer->QueryPinInfo(&info))) return nullptr;
    // QueryPinInfo returns pFilter with a reference that the caller owns, so the pointer is
    // adopted rather than counted again.
    return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

// The crossbar's pin at a crossbar index (inputs first, then outputs, as enumerated).
ComPtr<IPin> CrossbarPin(IBaseFilter* filter, bool input, long index) {
    LONG outputs = 0, inputs = 0;
    filter->QueryInterface(IID_IAMCrossbar, nullptr);
    ComPtr<IAMCrossbar> bar;
    filter->QueryInterface(IID_IAMCrossbar, bar.PutVoid());
    if (!bar || FAILED(bar->get_PinCounts(&outputs, &inputs))) return nullptr;
    // A crossbar numbers inputs and outputs separately, both from 0, while the enumeration is one
    // list. With three inputs, output 0 is at position 3.
    const long position = input ? index : inputs + index;
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    for (long i = 0; pins->Next(1, pin.Put(), nullptr) == S_OK; ++i)
        if (i == position) return pin;
    // An index past the last pin gives null.
    return nullptr;
}

// The platform's connector numbers for video all lie below PhysConn_Audio_Tuner, so one comparison
// leaves out the audio inputs. The order of the inputs is kept.
std::vector<long> VideoInputTypes(IAMCrossbar* bar) {
    std::vector<long> out;
    LONG outputs = 0, inputs = 0;
    bar->get_PinCounts(&outputs, &inputs);
    for (LONG i = 0; i < inputs; ++i) {
        LONG related = 0, type = 0;
        if (SUCCEEDED(bar->get_CrossbarPinInfo(TRUE, i, &related, &type)) && type < PhysConn_Audio_Tuner)
            out.push_back(type);
    }
    return out;
}

// Builds a graph with just the camera in it and finds its analog input, but renders nothing, so
// each test sees the chain as it stands when the camera has joined.
class SimCamCrossbar : public ::testing::TestWithParam<ChainCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(UseSimulatedDevices({SimCamera(kCamera, simcam::kAnalogInput | GetParam().Flags)}));
        camera_ = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
        ASSERT_TRUE(camera_);
        graph_ = CreateObject<IGraphBuilder>(CLSID_FilterGraph);
        builder_ = CreateObject<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
        ASSERT_TRUE(graph_ && builder_);
        // The builder has to be given this graph before it searches or renders, or it would work
        // on one of its own.
        ASSERT_EQ(builder_->SetFiltergraph(graph_.Get()), S_OK);
        ASSERT_EQ(graph_->AddFilter(camera_.Get(), L"Video Capture"), S_OK);
        // Looked up after AddFilter, when the camera is already part of the graph.
        analogIn_ = FindPinByCategory(camera_.Get(), PIN_CATEGORY_ANALOGVIDEOIN);
        ASSERT_TRUE(analogIn_);
    }

    // Declared first and so destroyed last: the COM pointers below are released while the
    // apartment still exists.
    ComApartment com_;
    ComPtr<IBaseFilter> camera_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<IPin> analogIn_;
};

// Follows the connections filter by filter, checks the video inputs of each crossbar against the
// case and, at the far end, looks for the tuner.
TEST_P(SimCamCrossbar, AnalogInputLeadsThroughTheCrossbarChainToTheTuner) {
    Watchdog dog("crossbar chain", 20000);
    const ChainCase& c = GetParam();
    // Starts with the wrong direction, so a call that leaves it untouched fails the check.
    PIN_DIRECTION dir = PINDIR_OUTPUT;
    ASSERT_EQ(analogIn_->QueryDirection(&dir), S_OK);
    EXPECT_EQ(dir, PINDIR_INPUT);
    // Walk upstream from the analog input as the program's router does.
    ComPtr<IPin> pin = analogIn_;
    for (size_t depth = 0; depth < c.VideoInputs.size(); ++depth) {
        ComPtr<IBaseFilter> filter = UpstreamFilter(pin.Get());
        ASSERT_TRUE(filter) << "depth " << depth;
        FILTER_INFO info{};
        ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
        EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(graph_.Get())) << "the crossbar is in the camera's graph";
        // QueryFilterInfo adds a reference to the graph it names; keeping it would hold the graph
        // alive.
        if (info.pGraph) info.pGraph->Release();
        ComPtr<IAMCrossbar> bar;
        ASSERT_EQ(filter->QueryInterface(IID_IAMCrossbar, bar.PutVoid()), S_OK) << "depth " << depth;
        EXPECT_EQ(VideoInputTypes(bar.Get()), c.VideoInputs[depth]) << "depth " << depth;
        // Input 0 is where the next crossbar is connected, so the walk continues from there.
        pin = CrossbarPin(filter.Get(), true, 0);
        if (depth + 1 == c.VideoInputs.size()) {
            // The farthest crossbar's tuner input is fed by the tuner, if there is one.
            LONG outputs = 0, inputs = 0;
            bar->get_PinCounts(&outputs, &inputs);
            ComPtr<IBaseFilter> tuner;
            // Goes by the type of the input rather than its index, since the tuner input is second
            // in one case. An unconnected one leaves the pointer null.
            for (LONG i = 0; i < inputs && !tuner; ++i) {
                LONG related = 0, type = 0;
                bar->get_CrossbarPinInfo(TRUE, i, &related, &type);
                if (type == PhysConn_Video_Tuner) tuner = UpstreamFilter(CrossbarPin(filter.Get(), true, i).Get());
            }
            EXPECT_EQ(static_cast<bool>(tuner), c.Tuner);
            if (tuner) {
                ComPtr<IAMTVTuner> tv;
                ASSERT_EQ(tuner->QueryInterface(IID_IAMTVTuner, tv.PutVoid()), S_OK);
                // Sets a channel and reads it back, then tries one that is out of range and must
                // be refused.
                ASSERT_EQ(tv->put_Channel(7, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
                LONG channel = 0, video = 0, audio = 0;
                ASSERT_EQ(tv->get_Channel(&channel, &video, &audio), S_OK);
                EXPECT_EQ(channel, 7);
                EXPECT_TRUE(FAILED(tv->put_Channel(500, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT)));
            }
        }
    }
}

// Checks the platform's search instead of the direct walk: it has to arrive at the same nearest
// crossbar.
TEST_P(SimCamCrossbar, TheCaptureGraphBuilderFindsTheCrossbarsFromTheCapturePin) {
    Watchdog dog("find crossbar", 20000);
    ComPtr<IAMCrossbar> nearest;
    ASSERT_EQ(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera_.Get(), IID_IAMCrossbar,
                                      nearest.PutVoid()),
              S_OK);
    EXPECT_TRUE(IsSameObject(nearest, UpstreamFilter(analogIn_.Get())));
    ComPtr<IBaseFilter> nearFilter = nearest.As<IBaseFilter>();
    ASSERT_TRUE(nearFilter);
    ComPtr<IAMCrossbar> second;
    // The search starts at the nearest crossbar and goes upstream only, so it succeeds just for
    // the chains of two.
    const HRESULT hr = builder_->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, nearFilter.Get(), IID_IAMCrossbar,
                                               second.PutVoid());
    EXPECT_EQ(hr == S_OK, GetParam().VideoInputs.size() == 2);
    ComPtr<IAMTVTuner> tuner;
    EXPECT_EQ(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera_.Get(), IID_IAMTVTuner,
                                      tuner.PutVoid()) == S_OK,
              GetParam().Tuner);
}

// Finds the output wired to the camera, asks about each input, routes the last video input and
// compares the interface, the routing record and the call log.
TEST_P(SimCamCrossbar, RoutesVideoToVideoOnlyAndRecordsEveryCall) {
    Watchdog dog("route", 20000);
    ComPtr<IBaseFilter> nearFilter = UpstreamFilter(analogIn_.Get());
    ASSERT_TRUE(nearFilter);
    ComPtr<IAMCrossbar> bar = nearFilter.As<IAMCrossbar>();
    ASSERT_TRUE(bar);
    LONG outputs = 0, inputs = 0;
    ASSERT_EQ(bar->get_PinCounts(&outputs, &inputs), S_OK);
    // The output that feeds the camera.
    ComPtr<IPin> peer;
    ASSERT_EQ(analogIn_->ConnectedTo(peer.Put()), S_OK);
    LONG videoOut = -1;
    // The output's index is not assumed: it is the one whose pin is the peer of the analog input.
    for (LONG o = 0; o < outputs; ++o)
        if (CrossbarPin(nearFilter.Get(), false, o).Get() == peer.Get()) videoOut = o;
    ASSERT_GE(videoOut, 0);
    // Relies on the video inputs coming before the audio ones: three of them have the indexes 0 to
    // 2, so the last is 2.
    const long lastVideo = static_cast<long>(GetParam().VideoInputs[0].size()) - 1;
    for (LONG i = 0; i < inputs; ++i) {
        LONG related = 0, type = 0;
        ASSERT_EQ(bar->get_CrossbarPinInfo(TRUE, i, &related, &type), S_OK);
        // S_FALSE counts as success for SUCCEEDED, so the exact value is compared.
        EXPECT_EQ(bar->CanRoute(videoOut, i), type < PhysConn_Audio_Tuner ? S_OK : S_FALSE) << "input " << i;
    }
    ASSERT_EQ(bar->Route(videoOut, lastVideo), S_OK);
    LONG routed = -1;
    ASSERT_EQ(bar->get_IsRoutedTo(videoOut, &routed), S_OK);
    EXPECT_EQ(routed, lastVideo);
    EXPECT_EQ(CrossbarRoutedInput(0, 0, videoOut), lastVideo);
    const std::string log = CrossbarCallLog(0, 0);
    // A logged call shows its arguments and its result, so routing input 2 to output 0 reads
    // "Route(0,2)=0;".
    const std::string route = "Route(" + std::to_string(videoOut) + "," + std::to_string(lastVideo) + ")=0;";
    EXPECT_NE(log.find(route), std::string::npos) << log;
    EXPECT_NE(log.find("CanRoute(" + std::to_string(videoOut) + ",0)=0;"), std::string::npos) << log;
    // An audio input cannot be routed to the video output and leaves the routing alone.
    if (inputs > lastVideo + 1) {
        EXPECT_TRUE(FAILED(bar->Route(videoOut, inputs - 1)));
        EXPECT_EQ(CrossbarRoutedInput(0, 0, videoOut), lastVideo);
    }
    // Valid outputs end at outputs - 1, so the count itself is the first index out of range.
    EXPECT_TRUE(FAILED(bar->Route(outputs, 0)));
}

// Streams a few frames with the chain in place, then lets go of the graph and asks a crossbar that
// is still held which graph it belongs to.
TEST_P(SimCamCrossbar, ReleasingTheRunningGraphEndsTheChain) {
    Watchdog dog("release", 20000);
    GrabberBranch branch;
    branch.Grabber = CreateObject<IBaseFilter>(kClsidSampleGrabber);
    branch.Sink = CreateObject<IBaseFilter>(kClsidNullRenderer);
    graph_->AddFilter(branch.Grabber.Get(), L"Grab");
    graph_->AddFilter(branch.Sink.Get(), L"Null");
    branch.Grabber.As<ISampleGrabber>()->SetCallback(&branch.Collector, 1);
    ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera_.Get(), branch.Grabber.Get(),
                                     branch.Sink.Get()),
              S_OK);
    ComPtr<IMediaControl> control = graph_.As<IMediaControl>();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(branch.Collector.WaitForFrames(5, 3000)) << "the camera streams with its crossbars in the graph";
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    // The crossbars left the graph with it: they no longer name a graph.
    ComPtr<IBaseFilter> nearFilter = UpstreamFilter(analogIn_.Get());
    ASSERT_TRUE(nearFilter);
    // The control interface, the builder and the graph pointer each hold the graph, so all three
    // have to be released before it can end. Filters hold no counted reference to their graph.
    control.Reset();
    builder_.Reset();
    graph_.Reset();
    FILTER_INFO info{};
    ASSERT_EQ(nearFilter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
    if (info.pGraph) info.pGraph->Release();
}

// Crossbars are listed from the camera outwards, so in the chains of two the tuner input belongs
// to the second list. The cases with and without kTvTuner share the same inputs and differ only in
// whether something feeds the tuner input.
INSTANTIATE_TEST_SUITE_P(
    Chains, SimCamCrossbar,
    ::testing::Values(
        ChainCase{"OneCrossbar", 0, {{PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo}}, false},
        ChainCase{"CompositeBeforeTuner", simcam::kCompositeFirst, {{PhysConn_Video_Composite, PhysConn_Video_Tuner}},
                  false},
        ChainCase{"TwoCrossbars", simcam::kTwoCrossbars,
                  {{PhysConn_Video_SerialDigital, PhysConn_Video_Composite}, {PhysConn_Video_Tuner, PhysConn_Video_SVideo}},
                  false},
        ChainCase{"OneCrossbarAndTuner", simcam::kTvTuner,
                  {{PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo}}, true},
        ChainCase{"TwoCrossbarsAndTuner", simcam::kTwoCrossbars | simcam::kTvTuner,
                  {{PhysConn_Video_SerialDigital, PhysConn_Video_Composite}, {PhysConn_Video_Tuner, PhysConn_Video_SVideo}},
                  true}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.Name); });

}  // namespace
