/*
 * Sets up and tears down a COM apartment and, on top of it, a platform filter graph, with helpers
 * that add filters, find pins by name and connect them. The order is fixed: the apartment comes
 * before the graph, and graph, filters and media type are let go before the apartment closes.
 * Helpers report failures through the test framework and may still return null, so callers check
 * what they get.
 */
#include "tests/media/graph_fixture.h"

#include <cwchar>

#include "media/filters.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "tests/media/fake_capture_filter.h"

void ComTest::SetUp() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    comReady_ = true;
}

void ComTest::TearDown() {
    if (comReady_) CoUninitialize();
}

void GraphTest::SetUp() {
    ComTest::SetUp();
    // A fatal assertion in the base only leaves the base's SetUp, so this check keeps the graph
    // from being created without an apartment.
    if (HasFatalFailure()) return;
    ASSERT_EQ(CreateObject(CLSID_FilterGraph, graph_), S_OK);

    FakeVideoType(&video_);
}

void GraphTest::TearDown() {
    if (graph_) {
        // A graph left paused may never finish releasing on this platform.
        if (auto control = graph_.As<IMediaControl>()) control->Stop();
        StopAllFilters(graph_.Get());
        graph_.Reset();
    }
    FreeMediaType(video_);
    ComTest::TearDown();
}

ComPtr<IBaseFilter> GraphTest::Add(REFCLSID clsid, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CreateObject(clsid, filter);
    EXPECT_EQ(hr, S_OK) << "creating " << std::hex << clsid.Data1;
    if (filter) {
        hr = graph_->AddFilter(filter.Get(), name);
        EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    }
    return filter;
}

ComPtr<IPin> GraphTest::Pin(IBaseFilter* filter, const wchar_t* name) {
    ComPtr<IEnumPins> pins;
    if (filter) filter->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    while (pins && pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info))) continue;
        // QueryPinInfo hands out the filter with a reference that the caller must give back,
        // whether or not the name matches.
        if (info.pFilter) info.pFilter->Release();
        if (wcscmp(info.achName, name) == 0) return pin;
    }
    ADD_FAILURE() << "no pin " << testing::PrintToString(std::wstring(name));
    return nullptr;
}

void GraphTest::Connect(IBaseFilter* from, const wchar_t* outId, IBaseFilter* to,
                        const wchar_t* inId, const AM_MEDIA_TYPE* mt) {
    ComPtr<IPin> out = Pin(from, outId);
    ComPtr<IPin> in = Pin(to, inId);
    ASSERT_TRUE(out && in);
    // ConnectDirect inserts no converting filters between the two pins, so a test gets exactly the
    // link it asked for.
    HRESULT hr = graph_->ConnectDirect(out.Get(), in.Get(), mt);
    ASSERT_EQ(hr, S_OK) << "connecting " << testing::PrintToString(std::wstring(outId)) << " to "
                        << testing::PrintToString(std::wstring(inId)) << ": " << std::hex << hr;
}

ComPtr<IBaseFilter> GraphTest::AddDevice() {
    auto device = ComPtr<IBaseFilter>::Adopt(FakeCaptureFilter::Create({
        {L"Capture", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE},
        {L"Preview", PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW},
        {L"Still", PINDIR_OUTPUT, &PIN_CATEGORY_STILL},
    }));
    HRESULT hr = graph_->AddFilter(device.Get(), L"Camera");
    EXPECT_EQ(hr, S_OK) << std::hex << hr;
    return device;
}

bool GraphTest::InGraph(IBaseFilter* filter) { return GraphContainsFilter(graph_.Get(), filter); }
