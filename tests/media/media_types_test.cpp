/*
 * Checks who owns the format block and the held object of a media type when it is copied, freed,
 * or passed through the holder. Most cases build a type around a counting object and read its
 * count after each step, so a missed or doubled release shows as a wrong number. A table covers
 * records whose size and block disagree, and the last test repeats the ownership path with a type
 * from a real platform pin.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/media_types.h"
#include "media/object_creation.h"
#include "tests/media/graph_fixture.h"

namespace {

// A held object that counts its references, to see copies take one and frees give one back.
class Counted : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) { *out = this; AddRef(); return S_OK; }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // Starts at one for the test's own stack object. Release never deletes, so a count of 1 at the
    // end means every other reference came back.
    ULONG refs = 1;
};

// A video type whose format block lives in task memory, as the platform hands them out.
AM_MEDIA_TYPE VideoType(IUnknown* held) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    mt.formattype = FORMAT_VideoInfo;
    mt.lSampleSize = 640 * 480 * 3;
    mt.cbFormat = sizeof(VIDEOINFOHEADER);
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = 666666;
    info->bmiHeader.biWidth = 640;
    // A negative height marks a top-down image, and gives the tests a signed value to find again
    // in the copy.
    info->bmiHeader.biHeight = -480;
    info->bmiHeader.biBitCount = 24;
    mt.pbFormat = reinterpret_cast<BYTE*>(info);
    mt.pUnk = held;
    // The record owns a reference of its own, so a fresh Counted goes from 1 to 2 here.
    if (held) held->AddRef();
    return mt;
}

TEST(MediaTypes, CopyOwnsItsFormatBlockAndAReferenceOfItsOwn) {
    Counted held;
    AM_MEDIA_TYPE source = VideoType(&held);
    AM_MEDIA_TYPE copy{};
    ASSERT_EQ(CopyMediaType(&copy, &source), S_OK);
    // One for the test, one for the source and one for the copy.
    EXPECT_EQ(held.refs, 3u);
    ASSERT_NE(copy.pbFormat, nullptr);
    EXPECT_NE(copy.pbFormat, source.pbFormat);
    ASSERT_EQ(copy.cbFormat, source.cbFormat);
    EXPECT_EQ(std::memcmp(copy.pbFormat, source.pbFormat, copy.cbFormat), 0);
    EXPECT_TRUE(IsEqualGUID(copy.subtype, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(copy.lSampleSize, source.lSampleSize);

    // Freeing the source leaves the copy whole.
    FreeMediaType(source);
    EXPECT_EQ(held.refs, 2u);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(copy.pbFormat);
    EXPECT_EQ(info->bmiHeader.biHeight, -480);
    EXPECT_EQ(info->AvgTimePerFrame, 666666);

    FreeMediaType(copy);
    EXPECT_EQ(held.refs, 1u);
}

TEST(MediaTypes, FreeEmptiesTheRecordSoASecondFreeDoesNothing) {
    Counted held;
    AM_MEDIA_TYPE mt = VideoType(&held);
    FreeMediaType(mt);
    EXPECT_EQ(mt.pbFormat, nullptr);
    EXPECT_EQ(mt.cbFormat, 0u);
    EXPECT_EQ(mt.pUnk, nullptr);
    EXPECT_TRUE(IsEqualGUID(mt.formattype, GUID_NULL));
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Video));
    // The block and held pointers are null by now. A second release would bring the count down to
    // 0 instead of leaving it at 1.
    FreeMediaType(mt);
    EXPECT_EQ(held.refs, 1u);
}

// Records whose size and block disagree carry no format in the copy.
struct FormatCase {
    const char* name;
    ULONG cbFormat;
    bool withBlock;
    bool copyHasFormat;
};

class MediaTypesFormatBlocks : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MediaTypesFormatBlocks, CopyTakesTheBlockOnlyWhenSizeAndBlockAgree) {
    const FormatCase& c = GetParam();
    // This block is on the stack, not in task memory, so only the copy is given to FreeMediaType
    // and never the source.
    unsigned char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    AM_MEDIA_TYPE source{};
    source.majortype = MEDIATYPE_Audio;
    source.cbFormat = c.cbFormat;
    source.pbFormat = c.withBlock ? block : nullptr;
    AM_MEDIA_TYPE copy{};
    ASSERT_EQ(CopyMediaType(&copy, &source), S_OK);
    if (c.copyHasFormat) {
        ASSERT_NE(copy.pbFormat, nullptr);
        ASSERT_EQ(copy.cbFormat, c.cbFormat);
        EXPECT_EQ(std::memcmp(copy.pbFormat, block, c.cbFormat), 0);
    } else {
        EXPECT_EQ(copy.pbFormat, nullptr);
        EXPECT_EQ(copy.cbFormat, 0u);
    }
    FreeMediaType(copy);
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaTypesFormatBlocks,
    ::testing::Values(FormatCase{"Block", 8, true, true}, FormatCase{"NoBlock", 0, false, false},
                      FormatCase{"SizeWithoutBlock", 8, false, false},
                      FormatCase{"BlockWithoutSize", 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaTypes, HeapCopyIsDeletedWithItsBlockAndReference) {
    Counted held;
    AM_MEDIA_TYPE source = VideoType(&held);
    AM_MEDIA_TYPE* copy = CreateMediaTypeCopy(&source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(held.refs, 3u);
    DeleteMediaType(copy);
    EXPECT_EQ(held.refs, 2u);
    FreeMediaType(source);
    // Deleting a null pointer must be accepted.
    DeleteMediaType(nullptr);
}

TEST(MediaTypes, HolderDeletesWhatItHoldsWhenRefilledOrDestroyed) {
    Counted held;
    AM_MEDIA_TYPE source = VideoType(&held);
    {
        MediaTypePtr holder(CreateMediaTypeCopy(&source));
        ASSERT_TRUE(holder);
        EXPECT_EQ(held.refs, 3u);
        // Put empties the holder before it hands out the slot, so the old copy's reference goes at
        // once: 3 falls to 2.
        AM_MEDIA_TYPE** slot = holder.Put();
        EXPECT_EQ(held.refs, 2u);
        EXPECT_FALSE(holder);
        *slot = CreateMediaTypeCopy(&source);
        // Moving passes on the pointer without copying the type, so the count stays at 3 and the
        // old holder is empty.
        MediaTypePtr moved(std::move(holder));
        EXPECT_FALSE(holder);
        EXPECT_EQ(held.refs, 3u);
        // Detach gives up ownership without freeing, which is why the count holds until the
        // explicit delete below.
        AM_MEDIA_TYPE* taken = moved.Detach();
        EXPECT_EQ(held.refs, 3u);
        DeleteMediaType(taken);
        EXPECT_EQ(held.refs, 2u);
        // Refilled by move assignment and left full, so that the end of the scope has a copy to
        // delete and the count returns to 2.
        moved = MediaTypePtr(CreateMediaTypeCopy(&source));
    }
    EXPECT_EQ(held.refs, 2u);
    FreeMediaType(source);
}

using MediaTypesFromPlatform = ComTest;

// The multiplexer's output pin offers one type, allocated by the platform in task memory.
TEST_F(MediaTypesFromPlatform, HolderTakesATypeThePlatformEnumerates) {
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(CreateObject(CLSID_AviDest, mux), S_OK);
    ComPtr<IPin> out;
    ASSERT_EQ(mux->FindPin(L"AVI Out", out.Put()), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(out->EnumMediaTypes(types.Put()), S_OK);
    MediaTypePtr type;
    // The platform writes its own allocation straight into the holder, which then frees it as it
    // would one of our heap copies.
    ASSERT_EQ(types->Next(1, type.Put(), nullptr), S_OK);
    ASSERT_TRUE(type);
    EXPECT_TRUE(IsEqualGUID(type->majortype, MEDIATYPE_Stream));
    MediaTypePtr copy(CreateMediaTypeCopy(type.Get()));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(IsEqualGUID(copy->subtype, type->subtype));
    EXPECT_EQ(copy->cbFormat, type->cbFormat);
}

}  // namespace
