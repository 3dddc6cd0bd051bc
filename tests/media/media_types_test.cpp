/*
 * Checks who owns the memory and references behind an AM_MEDIA_TYPE: the plain copy and free
 * functions, the MediaType holder around them, and NextMediaType, which fills a holder from an
 * enumerator. Two instruments make ownership visible. A counting object sits in a type's pUnk and
 * shows how many types hold it, while a malloc spy counts the frees of one record and its format
 * block. Small records and a list enumerator feed in the odd cases, and the last test repeats the
 * hand-over with a type the platform itself allocated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
    // Counts only and deletes nothing at zero: the objects live on the tests' stacks. refs starts
    // at 1 for the test itself, so with one type holding the object it reads 2.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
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
    // Task memory, because FreeMediaType gives the block back to that allocator.
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = 666666;
    info->bmiHeader.biWidth = 640;
    // Negative for a top-down picture, and a value that a copy going through an unsigned or
    // absolute height would lose.
    info->bmiHeader.biHeight = -480;
    info->bmiHeader.biBitCount = 24;
    mt.pbFormat = reinterpret_cast<BYTE*>(info);
    mt.pUnk = held;
    // The type gets a reference of its own, which FreeMediaType later releases; a null held gives
    // a type without one.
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
    // Equal content at another address: were the block shared, freeing both types would free it
    // twice.
    EXPECT_NE(copy.pbFormat, source.pbFormat);
    ASSERT_EQ(copy.cbFormat, source.cbFormat);
    EXPECT_EQ(std::memcmp(copy.pbFormat, source.pbFormat, copy.cbFormat), 0);
    EXPECT_TRUE(IsEqualGUID(copy.subtype, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(copy.lSampleSize, source.lSampleSize);

    // Freeing the source leaves the copy whole.
    FreeMediaType(source);
    // Only the source's reference is gone, and the copy's block can still be read below.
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
    // The free clears what owned something and the format type that described it; the major type
    // owns nothing and stays.
    EXPECT_TRUE(IsEqualGUID(mt.formattype, GUID_NULL));
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Video));
    // The count shows it: a second Release of the same reference would bring it to 0.
    FreeMediaType(mt);
    EXPECT_EQ(held.refs, 1u);
}

// Records whose size and block disagree carry no format in the copy.
struct FormatCase {
    const char* name;
    // What the source claims, whether or not a block is there; block in the test has 8 bytes, so a
    // case must not claim more.
    ULONG cbFormat;
    bool withBlock;
    bool copyHasFormat;
};

class MediaTypesFormatBlocks : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MediaTypesFormatBlocks, CopyTakesTheBlockOnlyWhenSizeAndBlockAgree) {
    const FormatCase& c = GetParam();
    // On the stack, so the source is not freed at the end. A copy that merely took over this
    // pointer would make FreeMediaType free memory that was never allocated.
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

// The last two disagree: 8 bytes claimed with no block, where copying would read from null, and a
// block claimed to have no bytes. Both copies must come out with null and 0.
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
    // Test, source and heap copy. DeleteMediaType frees the record itself as well as what it
    // holds, where FreeMediaType leaves the record to its owner.
    EXPECT_EQ(held.refs, 3u);
    DeleteMediaType(copy);
    EXPECT_EQ(held.refs, 2u);
    FreeMediaType(source);
    DeleteMediaType(nullptr);
}

TEST(MediaTypes, OwnerDeletesWhatItHoldsWhenRefilledOrDestroyed) {
    Counted held;
    AM_MEDIA_TYPE source = VideoType(&held);
    {
        // Taken over without a copy: no reference of its own.
        MediaType holder = MediaType::Adopt(CreateMediaTypeCopy(&source));
        ASSERT_FALSE(holder.Empty());
        EXPECT_EQ(held.refs, 3u);
        // Put empties the holder before it lends out the slot, so the old type's reference goes
        // here, from 3 to 2, and a callee can write its pointer without leaking one.
        AM_MEDIA_TYPE** slot = holder.Put();
        EXPECT_EQ(held.refs, 2u);
        EXPECT_TRUE(holder.Empty());
        *slot = CreateMediaTypeCopy(&source);
        MediaType moved(std::move(holder));
        // Reading a holder after the move is meant: a moved-from holder must be empty, or both
        // would delete the same record.
        EXPECT_TRUE(holder.Empty());
        // Still 3, because a move hands the record on and copies nothing.
        EXPECT_EQ(held.refs, 3u);
        {
            MediaType taken(std::move(moved));
            EXPECT_TRUE(moved.Empty());
            EXPECT_EQ(held.refs, 3u);
        }
        // taken went out of scope and deleted the record; the empty moved adds nothing.
        EXPECT_EQ(held.refs, 2u);
        moved = MediaType::Adopt(CreateMediaTypeCopy(&source));
        EXPECT_EQ(held.refs, 3u);
        // Moving over a type that holds one frees the old one.
        moved = MediaType::Adopt(CreateMediaTypeCopy(&source));
        // The new copy raises the count to 4 before the assignment, and deleting the old one
        // brings it back to 3.
        EXPECT_EQ(held.refs, 3u);
    }
    EXPECT_EQ(held.refs, 2u);
    FreeMediaType(source);
}

TEST(MediaTypes, OutParameterRecordIsSeenInTheSameExpressionAsTheCall) {
    Counted held;
    AM_MEDIA_TYPE source = VideoType(&held);
    // Stands for a platform call: it writes a record into the slot and the holder is not told.
    auto handOut = [&](AM_MEDIA_TYPE** out) {
        *out = CreateMediaTypeCopy(&source);
        return S_OK;
    };
    MediaType type;
    // && runs the call before Get, so Get has to notice the record that came in after Put
    // returned.
    EXPECT_TRUE(handOut(type.Put()) == S_OK && IsEqualGUID(type.Get().subtype, MEDIASUBTYPE_RGB24));
    // Test, source and type. The second Put below frees that record before the next one comes, so
    // only the copy brings the count to 4.
    EXPECT_EQ(held.refs, 3u);
    // A copy of a type whose record was not looked at yet copies that record.
    EXPECT_EQ(handOut(type.Put()), S_OK);
    const MediaType copy(type);
    EXPECT_EQ(held.refs, 4u);
    ASSERT_EQ(copy.Get().cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(copy.Get().pbFormat)->AvgTimePerFrame, 666666);
    FreeMediaType(source);
}

// Sees which of two task-memory blocks are freed on this thread, and how often.
class FreeCounter : public IMallocSpy {
public:
    // Starts a new count. Call it once both blocks exist, as a case does after making its record.
    void Watch(void* record, void* block) {
        watched_[0] = record;
        watched_[1] = block;
        frees_[0] = frees_[1] = 0;
    }
    int Frees(int which) const { return frees_[which]; }

    // No AddRef, for the counts are fixed: the spy is a static object that no Release may destroy.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IMallocSpy) { *out = this; return S_OK; }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T size) override { return size; }
    // An address handed out again after its free is another block from then on.
    STDMETHODIMP_(void*) PostAlloc(void* actual) override {
        // Say the record was freed once and a later allocation gets the same address: without
        // this, freeing that newer block would count as a second free of the record.
        for (int i = 0; i < 2; ++i)
            if (actual == watched_[i] && frees_[i] > 0) watched_[i] = nullptr;
        return actual;
    }
    STDMETHODIMP_(void*) PreFree(void* request, BOOL) override {
        // Other threads of the process free task memory too, and the spy sees those calls as well;
        // they are left out, which also keeps the counters to one thread.
        if (request && GetCurrentThreadId() == thread_)
            for (int i = 0; i < 2; ++i) frees_[i] += request == watched_[i];
        return request;
    }
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    // The block to resize must be passed on through newRequest. Like the other hooks here, it
    // changes nothing about the request.
    STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override {
        *newRequest = request;
        return size;
    }
    STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override { return request; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T size, BOOL) override { return size; }
    STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override { return request; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

private:
    // The thread that constructs the spy. It is a static of the test below, so this is the thread
    // of the first case run.
    DWORD thread_ = GetCurrentThreadId();
    void* watched_[2] = {};
    int frees_[2] = {};
};

// Every way a type receives a platform record frees the record and its format block once.
struct ReceiveCase {
    const char* name;
    // Takes over the record, and must have freed it by the time it returns. A plain function
    // pointer is enough, as the lambdas below capture nothing.
    void (*receive)(AM_MEDIA_TYPE* record);
};

class MediaTypesReceived : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(MediaTypesReceived, RecordAndFormatBlockAreFreedOnce) {
    // Kept for the program: the platform may let go of a spy only once its blocks are freed.
    static FreeCounter counter;
    // COM takes one spy at a time, so each case registers it here and revokes it at the end for
    // the next.
    ASSERT_EQ(CoRegisterMallocSpy(&counter), S_OK);
    AM_MEDIA_TYPE source = VideoType(nullptr);
    // Made after the spy is registered, so that both the allocation and the free of these blocks
    // pass through it.
    AM_MEDIA_TYPE* record = CreateMediaTypeCopy(&source);
    ASSERT_NE(record, nullptr);
    counter.Watch(record, record->pbFormat);
    GetParam().receive(record);
    // Zero would be a leak and two a double free. The source has blocks of its own, which are not
    // watched.
    EXPECT_EQ(counter.Frees(0), 1) << "record";
    EXPECT_EQ(counter.Frees(1), 1) << "format block";
    FreeMediaType(source);
    CoRevokeMallocSpy();
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaTypesReceived,
    ::testing::Values(
        ReceiveCase{"Adopted", [](AM_MEDIA_TYPE* record) { MediaType::Adopt(record); }},
        ReceiveCase{"AdoptedAndMoved",
                    [](AM_MEDIA_TYPE* record) {
                        // There and back: after the two moves first owns the record again and
                        // second is empty, so only one of the destructors may free it.
                        MediaType first = MediaType::Adopt(record);
                        MediaType second(std::move(first));
                        first = std::move(second);
                    }},
        ReceiveCase{"PutAndLookedAt",
                    [](AM_MEDIA_TYPE* record) {
                        MediaType type;
                        *type.Put() = record;
                        EXPECT_FALSE(type.Empty());
                    }},
        ReceiveCase{"PutAndNeverLookedAt",
                    [](AM_MEDIA_TYPE* record) {
                        // No member is called after the write, so the destructor itself must find
                        // the record in the slot.
                        MediaType type;
                        *type.Put() = record;
                    }},
        ReceiveCase{"PutAndRefilled",
                    [](AM_MEDIA_TYPE* record) {
                        MediaType type;
                        *type.Put() = record;
                        // The second Put has to free a record the holder has not yet seen, and
                        // leaves the slot empty for the destructor.
                        type.Put();
                    }},
        ReceiveCase{"PutAndCopied",
                    [](AM_MEDIA_TYPE* record) {
                        MediaType type;
                        *type.Put() = record;
                        // The copy gets a record and block of its own, which are not watched; the
                        // original must still free the first pair once.
                        const MediaType copy(type);
                        EXPECT_FALSE(copy.Empty());
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Hands out copies of its records; a null entry answers S_OK and hands out none.
class RecordList : public IEnumMediaTypes {
public:
    // Keeps the pointers, not the records, so these must outlive the list.
    explicit RecordList(std::vector<const AM_MEDIA_TYPE*> records) : records_(std::move(records)) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) { *out = this; return S_OK; }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
        // One record a call is all it serves, as NextMediaType needs no more.
        if (count != 1 || next_ >= records_.size()) return S_FALSE;
        const AM_MEDIA_TYPE* record = records_[next_++];
        *out = record ? CreateMediaTypeCopy(record) : nullptr;
        // Says one was fetched even for a null entry: this is the promise without a record that a
        // caller must see through.
        if (fetched) *fetched = 1;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override { next_ = 0; return S_OK; }
    STDMETHODIMP Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }

private:
    std::vector<const AM_MEDIA_TYPE*> records_;
    size_t next_ = 0;
};

TEST(MediaTypes, NextTypeCountsEveryRecordHandedOutAndStopsWhereNoneIs) {
    Counted held;
    AM_MEDIA_TYPE video = VideoType(&held);
    AM_MEDIA_TYPE unnamed{};  // major type GUID_NULL: empty as a type, yet handed out
    unnamed.formattype = FORMAT_VideoInfo;
    struct Case {
        const char* name;
        std::vector<const AM_MEDIA_TYPE*> records;
        std::vector<bool> handed;  // what each call answers, the last one false
    };
    // In the last case the third record is never asked for: the null before it already ends the
    // walk, although the list answered S_OK.
    const Case cases[] = {
        {"end of the list", {&video}, {true, false}},
        {"unnamed major type", {&unnamed, &video}, {true, true, false}},
        {"promised but none", {&video, nullptr, &video}, {true, false}},
    };
    for (const Case& c : cases) {
        RecordList list(c.records);
        MediaType type;
        for (size_t i = 0; i < c.handed.size(); ++i) {
            const bool handed = NextMediaType(&list, type);
            EXPECT_EQ(handed, c.handed[i]) << c.name << ", call " << i;
            // handed is looked at first because the final call may lie one past the end of
            // records.
            if (handed && c.records[i] == &unnamed) {
                EXPECT_TRUE(type.Empty()) << c.name;
                // Empty goes by the major type alone, so the format type is what proves that this
                // record arrived.
                EXPECT_TRUE(IsEqualGUID(type.Get().formattype, FORMAT_VideoInfo)) << c.name;
            }
        }
        // type is still in scope here, so the count of 2, for the test and video, also shows that
        // the call answering false left nothing in it.
        EXPECT_EQ(held.refs, 2u) << c.name << ": every copy handed out is freed";
    }
    FreeMediaType(video);
}

using MediaTypesFromPlatform = ComTest;

// The multiplexer's output pin offers one type, allocated by the platform in task memory.
TEST_F(MediaTypesFromPlatform, OwnerTakesATypeThePlatformEnumerates) {
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(CreateObject(CLSID_AviDest, mux), S_OK);
    ComPtr<IPin> out;
    ASSERT_EQ(mux->FindPin(L"AVI Out", out.Put()), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(out->EnumMediaTypes(types.Put()), S_OK);
    MediaType type;
    // The fetched count may be null when a single type is asked for.
    ASSERT_EQ(types->Next(1, type.Put(), nullptr), S_OK);
    ASSERT_FALSE(type.Empty());
    EXPECT_TRUE(IsEqualGUID(type.Get().majortype, MEDIATYPE_Stream));
    // Put through the project's own copy function, so a platform record is both copied and freed
    // by this code.
    const MediaType copy = MediaType::Adopt(CreateMediaTypeCopy(&type.Get()));
    ASSERT_FALSE(copy.Empty());
    EXPECT_TRUE(IsEqualGUID(copy.Get().subtype, type.Get().subtype));
    EXPECT_EQ(copy.Get().cbFormat, type.Get().cbFormat);
}

}  // namespace
