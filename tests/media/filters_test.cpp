/*
 * Tests the helpers that list, strip and stop the filters of a DirectShow graph, with a fake
 * camera at its head. The fixture builds the whole graph anew for each test, so a test may take it
 * apart freely. The strip tests start from different filters, count what remains and then look at
 * single pins, because a filter can be out of the graph and still hold a connection. Null
 * arguments are covered by a plain test that needs no graph.
 */
#include <gtest/gtest.h>

#include <thread>

#include "media/filters.h"
#include "media/object_creation.h"
#include "media/pins.h"
#include "tests/media/fake_capture_filter.h"
#include "tests/media/graph_fixture.h"

namespace {

// camera -> smart tee, whose capture output feeds a grabber and a null renderer and whose
// preview output feeds another grabber and null renderer; the camera's still output feeds a
// third grabber ("SampleGrab") and null renderer ("NullRender"). All connections carry 320x240
// RGB24 video.
class MediaFilters : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // Fatal failures return only from the function they happen in; this check and
        // ASSERT_NO_FATAL_FAILURE below carry the stop up to SetUp.
        if (HasFatalFailure()) return;
        device_ = AddDevice();
        ASSERT_TRUE(device_);
        tee_ = Add(CLSID_SmartTee, L"Tee");
        grabber1_ = Add(CLSID_SampleGrabber, L"Grabber 1");
        sink1_ = Add(CLSID_NullRenderer, L"Sink 1");
        grabber2_ = Add(CLSID_SampleGrabber, L"Grabber 2");
        sink2_ = Add(CLSID_NullRenderer, L"Sink 2");
        stillGrabber_ = Add(CLSID_SampleGrabber, L"SampleGrab");
        stillSink_ = Add(CLSID_NullRenderer, L"NullRender");
        // Each filter's input is connected before its outputs, because the tee and the grabbers
        // offer on their outputs the type their input has agreed on.
        ASSERT_NO_FATAL_FAILURE(Connect(device_.Get(), L"Capture", tee_.Get(), L"Input", &video_));
        ASSERT_NO_FATAL_FAILURE(Connect(device_.Get(), L"Still", stillGrabber_.Get(), L"Input", &video_));
        ASSERT_NO_FATAL_FAILURE(Connect(stillGrabber_.Get(), L"Output", stillSink_.Get(), L"In", &video_));
        ASSERT_NO_FATAL_FAILURE(Connect(tee_.Get(), L"Capture", grabber1_.Get(), L"Input", &video_));
        ASSERT_NO_FATAL_FAILURE(Connect(grabber1_.Get(), L"Output", sink1_.Get(), L"In", &video_));
        ASSERT_NO_FATAL_FAILURE(Connect(tee_.Get(), L"Preview", grabber2_.Get(), L"Input", &video_));
        ASSERT_NO_FATAL_FAILURE(Connect(grabber2_.Get(), L"Output", sink2_.Get(), L"In", &video_));
    }

    size_t FilterCount() {
        std::vector<ComPtr<IBaseFilter>> filters;
        EXPECT_EQ(ListFilters(graph_.Get(), filters), S_OK);
        return filters.size();
    }
    bool Connected(IBaseFilter* filter, const wchar_t* pin) { return IsPinConnected(Pin(filter, pin).Get()); }

    ComPtr<IBaseFilter> device_, stillGrabber_, stillSink_, tee_, grabber1_, sink1_, grabber2_, sink2_;
};

TEST_F(MediaFilters, ListsEveryFilterOfTheGraph) {
    std::vector<ComPtr<IBaseFilter>> filters;
    ASSERT_EQ(ListFilters(graph_.Get(), filters), S_OK);
    // The camera, the tee, three grabbers and three null renderers.
    EXPECT_EQ(filters.size(), 8u);
    for (IBaseFilter* f : {device_.Get(), stillGrabber_.Get(), stillSink_.Get(), tee_.Get(), grabber1_.Get(), sink1_.Get(),
                           grabber2_.Get(), sink2_.Get()}) {
        EXPECT_TRUE(InGraph(f));
    }
    // Of the same class as three filters in the graph, so a match by class instead of by object
    // would show.
    ComPtr<IBaseFilter> outsider;
    ASSERT_EQ(CreateObject(CLSID_NullRenderer, outsider), S_OK);
    EXPECT_FALSE(InGraph(outsider.Get()));
}

TEST_F(MediaFilters, StripRemovesBothBranchesBehindTheTeeAndKeepsItsInput) {
    ASSERT_EQ(RemoveDownstreamFilters(graph_.Get(), tee_.Get()), S_OK);
    // Eight less two grabbers and two renderers. The still branch hangs on the camera and not on
    // the tee, so it stays.
    EXPECT_EQ(FilterCount(), 4u);
    EXPECT_TRUE(InGraph(tee_.Get()));
    EXPECT_TRUE(InGraph(device_.Get()));
    EXPECT_TRUE(InGraph(stillSink_.Get()));
    for (IBaseFilter* gone : {grabber1_.Get(), sink1_.Get(), grabber2_.Get(), sink2_.Get()}) {
        EXPECT_FALSE(InGraph(gone));
    }
    EXPECT_TRUE(Connected(tee_.Get(), L"Input"));
    EXPECT_FALSE(Connected(tee_.Get(), L"Capture"));
    EXPECT_FALSE(Connected(tee_.Get(), L"Preview"));
    // The removed filters are left unconnected, not just out of the graph.
    EXPECT_FALSE(Connected(grabber1_.Get(), L"Input"));
    EXPECT_FALSE(Connected(grabber1_.Get(), L"Output"));
    EXPECT_FALSE(Connected(sink2_.Get(), L"In"));
}

// What the preview teardown does: everything behind the camera goes, the camera stays.
TEST_F(MediaFilters, StripBehindTheCameraTakesEverythingDeeper) {
    ASSERT_EQ(RemoveDownstreamFilters(graph_.Get(), device_.Get()), S_OK);
    EXPECT_EQ(FilterCount(), 1u);
    EXPECT_TRUE(InGraph(device_.Get()));
    // Sets nothing but the connection state. Finding no such pin shows that the camera's own ends
    // were disconnected too, not just those of the removed filters.
    PinQuery connected;
    connected.connection = PinConnection::Connected;
    ComPtr<IPin> pin;
    EXPECT_EQ(FindPin(device_.Get(), connected, 0, pin), VFW_E_NOT_FOUND);
    EXPECT_FALSE(Connected(grabber2_.Get(), L"Output"));
}

TEST_F(MediaFilters, StripFromARendererOrABranchLeavesTheRestAlone) {
    // A renderer has no output pin, so there is nothing behind it to remove, and its input must
    // stay connected.
    ASSERT_EQ(RemoveDownstreamFilters(graph_.Get(), sink1_.Get()), S_OK);
    EXPECT_EQ(FilterCount(), 8u);
    EXPECT_TRUE(Connected(sink1_.Get(), L"In"));

    ASSERT_EQ(RemoveDownstreamFilters(graph_.Get(), grabber2_.Get()), S_OK);
    // Sink 2 is the one filter behind Grabber 2: 8 - 1 = 7.
    EXPECT_EQ(FilterCount(), 7u);
    EXPECT_FALSE(InGraph(sink2_.Get()));
    EXPECT_TRUE(Connected(grabber2_.Get(), L"Input"));
    EXPECT_TRUE(InGraph(sink1_.Get()));
}

// A multiplexer grows a new input pin with every connection; it goes with the rest.
TEST_F(MediaFilters, StripTakesAMultiplexerThatGrewPins) {
    ComPtr<IBaseFilter> mux = Add(CLSID_AviDest, L"Mux");
    ASSERT_NO_FATAL_FAILURE(Connect(device_.Get(), L"Preview", mux.Get(), L"Input 01", &video_));
    // The spare pin must exist before the strip, or the test would not meet a pin list that has
    // grown.
    ASSERT_TRUE(Pin(mux.Get(), L"Input 02"));
    ASSERT_EQ(FilterCount(), 9u);

    ASSERT_EQ(RemoveDownstreamFilters(graph_.Get(), device_.Get()), S_OK);
    EXPECT_EQ(FilterCount(), 1u);
    EXPECT_FALSE(InGraph(mux.Get()));
    EXPECT_FALSE(Connected(mux.Get(), L"Input 01"));
}

// Asks each filter for its own state, as the graph's answer could hide a single filter that lags
// behind.
void ExpectAllInState(IFilterGraph* graph, FILTER_STATE expected) {
    std::vector<ComPtr<IBaseFilter>> filters;
    ASSERT_EQ(ListFilters(graph, filters), S_OK);
    for (auto& f : filters) {
        FILTER_INFO info{};
        f->QueryFilterInfo(&info);
        // QueryFilterInfo adds a reference to the graph it returns; without this Release the graph
        // would leak.
        if (info.pGraph) info.pGraph->Release();
        FILTER_STATE state = State_Stopped;
        // Waits up to two seconds for a change still under way. Other success codes pass here, as
        // the state itself is compared next.
        HRESULT hr = f->GetState(2000, &state);
        EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        EXPECT_EQ(state, expected) << testing::PrintToString(std::wstring(info.achName));
    }
}

TEST_F(MediaFilters, StopAllStopsEveryFilterOfARunningGraph) {
    ComPtr<IMediaControl> control = graph_.As<IMediaControl>();
    ASSERT_TRUE(control);
    // Run may return S_FALSE while filters are still getting ready, so any success code will do,
    // and GetState then waits up to five seconds for the change to finish.
    HRESULT hr = control->Run();
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    OAFilterState graphState;
    control->GetState(5000, &graphState);
    // Shows that the filters really ran; otherwise the check after the stop would prove nothing.
    ASSERT_NO_FATAL_FAILURE(ExpectAllInState(graph_.Get(), State_Running));

    ASSERT_EQ(StopAllFilters(graph_.Get()), S_OK);
    ExpectAllInState(graph_.Get(), State_Stopped);
}

TEST(MediaFiltersArguments, RefuseMissingGraphOrFilter) {
    // Starts with one empty entry, so the test can see that ListFilters clears the list even when
    // it refuses the graph.
    std::vector<ComPtr<IBaseFilter>> filters(1);
    EXPECT_EQ(ListFilters(nullptr, filters), E_POINTER);
    EXPECT_TRUE(filters.empty());
    EXPECT_EQ(RemoveDownstreamFilters(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(StopAllFilters(nullptr), E_POINTER);
    EXPECT_FALSE(GraphContainsFilter(nullptr, nullptr));
}

}  // namespace
