// Recordings with a video compressor installed: it is found by its name, put between the Smart
// Tee's "Capture" output and the multiplexer, and the file it fills plays back (the checker
// decodes it); a graph without such a tee is left as rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/graph/capture_builder.h"
#include "app/shell/app_state.h"
#include "media/filters.h"
#include "media/pins.h"
#include "tests/app/recording/recording_fixture.h"
#include "tests/support/message_pump.h"

namespace {

ComPtr<IBaseFilter> GraphFilter(const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(App.FilterGraph->FindFilterByName(name, filter.Put()))) return nullptr;
    return filter;
}

// The filter and pin id on the other side of the filter's first pin of this direction.
bool Partner(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IBaseFilter>& other, std::wstring& otherPinId) {
    std::vector<ComPtr<IPin>> pins;
    if (FAILED(ListPins(filter, pins))) return false;
    for (const ComPtr<IPin>& pin : pins) {
        if (!PinHasDirection(pin.Get(), direction)) continue;
        ComPtr<IPin> partner;
        if (ConnectedPin(pin.Get(), partner) != S_OK || FAILED(OwningFilter(partner.Get(), other))) return false;
        LPWSTR id = nullptr;
        if (FAILED(partner->QueryId(&id)) || !id) return false;
        otherPinId = id;
        CoTaskMemFree(id);
        return true;
    }
    return false;
}

bool IsClass(IBaseFilter* filter, REFCLSID clsid) {
    CLSID c = GUID_NULL;
    return filter && SUCCEEDED(filter->GetClassID(&c)) && IsEqualGUID(c, clsid);
}

bool HasName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

using CompressorRecordingTest = RecordingTest;

TEST_F(CompressorRecordingTest, TheCompressorTakesTheTeesCaptureOutputToTheMultiplexer) {
    StartWithAudio({SimCamera("Cam"), SimMicrophone("Mic"), SimCompressor("SimCam MPEG4 Enc")});
    Start("compressed.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(App.CompressorFilter);
    ComPtr<IBaseFilter> compressor = GraphFilter(L"Video Compress Filter");
    ASSERT_TRUE(compressor) << ::testing::PrintToString(GraphFilterNames());
    EXPECT_TRUE(IsSameObject(compressor, App.CompressorFilter));

    ComPtr<IBaseFilter> upstream, downstream;
    std::wstring upstreamPin, downstreamPin;
    ASSERT_TRUE(Partner(compressor.Get(), PINDIR_INPUT, upstream, upstreamPin));
    EXPECT_TRUE(IsClass(upstream.Get(), CLSID_SmartTee));
    EXPECT_EQ(_wcsicmp(upstreamPin.c_str(), L"Capture"), 0);
    ASSERT_TRUE(Partner(compressor.Get(), PINDIR_OUTPUT, downstream, downstreamPin));
    EXPECT_TRUE(IsSameObject(downstream, App.MuxFilter));
    // The tee's preview output still shows the picture.
    ComPtr<IPin> teePreview;
    ASSERT_EQ(upstream->FindPin(L"Preview", teePreview.Put()), S_OK);
    EXPECT_TRUE(IsPinConnected(teePreview.Get()));

    PumpMessages(2500);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    EXPECT_FALSE(App.Capturing);
    ExpectFinalLineAndKeepFile("compressed.avi", 30, 1, "YUY2");
    EXPECT_TRUE(App.Previewing);
    EXPECT_FALSE(GraphFilter(L"Video Compress Filter"));  // the preview graph has none
    EXPECT_FALSE(App.SmartTeeFilter);  // it went with the capture graph
}

TEST_F(CompressorRecordingTest, WithoutATeeTheGraphIsLeftAsRendered) {
    // The preview pin feeds the preview: the capture pin goes straight to the multiplexer.
    StartWithAudio({SimCamera("Cam", simcam::kPreviewPin), SimMicrophone("Mic"), SimCompressor("SimCam MPEG4 Enc")});
    Start("compressor_unused.avi");
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(App.CompressorFilter);  // found and held, but not inserted
    EXPECT_FALSE(HasName(GraphFilterNames(), "Video Compress Filter")) << ::testing::PrintToString(GraphFilterNames());
    ComPtr<IPin> capture;
    ASSERT_EQ(App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr,
                                          FALSE, 0, capture.Put()),
              S_OK);
    ComPtr<IPin> partner;
    ComPtr<IBaseFilter> downstream;
    ASSERT_EQ(ConnectedPin(capture.Get(), partner), S_OK);
    ASSERT_TRUE(SUCCEEDED(OwningFilter(partner.Get(), downstream)));
    EXPECT_TRUE(IsSameObject(downstream, App.MuxFilter));

    PumpMessages(1500);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    ExpectFinalLineAndKeepFile("compressor_unused.avi", 30, 1);
}

// A compressor that cannot take the tee's output, or whose output the multiplexer cannot take,
// gives the tee's "Capture" output back to the multiplexer: the file gets the plain video.
TEST_F(CompressorRecordingTest, ACompressorThatCannotBeInsertedLeavesTheTeeOnTheMultiplexer) {
    struct Case { const char* file; unsigned long flags; };
    for (const Case& c : {Case{"compressor_no_input.avi", simcam::kCompressorTakesNothing},
                          Case{"compressor_no_output.avi", simcam::kCompressorGivesNothing}}) {
        SCOPED_TRACE(c.file);
        if (!App.MainWindow) {
            StartWithAudio({SimCamera("Cam"), SimMicrophone("Mic"), SimCompressor("SimCam MPEG4 Enc", c.flags)});
        } else {
            ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam"), SimMicrophone("Mic"), SimCompressor("SimCam MPEG4 Enc", c.flags)}));
        }
        EXPECT_FALSE(App.SmartTeeFilter);  // none left from the last recording's graph
        Start(c.file);
        ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
        ASSERT_TRUE(App.SmartTeeFilter);
        ComPtr<IPin> teeCapture, partner;
        ComPtr<IBaseFilter> downstream;
        ASSERT_EQ(App.SmartTeeFilter->FindPin(L"Capture", teeCapture.Put()), S_OK);
        ASSERT_EQ(ConnectedPin(teeCapture.Get(), partner), S_OK);
        ASSERT_TRUE(SUCCEEDED(OwningFilter(partner.Get(), downstream)));
        EXPECT_TRUE(IsSameObject(downstream, App.MuxFilter));
        PumpMessages(1500);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
        ExpectFinalLineAndKeepFile(c.file, 30, 1);
    }
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(CompressorRecordingTest, OnlyTheNamedEncodersAreTaken) {
    struct Case { const char* name; bool taken; };
    const Case cases[] = {
        {"SimCam MPEG4 Enc", true},
        {"simcam mpeg4 encoder", true},  // names are compared in upper case
        {"Sim Microsoft MPEG-4 Video Codec V2", true},
        {"SimCam Video 5 Codec", true},  // the second search
        {"SimCam MPEG-4 Encoder", false},
        {"SimCam H.264", false},
    };
    StartWithAudio();
    script_.readyAnswer = IDCANCEL;  // the graph is built before the confirmation
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam"), SimMicrophone("Mic"), SimCompressor(c.name)}));
        Start("never_recorded.avi");
        EXPECT_FALSE(App.Capturing);
        EXPECT_TRUE(App.Previewing);
        EXPECT_EQ(static_cast<bool>(App.CompressorFilter), c.taken);
    }
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

}  // namespace
