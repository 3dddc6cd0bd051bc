/*
 * Exercises the enumerators made by CreatePinEnumerator and CreateTypeEnumerator: their order,
 * partial counts, return codes and the ownership of what they hand out. The pin tests use three
 * pins that the fixture collects through the fake filter's own enumerator, so the list does not
 * depend on the code under test. The expected pins are compared by pointer, and what Next hands
 * out is released by hand. The media type test needs no fixture and builds its type on the stack.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/enumerators.h"
#include "media/media_types.h"
#include "tests/media/fake_capture_filter.h"

namespace {

class MediaEnumerators : public ::testing::Test {
protected:
    void SetUp() override {
        filter_ = ComPtr<IBaseFilter>::Adopt(FakeCaptureFilter::Create({
            {L"A", PINDIR_OUTPUT, nullptr},
            {L"B", PINDIR_OUTPUT, nullptr},
            {L"C", PINDIR_INPUT, nullptr},
        }));
        ASSERT_TRUE(filter_);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(filter_->EnumPins(pins.Put()), S_OK);
        // Next gives each pin with a reference, which Adopt takes over without adding another.
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) pins_.push_back(ComPtr<IPin>::Adopt(pin));
        ASSERT_EQ(pins_.size(), 3u);
    }

    ComPtr<IBaseFilter> filter_;
    std::vector<ComPtr<IPin>> pins_;
};

TEST_F(MediaEnumerators, PinsComeInOrderWithTheirOwnReferencesAndPartialCounts) {
    ComPtr<IEnumPins> e;
    ASSERT_EQ(CreatePinEnumerator(pins_, e.Put()), S_OK);
    IPin* got[4] = {};
    // A start value no call here can produce, so a count that was never written shows up.
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0], pins_[0].Get());
    EXPECT_EQ(got[1], pins_[1].Get());
    // More asked than left: what is left, S_FALSE.
    EXPECT_EQ(e->Next(2, got + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[2], pins_[2].Get());
    for (int i = 0; i < 3; ++i) got[i]->Release();  // the enumerator's references; the list keeps its own
    EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(e->Next(2, got, nullptr), E_INVALIDARG);  // more than one needs a count
    EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
}

TEST_F(MediaEnumerators, SkipResetAndCloneKeepThePosition) {
    ComPtr<IEnumPins> e;
    ASSERT_EQ(CreatePinEnumerator(pins_, e.Put()), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(e->Clone(clone.Put()), S_OK);
    IPin* pin = nullptr;
    // The clone takes over position 1, so its first pin is the second of the list.
    ASSERT_EQ(clone->Next(1, &pin, nullptr), S_OK);
    EXPECT_EQ(pin, pins_[1].Get());
    pin->Release();
    EXPECT_EQ(e->Skip(5), S_FALSE);  // past the end: stops there
    EXPECT_EQ(e->Next(1, &pin, nullptr), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    ASSERT_EQ(e->Next(1, &pin, nullptr), S_OK);
    EXPECT_EQ(pin, pins_[0].Get());
    pin->Release();
}

TEST(MediaTypeEnumerator, HandsOutDeepCopiesAndNothingWhenEmpty) {
    VIDEOINFOHEADER vih = {};
    vih.bmiHeader.biWidth = 640;
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof vih;
    // The format block lives on the stack, so mt itself must not go to DeleteMediaType.
    mt.pbFormat = reinterpret_cast<BYTE*>(&vih);

    ComPtr<IEnumMediaTypes> e;
    ASSERT_EQ(CreateTypeEnumerator({&mt}, e.Put()), S_OK);
    vih.bmiHeader.biWidth = 1;  // the enumerator holds its own copy
    // The second round shows that freeing the first copy left the enumerator's own type whole.
    for (int round = 0; round < 2; ++round) {
        AM_MEDIA_TYPE* got = nullptr;
        ASSERT_EQ(e->Next(1, &got, nullptr), S_OK);
        ASSERT_NE(got, nullptr);
        EXPECT_NE(got->pbFormat, mt.pbFormat);
        ASSERT_EQ(got->cbFormat, sizeof(VIDEOINFOHEADER));
        EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(got->pbFormat)->bmiHeader.biWidth, 640);
        DeleteMediaType(got);
        EXPECT_EQ(e->Next(1, &got, nullptr), S_FALSE);
        e->Reset();
    }

    ComPtr<IEnumMediaTypes> none;
    ASSERT_EQ(CreateTypeEnumerator({}, none.Put()), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    // Has to be overwritten with 0 even though nothing is handed out.
    ULONG fetched = 7;
    EXPECT_EQ(none->Next(1, &got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(CreateTypeEnumerator({nullptr}, none.Put()), E_POINTER);
}

}  // namespace
