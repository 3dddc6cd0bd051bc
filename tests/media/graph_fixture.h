// A COM apartment and a real filter graph of the platform. Sources come from the stand-in capture
// device: the platform's wave parser needs GStreamer elements that are not installed here.
#pragma once

#include <dshow.h>
#include <gtest/gtest.h>

#include <string>

#include "media/com_ptr.h"

class ComTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    bool comReady_ = false;
};

class GraphTest : public ComTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ComPtr<IBaseFilter> Add(REFCLSID clsid, const wchar_t* name);
    // The pin of that name, found without the walkers under test.
    ComPtr<IPin> Pin(IBaseFilter* filter, const wchar_t* name);
    // Connects with the type given, or the type the pins agree on when none is given.
    void Connect(IBaseFilter* from, const wchar_t* outId, IBaseFilter* to, const wchar_t* inId,
                 const AM_MEDIA_TYPE* mt);
    // Adds a stand-in camera with capture, preview and still outputs.
    ComPtr<IBaseFilter> AddDevice();
    bool InGraph(IBaseFilter* filter);

    ComPtr<IGraphBuilder> graph_;
    AM_MEDIA_TYPE video_{};  // 320x240 RGB24
};
