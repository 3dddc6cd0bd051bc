/*
 * Checks the pin helpers against a fake capture device with five known pins, and against the
 * platform's own tee, multiplexer and null renderer. The fixture puts a new device into a new
 * graph before each test, so connections made in one test cannot affect another. Tests list the
 * pins or describe the wanted one in a PinQuery, then compare names, categories and result codes.
 * Expected indices depend on the order in which SetUp declares the pins.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/object_creation.h"
#include "media/pins.h"
#include "tests/media/fake_capture_filter.h"
#include "tests/media/graph_fixture.h"

namespace {

// Gives an empty string for a null pin or a failed query, so a lookup that found nothing shows up
// as a name mismatch instead of a crash.
std::wstring PinName(IPin* pin) {
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return L"";
    // QueryPinInfo hands out a counted reference to the owning filter; without this release every
    // name lookup would keep the filter alive.
    if (info.pFilter) info.pFilter->Release();
    return info.achName;
}

// A capture device as drivers present it: categorised outputs, an analogue input, and an
// output without a category.
class MediaPins : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this stops the
        // code below from using a graph that was not made.
        if (HasFatalFailure()) return;
        device_ = ComPtr<IBaseFilter>::Adopt(FakeCaptureFilter::Create({
            {L"Capture", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE},
            {L"Preview", PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW},
            {L"Analog", PINDIR_INPUT, &PIN_CATEGORY_ANALOGVIDEOIN},
            {L"Still", PINDIR_OUTPUT, &PIN_CATEGORY_STILL},
            {L"Plain", PINDIR_OUTPUT, nullptr},
        }));
        // The device has to be in the graph before ConnectDirect can join its pins to other
        // filters.
        ASSERT_EQ(graph_->AddFilter(device_.Get(), L"Camera"), S_OK);
    }

    ComPtr<IBaseFilter> device_;
};

TEST_F(MediaPins, ListsPinsInEnumerationOrder) {
    std::vector<ComPtr<IPin>> pins;
    ASSERT_EQ(ListPins(device_.Get(), pins), S_OK);
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_EQ(PinName(pins[0].Get()), L"Capture");
    EXPECT_EQ(PinName(pins[3].Get()), L"Still");
    EXPECT_EQ(PinName(pins[4].Get()), L"Plain");
}

TEST_F(MediaPins, ReadsCategoriesAndReportsPinsWithout) {
    std::vector<ComPtr<IPin>> pins;
    ASSERT_EQ(ListPins(device_.Get(), pins), S_OK);
    GUID category;
    ASSERT_EQ(GetPinCategory(pins[3].Get(), &category), S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_STILL));
    EXPECT_TRUE(PinHasCategory(pins[2].Get(), PIN_CATEGORY_ANALOGVIDEOIN));
    EXPECT_FALSE(PinHasCategory(pins[2].Get(), PIN_CATEGORY_CAPTURE));

    // The variable still holds the still category from the successful call above, so the next
    // check proves that a failed read overwrites it with GUID_NULL.
    EXPECT_TRUE(FAILED(GetPinCategory(pins[4].Get(), &category)));
    EXPECT_TRUE(IsEqualGUID(category, GUID_NULL));
    // The platform's own filters offer no categories either.
    ComPtr<IBaseFilter> tee = Add(CLSID_SmartTee, L"Tee");
    ComPtr<IPin> preview = Pin(tee.Get(), L"Preview");
    // The tee's pin is named Preview, yet a matching name does not count as a category.
    EXPECT_FALSE(PinHasCategory(preview.Get(), PIN_CATEGORY_PREVIEW));
}

struct FindCase {
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters
    // and digits.
    const char* name;
    PIN_DIRECTION direction;
    // Null accepts a pin of any category, or of none.
    const GUID* category;
    // Zero-based, counting only the pins that match. Among the outputs Capture is 0, Preview 1,
    // Still 2 and Plain 3; Analog is an input and is passed over, so index 4 finds nothing.
    int index;
    const wchar_t* expected;  // null: no pin
};

class MediaPinsFind : public MediaPins, public ::testing::WithParamInterface<FindCase> {};

TEST_P(MediaPinsFind, FindsTheIndexedPinOfDirectionAndCategory) {
    const FindCase& c = GetParam();
    PinQuery query;
    query.direction = c.direction;
    query.category = c.category;
    ComPtr<IPin> pin;
    HRESULT hr = FindPin(device_.Get(), query, c.index, pin);
    if (c.expected) {
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(PinName(pin.Get()), c.expected);
    } else {
        EXPECT_EQ(hr, VFW_E_NOT_FOUND);
        // A failed search must leave the caller without a pin as well as returning the code.
        EXPECT_FALSE(pin);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaPinsFind, ::testing::Values(
    FindCase{"Still", PINDIR_OUTPUT, &PIN_CATEGORY_STILL, 0, L"Still"},
    FindCase{"Capture", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, 0, L"Capture"},
    FindCase{"AnalogInput", PINDIR_INPUT, &PIN_CATEGORY_ANALOGVIDEOIN, 0, L"Analog"},
    FindCase{"CategoryOfOtherDirection", PINDIR_INPUT, &PIN_CATEGORY_CAPTURE, 0, nullptr},
    FindCase{"AbsentCategory", PINDIR_OUTPUT, &PIN_CATEGORY_VBI, 0, nullptr},
    FindCase{"SecondOfCategory", PINDIR_OUTPUT, &PIN_CATEGORY_STILL, 1, nullptr},
    FindCase{"AnyOutputByIndex", PINDIR_OUTPUT, nullptr, 2, L"Still"},
    FindCase{"LastOutput", PINDIR_OUTPUT, nullptr, 3, L"Plain"},
    FindCase{"PastTheOutputs", PINDIR_OUTPUT, nullptr, 4, nullptr},
    FindCase{"OnlyInput", PINDIR_INPUT, nullptr, 0, L"Analog"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaPins, TellsConnectedFromFreePinsAndTheirPartners) {
    ComPtr<IBaseFilter> renderer = Add(CLSID_NullRenderer, L"Renderer");
    std::vector<ComPtr<IPin>> pins;
    ASSERT_EQ(ListPins(device_.Get(), pins), S_OK);
    ComPtr<IPin> in = Pin(renderer.Get(), L"In");
    ASSERT_EQ(graph_->ConnectDirect(pins[0].Get(), in.Get(), nullptr), S_OK);

    PinQuery connected;
    connected.connection = PinConnection::Connected;
    ComPtr<IPin> pin;
    ASSERT_EQ(FindPin(device_.Get(), connected, 0, pin), S_OK);
    EXPECT_EQ(PinName(pin.Get()), L"Capture");
    // Only one pin of the device is connected, so a second match must not exist.
    EXPECT_EQ(FindPin(device_.Get(), connected, 1, pin), VFW_E_NOT_FOUND);

    PinQuery freeCapture;
    freeCapture.category = &PIN_CATEGORY_CAPTURE;
    freeCapture.connection = PinConnection::Unconnected;
    // The one capture pin is already connected, so category and connection state have to be
    // applied together for this to find nothing.
    EXPECT_EQ(FindPin(device_.Get(), freeCapture, 0, pin), VFW_E_NOT_FOUND);
    PinQuery freeOutput;
    freeOutput.connection = PinConnection::Unconnected;
    ASSERT_EQ(FindPin(device_.Get(), freeOutput, 0, pin), S_OK);
    // Capture is taken, which makes Preview the first free pin in enumeration order.
    EXPECT_EQ(PinName(pin.Get()), L"Preview");

    ComPtr<IPin> partner;
    ASSERT_EQ(ConnectedPin(pins[0].Get(), partner), S_OK);
    EXPECT_TRUE(IsSameObject(partner, in));
    ComPtr<IBaseFilter> owner;
    ASSERT_EQ(OwningFilter(partner.Get(), owner), S_OK);
    EXPECT_TRUE(IsSameObject(owner, renderer));
    // The partner from the successful call is still held here; asking about the free Preview pin
    // must also clear it.
    EXPECT_EQ(ConnectedPin(pins[1].Get(), partner), VFW_E_NOT_CONNECTED);
    EXPECT_FALSE(partner);
}

// Connected pins match by their connection's type, free ones by the types they offer.
TEST_F(MediaPins, FindsPinsByMajorTypeOnPlatformFilters) {
    ComPtr<IBaseFilter> tee = Add(CLSID_SmartTee, L"Tee");
    ComPtr<IBaseFilter> mux = Add(CLSID_AviDest, L"Mux");
    // Connected from the source downwards, because the tee's outputs depend on the type agreed at
    // its input.
    ASSERT_NO_FATAL_FAILURE(Connect(device_.Get(), L"Capture", tee.Get(), L"Input", &video_));
    ASSERT_NO_FATAL_FAILURE(Connect(tee.Get(), L"Capture", mux.Get(), L"Input 01", &video_));

    PinQuery videoOut;
    videoOut.majorType = &MEDIATYPE_Video;
    ComPtr<IPin> pin;
    ASSERT_EQ(FindPin(tee.Get(), videoOut, 0, pin), S_OK);
    EXPECT_EQ(PinName(pin.Get()), L"Capture");
    // The copy keeps the video type, so only the direction differs between the two searches.
    PinQuery videoIn = videoOut;
    videoIn.direction = PINDIR_INPUT;
    ASSERT_EQ(FindPin(tee.Get(), videoIn, 0, pin), S_OK);
    EXPECT_EQ(PinName(pin.Get()), L"Input");

    PinQuery audio;
    audio.majorType = &MEDIATYPE_Audio;
    EXPECT_EQ(FindPin(tee.Get(), audio, 0, pin), VFW_E_NOT_FOUND);

    PinQuery stream;
    stream.majorType = &MEDIATYPE_Stream;
    // With no connection to read a type from, the multiplexer's output can match only through the
    // types it offers.
    stream.connection = PinConnection::Unconnected;
    ASSERT_EQ(FindPin(mux.Get(), stream, 0, pin), S_OK);
    EXPECT_EQ(PinName(pin.Get()), L"AVI Out");
}

TEST_F(MediaPins, RefusesMissingFilterAndNegativeIndex) {
    PinQuery any;
    ComPtr<IPin> pin;
    EXPECT_EQ(FindPin(nullptr, any, 0, pin), E_POINTER);
    // A negative index is a caller's error with its own code, unlike an index past the last match,
    // which gives VFW_E_NOT_FOUND.
    EXPECT_EQ(FindPin(device_.Get(), any, -1, pin), E_INVALIDARG);
    EXPECT_FALSE(pin);
}

}  // namespace
