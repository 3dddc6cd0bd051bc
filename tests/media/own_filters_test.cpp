// What each of our own filters answers: its interfaces and its pins', whether it renders, the
// allocator its input offers, and what it keeps of the type given with a file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/standins/avi_mux.h"
#include "media/standins/dump_writer.h"
#include "media/standins/file_writer.h"
#include "media/media_types.h"
#include "media/standins/mpeg2_demux.h"
#include "tests/media/graph_fixture.h"
#include "tests/media/temp_files.h"

namespace {

using OwnFiltersTest = ComTest;

// Gives the stream writer the same signature as the other create functions, so that it fits the
// case tables. The reference from QueryInterface keeps the filter alive after sink is released on
// return; if creation fails, its error is passed on and out stays untouched.
HRESULT CreateStreamWriterFilter(ComPtr<IBaseFilter>& out) {
    ComPtr<IFileSinkFilter> sink;
    HRESULT hr = CreateStreamWriter(sink);
    return SUCCEEDED(hr) ? sink->QueryInterface(IID_IBaseFilter, out.PutVoid()) : hr;
}

// Asks for both a success code and a non-null pointer. The reference obtained is released on
// return, so a probe leaves the object's count as it was.
bool Answers(IUnknown* object, REFIID iid) {
    ComPtr<IUnknown> found;
    return SUCCEEDED(object->QueryInterface(iid, found.PutVoid())) && found;
}

struct FilterCase {
    const char* name;
    HRESULT (*create)(ComPtr<IBaseFilter>&);
    // Interfaces beyond the four that the test asks of every filter. The lists hold pointers to
    // the global IID constants, so nothing is owned here.
    std::vector<const IID*> answered, refused;
    bool renderer;  // what IAMFilterMiscFlags says, where it is answered
    // Serves twice: as the name given to FindPin and as the name the pin must report in its
    // PIN_INFO.
    const wchar_t* input;
    std::vector<const IID*> inputAnswers, inputRefuses;
    bool inputOffersAllocator;
};

TEST_F(OwnFiltersTest, AnswerTheirOwnInterfacesOnly) {
    const FilterCase cases[] = {
        {"AVI multiplexer", CreateAviMux, {&IID_IConfigAviMux, &IID_IConfigInterleaving},
         {&IID_IAMFilterMiscFlags, &IID_IFileSinkFilter}, false, L"Input 01", {&IID_IMemInputPin},
         {&IID_IStream}, true},
        {"file writer", CreateFileWriter, {&IID_IFileSinkFilter, &IID_IAMFilterMiscFlags}, {&IID_IConfigAviMux}, true,
         L"in", {&IID_IMemInputPin, &IID_IStream, &IID_ISequentialStream}, {}, false},
        {"stream writer", CreateStreamWriterFilter, {&IID_IFileSinkFilter, &IID_IAMFilterMiscFlags},
         {&IID_IMpeg2Demultiplexer}, true, L"Input", {&IID_IMemInputPin}, {&IID_IStream}, false},
        {"MPEG-2 demultiplexer", CreateMpeg2Demultiplexer, {&IID_IMpeg2Demultiplexer, &IID_IAMFilterMiscFlags},
         {&IID_IFileSinkFilter}, false, L"MPEG-2 Stream", {&IID_IMemInputPin}, {&IID_IStream}, false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(c.create(filter), S_OK);
        for (const IID* iid : {&IID_IUnknown, &IID_IPersist, &IID_IMediaFilter, &IID_IBaseFilter})
            EXPECT_TRUE(Answers(filter.Get(), *iid));
        for (const IID* iid : c.answered) EXPECT_TRUE(Answers(filter.Get(), *iid));
        for (const IID* iid : c.refused) EXPECT_FALSE(Answers(filter.Get(), *iid));

        ComPtr<IAMFilterMiscFlags> flags;
        // The AVI multiplexer lists this interface as refused, so its renderer value is not
        // compared.
        if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.PutVoid()))) {
            // GetMiscFlags returns the flags themselves and not an HRESULT. Comparing for equality
            // also rules out further flags: the demultiplexer must answer exactly 0.
            EXPECT_EQ(flags->GetMiscFlags(), c.renderer ? ULONG(AM_FILTER_MISC_FLAGS_IS_RENDERER) : 0u);
        }

        ComPtr<IPin> pin;
        ASSERT_EQ(filter->FindPin(c.input, pin.Put()), S_OK);
        for (const IID* iid : c.inputAnswers) EXPECT_TRUE(Answers(pin.Get(), *iid));
        for (const IID* iid : c.inputRefuses) EXPECT_FALSE(Answers(pin.Get(), *iid));
        // Pins live on the filter's count: the pin's IUnknown leads back to the same filter.
        PIN_INFO info{};
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
        EXPECT_EQ(info.pFilter, filter.Get());
        EXPECT_EQ(std::wstring(info.achName), c.input);
        // QueryPinInfo hands out pFilter with a reference that the caller must release. The checks
        // before it are EXPECTs, so this line is reached even when they fail.
        if (info.pFilter) info.pFilter->Release();

        ComPtr<IMemInputPin> input;
        ASSERT_EQ(pin->QueryInterface(IID_IMemInputPin, input.PutVoid()), S_OK);
        ComPtr<IMemAllocator> allocator;
        if (!c.inputOffersAllocator) {
            // Such an input leaves it to the upstream pin to bring an allocator. The checks after
            // this block apply only to an input that offers its own, which is the AVI
            // multiplexer's case here.
            EXPECT_EQ(input->GetAllocator(allocator.Put()), VFW_E_NO_ALLOCATOR);
            EXPECT_FALSE(allocator);
            continue;
        }
        // The input keeps the allocator it made, and then the one upstream settled on.
        ASSERT_EQ(input->GetAllocator(allocator.Put()), S_OK);
        ASSERT_TRUE(allocator);
        ComPtr<IMemAllocator> again;
        ASSERT_EQ(input->GetAllocator(again.Put()), S_OK);
        // Equal pointers show that the second call returned the stored allocator and did not make
        // a new one.
        EXPECT_EQ(again.Get(), allocator.Get());
        ComPtr<IMemAllocator> upstream;
        ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   upstream.PutVoid()),
                  S_OK);
        // A null allocator must be refused with an error. The valid one is passed next, and only
        // from then on may GetAllocator return something other than the input's own.
        EXPECT_EQ(input->NotifyAllocator(nullptr, FALSE), E_POINTER);
        ASSERT_EQ(input->NotifyAllocator(upstream.Get(), FALSE), S_OK);
        ASSERT_EQ(input->GetAllocator(again.Put()), S_OK);
        EXPECT_EQ(again.Get(), upstream.Get());
    }
}

// The file writer hands back the type given with the name; the stream writer keeps none.
TEST_F(OwnFiltersTest, WritersKeepTheTypeGivenWithTheNameOrNone) {
    struct SinkCase {
        const char* name;
        HRESULT (*create)(ComPtr<IBaseFilter>&);
        bool keepsType;
    };
    // Declared outside the loop, so it outlives the filters. Each filter is released at the end of
    // its pass, before the next one is given the same path.
    TempFolder folder;
    const std::wstring path = folder.Path(L"named.bin");
    for (const SinkCase& c : {SinkCase{"file writer", CreateFileWriter, true},
                              SinkCase{"stream writer", CreateStreamWriterFilter, false}}) {
        SCOPED_TRACE(c.name);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(c.create(filter), S_OK);
        ComPtr<IFileSinkFilter> sink;
        ASSERT_EQ(filter->QueryInterface(IID_IFileSinkFilter, sink.PutVoid()), S_OK);
        LPOLESTR name = nullptr;
        // The type pointer may be null when only the name is wanted. Before any SetFileName the
        // call must fail and leave name null.
        EXPECT_EQ(sink->GetCurFile(&name, nullptr), E_FAIL) << "no name yet";
        EXPECT_EQ(name, nullptr);

        // Only the two GUIDs are filled in; the format block stays null with length 0, so the
        // comparison below needs nothing more than the GUIDs.
        AM_MEDIA_TYPE given{};
        given.majortype = MEDIATYPE_Stream;
        given.subtype = MEDIASUBTYPE_Avi;
        ASSERT_EQ(sink->SetFileName(path.c_str(), &given), S_OK);
        AM_MEDIA_TYPE kept{};
        kept.majortype = MEDIATYPE_Video;  // must be overwritten either way
        ASSERT_EQ(sink->GetCurFile(&name, &kept), S_OK);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::wstring(name), path);
        // GetCurFile allocates the string with the COM task allocator and passes ownership to the
        // caller.
        CoTaskMemFree(name);
        // With no type kept, the writer must still clear the caller's structure: MEDIATYPE_Video
        // set above has to become GUID_NULL, not stay as it was.
        EXPECT_TRUE(IsEqualGUID(kept.majortype, c.keepsType ? MEDIATYPE_Stream : GUID_NULL));
        EXPECT_TRUE(IsEqualGUID(kept.subtype, c.keepsType ? MEDIASUBTYPE_Avi : GUID_NULL));
        // Releases whatever the returned type may own, such as a copied format block.
        FreeMediaType(kept);
    }
}

}  // namespace
