// Our frame converter in a real graph of the platform: frames pushed into its input come out of
// the platform's sample grabber as 24-bit RGB of the same size with their times; frames that
// cannot be converted are dropped alone. And RenderStreamConverting where the platform cannot
// render a YUY2 stream (the simulated compressor turns the camera's RGB into YUY2).
#include <gtest/gtest.h>
#include <qedit.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "media/filters.h"
#include "media/standins/frame_converter.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "media/pins.h"
#include "tests/media/fake_capture_filter.h"
#include "tests/media/graph_fixture.h"
#include "tests/support/picture_compare.h"
#include "tests/support/simcam_devices.h"
#include "media/device_enumeration.h"

namespace {

// A YUY2 frame of this size has 64 * 48 * 2 = 6144 bytes, an RGB24 frame 64 * 3 * 48 = 9216. A row
// of 192 bytes is a multiple of four, so the RGB rows need no padding.
constexpr int kWidth = 64, kHeight = 48;

// The type only points at the caller's vih: it must not be used after vih is gone, nor be given to
// FreeMediaType, which would free memory that is not task memory. A later change to vih is a
// change to the type, which the refusal test relies on.
AM_MEDIA_TYPE Yuy2Type(VIDEOINFOHEADER* vih) {
    *vih = VIDEOINFOHEADER{};
    // In units of 100 ns, so about 30 frames a second.
    vih->AvgTimePerFrame = 333333;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = kWidth;
    vih->bmiHeader.biHeight = kHeight;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 16;
    vih->bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
    vih->bmiHeader.biSizeImage = kWidth * kHeight * 2;
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_YUY2;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = vih->bmiHeader.biSizeImage;
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof *vih;
    mt.pbFormat = reinterpret_cast<BYTE*>(vih);
    return mt;
}

// What reaches the grabber: each frame's first pixel, size and start time.
class FrameLog final : public ISampleGrabberCB {
public:
    struct Frame {
        long Bytes;
        BYTE Blue, Green, Red;
        REFERENCE_TIME Start;
    };
    // Hands out the pointer without AddRef, since the counts below are fixed. The log is a member
    // of the fixture and lives as long as that does, whatever the grabber does with its
    // references.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // The grabber may call on a streaming thread while the test thread reads, so the list is
    // locked. The first pixel in memory belongs to the bottom row, for the pictures are bottom-up,
    // and its bytes lie in the order blue, green, red. A sample without a time is logged with -1.
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        REFERENCE_TIME start = -1, stop = -1;
        sample->GetTime(&start, &stop);
        std::lock_guard<std::mutex> g(lock_);
        frames_.push_back(Frame{sample->GetActualDataLength(), p[0], p[1], p[2], start});
        return S_OK;
    }
    // Needed by the interface only: the callback is set with method 0, which asks for SampleCB.
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
    // Returns a copy made under the lock, so the caller can go through it while more frames
    // arrive.
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> g(lock_);
        return frames_;
    }

private:
    std::mutex lock_;
    std::vector<Frame> frames_;
};

class FrameConverterTest : public GraphTest {
protected:
    // fake YUY2 output -> converter -> sample grabber (RGB24 only) -> null renderer
    void Build() {
        ASSERT_EQ(CreateFrameConverter(converter_), S_OK);
        ASSERT_EQ(graph_->AddFilter(converter_.Get(), L"Frame Converter"), S_OK);
        grabberFilter_ = Add(CLSID_SampleGrabber, L"Grabber");
        ComPtr<IBaseFilter> null = Add(CLSID_NullRenderer, L"Null");
        ASSERT_TRUE(grabberFilter_ && null);
        ASSERT_EQ(grabberFilter_.As(grabber_), S_OK);
        AM_MEDIA_TYPE rgb{};
        // The grabber accepts nothing but RGB24, so the converter has to change the format for the
        // chain to connect at all.
        rgb.majortype = MEDIATYPE_Video;
        rgb.subtype = MEDIASUBTYPE_RGB24;
        rgb.formattype = FORMAT_VideoInfo;
        ASSERT_EQ(grabber_->SetMediaType(&rgb), S_OK);
        ASSERT_EQ(grabber_->SetCallback(&log_, 0), S_OK);

        source_ = ComPtr<IBaseFilter>::Adopt(FakeCaptureFilter::Create({{L"Out", PINDIR_OUTPUT, nullptr}}));
        ASSERT_EQ(graph_->AddFilter(source_.Get(), L"Source"), S_OK);
        VIDEOINFOHEADER vih;
        AM_MEDIA_TYPE yuy2 = Yuy2Type(&vih);
        input_ = Pin(converter_.Get(), L"Input");
        // The source goes first, because the converter's output takes its size and rate from what
        // its input was connected with.
        ASSERT_EQ(Pin(source_.Get(), L"Out")->Connect(input_.Get(), &yuy2), S_OK);
        // ConnectDirect puts no filters of its own in between, so any conversion seen in these
        // tests is the work of the converter.
        ASSERT_EQ(graph_->ConnectDirect(Pin(converter_.Get(), L"Output").Get(), Pin(grabberFilter_.Get(), L"Input").Get(),
                                        nullptr),
                  S_OK);
        ASSERT_EQ(graph_->ConnectDirect(Pin(grabberFilter_.Get(), L"Output").Get(), Pin(null.Get(), L"In").Get(), nullptr),
                  S_OK);
    }

    // One frame of the given length (mid grey: Y 126, U V 128), stamped with start.
    HRESULT Push(long length, REFERENCE_TIME start) {
        ComPtr<IMemInputPin> input = input_.As<IMemInputPin>();
        // Made at the first frame and kept for the later ones. The test feeds the input pin
        // itself, so it also tells the pin which allocator its samples come from. Errors here show
        // up as a failing GetBuffer below.
        if (!allocator_) {
            CreateObject(CLSID_MemoryAllocator, allocator_);
            ALLOCATOR_PROPERTIES want{2, kWidth * kHeight * 2, 1, 0}, got{};
            allocator_->SetProperties(&want, &got);
            allocator_->Commit();
            input->NotifyAllocator(allocator_.Get(), FALSE);
        }
        ComPtr<IMediaSample> sample;
        HRESULT hr = allocator_->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        // YUY2 stores Y U Y V, so the even bytes are luma and the odd ones chroma. The whole
        // buffer is filled whatever the length says: a short frame differs from a good one only in
        // the length it reports.
        for (long i = 0; i < kWidth * kHeight * 2; ++i) p[i] = i % 2 ? 128 : 126;
        sample->SetActualDataLength(length);
        REFERENCE_TIME stop = start + 333333;
        sample->SetTime(&start, &stop);
        // Calls the input pin on this thread, as an upstream filter would, and gives back its
        // answer.
        return input->Receive(sample.Get());
    }

    void TearDown() override {
        // Null when the test pushed no frame.
        if (allocator_) allocator_->Decommit();
        allocator_.Reset();
        GraphTest::TearDown();
    }

    ComPtr<IBaseFilter> converter_, grabberFilter_, source_;
    ComPtr<ISampleGrabber> grabber_;
    ComPtr<IPin> input_;
    ComPtr<IMemAllocator> allocator_;
    FrameLog log_;
};

TEST_F(FrameConverterTest, OffersRgb24OfTheInputsSizeAndRate) {
    Build();
    AM_MEDIA_TYPE mt{};
    // The type comes back as a copy with its own format block, which the test frees once vih, a
    // pointer into that block, is no longer needed.
    ASSERT_EQ(Pin(converter_.Get(), L"Output")->ConnectionMediaType(&mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24));
    ASSERT_TRUE(IsEqualGUID(mt.formattype, FORMAT_VideoInfo));
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, kWidth);
    EXPECT_EQ(vih->bmiHeader.biHeight, kHeight);  // bottom-up
    EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
    // 192 bytes a row times 48 rows, 9216.
    EXPECT_EQ(vih->bmiHeader.biSizeImage, static_cast<DWORD>(kWidth * 3 * kHeight));
    EXPECT_EQ(vih->AvgTimePerFrame, 333333);
    FreeMediaType(mt);
}

TEST_F(FrameConverterTest, DropsTheFramesItCannotConvertAndGoesOn) {
    Build();
    ComPtr<IMediaControl> control = graph_.As<IMediaControl>();
    // Running: a paused renderer would hold the first frame, and this thread with it.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Lengths of 6144, 0, 6143, 3072 and 6144 bytes: only a complete frame can pass, and one byte
    // too few is enough to be dropped. A good frame at the end shows that the drops did not stop
    // the stream.
    struct Case { long Length; bool Passes; };
    const Case frames[] = {{kWidth * kHeight * 2, true}, {0, false}, {kWidth * kHeight * 2 - 1, false},
                           {kWidth * kHeight, false}, {kWidth * kHeight * 2, true}};
    std::vector<REFERENCE_TIME> expected;
    REFERENCE_TIME t = 1000;
    for (const Case& c : frames) {
        EXPECT_EQ(Push(c.Length, t), S_OK) << c.Length;  // a dropped frame is no error upstream
        if (c.Passes) expected.push_back(t);
        // Time moves on for dropped frames too. The two that pass start at 1000 and 1000 + 4 *
        // 333333 = 1334332, so a converter that renumbered its output would be found out.
        t += 333333;
    }
    control->Stop();
    const std::vector<FrameLog::Frame> got = log_.Frames();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Start, expected[i]);
        EXPECT_EQ(got[i].Bytes, kWidth * 3 * kHeight);
        // Mid grey in, mid grey out (limited range 126 is about 128 of 255).
        EXPECT_NEAR(got[i].Blue, 128, 3);
        EXPECT_NEAR(got[i].Green, 128, 3);
        EXPECT_NEAR(got[i].Red, 128, 3);
    }
}

TEST_F(FrameConverterTest, RefusesRgbAndTypesItCannotRead) {
    ASSERT_EQ(CreateFrameConverter(converter_), S_OK);
    ComPtr<IPin> input = Pin(converter_.Get(), L"Input");
    VIDEOINFOHEADER vih;
    AM_MEDIA_TYPE mt = Yuy2Type(&vih);
    // The unchanged type is accepted first, so each refusal below can be put down to the one field
    // changed. A refusal is S_FALSE, which SUCCEEDED would take for a yes, hence the exact
    // comparisons.
    EXPECT_EQ(input->QueryAccept(&mt), S_OK);
    mt.subtype = MEDIASUBTYPE_RGB24;
    EXPECT_EQ(input->QueryAccept(&mt), S_FALSE);
    mt.subtype = MEDIASUBTYPE_YUY2;
    // Reaches mt through its format pointer.
    vih.bmiHeader.biWidth = 0;
    EXPECT_EQ(input->QueryAccept(&mt), S_FALSE);
    // Put back, so that the next refusal is due to the block's size alone: one byte less than the
    // structure the converter has to read from it.
    vih.bmiHeader.biWidth = kWidth;
    mt.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
    EXPECT_EQ(input->QueryAccept(&mt), S_FALSE);
}

// The platform's builder cannot render the compressor's YUY2 into the grabber that takes RGB24
// only: the converter is put in between, and nothing of the failed try is left in the graph.
class RenderConvertingTest : public ComTest {};

// Builds camera to compressor first, then has RenderStreamConverting join compressor, grabber and
// null renderer. It checks which filters were added and where the converter sits, and finally runs
// the graph and compares a grabbed frame with the test picture.
TEST_F(RenderConvertingTest, PutsTheConverterWhereTheStreamCannotBeRenderedAndTheTestPictureComesThrough) {
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam"), SimCompressor("SimCam Compressor")}));
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CreateObject(CLSID_FilterGraph, graph), S_OK);
    ASSERT_EQ(CreateObject(CLSID_CaptureGraphBuilder2, builder), S_OK);
    ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    ComPtr<IBaseFilter> camera, compressor;
    ASSERT_EQ(BindDevice(CLSID_VideoInputDeviceCategory, nullptr, camera), S_OK);
    ASSERT_EQ(BindDevice(CLSID_VideoCompressorCategory, L"SimCam Compressor", compressor), S_OK);
    ComPtr<IBaseFilter> grabberFilter, null;
    ASSERT_EQ(CreateObject(CLSID_SampleGrabber, grabberFilter), S_OK);
    ASSERT_EQ(CreateObject(CLSID_NullRenderer, null), S_OK);
    for (auto [f, n] : {std::pair<IBaseFilter*, const wchar_t*>{camera.Get(), L"Cam"}, {compressor.Get(), L"Compressor"},
                        {grabberFilter.Get(), L"Grabber"}, {null.Get(), L"Null"}}) {
        ASSERT_EQ(graph->AddFilter(f, n), S_OK);
    }
    ComPtr<ISampleGrabber> grabber = grabberFilter.As<ISampleGrabber>();
    AM_MEDIA_TYPE rgb{};
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB24;
    rgb.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(grabber->SetMediaType(&rgb), S_OK);
    // Without buffering, GetCurrentBuffer below would have no frame to give.
    ASSERT_EQ(grabber->SetBufferSamples(TRUE), S_OK);
    // The compressor is passed as the last filter, so the platform joins the camera to it and
    // leaves its output open for the call under test.
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, compressor.Get()),
              S_OK);

    // Taken after the first half is built, so filters the platform may have added there count as
    // known.
    std::vector<ComPtr<IBaseFilter>> before;
    ASSERT_EQ(ListFilters(graph.Get(), before), S_OK);
    EXPECT_EQ(RenderStreamConverting(builder.Get(), nullptr, &MEDIATYPE_Video, compressor.Get(), grabberFilter.Get(),
                                     null.Get()),
              S_OK);
    std::vector<ComPtr<IBaseFilter>> after;
    ASSERT_EQ(ListFilters(graph.Get(), after), S_OK);
    // Counting alone would miss one filter swapped for another, so the loop below also checks that
    // each is an old one or the converter.
    ASSERT_EQ(after.size(), before.size() + 1);  // the converter, nothing else
    ComPtr<IBaseFilter> converter;
    ASSERT_EQ(graph->FindFilterByName(L"Frame Converter", converter.Put()), S_OK);
    for (const ComPtr<IBaseFilter>& f : after) {
        bool known = IsSameObject(f, converter);
        for (const ComPtr<IBaseFilter>& b : before) known = known || IsSameObject(f, b);
        EXPECT_TRUE(known);
    }
    // compressor -> converter -> grabber -> null renderer
    ComPtr<IPin> grabberInput, feeding;
    ComPtr<IBaseFilter> feeder;
    // Walks upstream from the grabber: its input pin, the pin connected to it, and the filter that
    // pin belongs to.
    ASSERT_EQ(FindPin(grabberFilter.Get(), PinQuery{PINDIR_INPUT}, 0, grabberInput), S_OK);
    ASSERT_EQ(ConnectedPin(grabberInput.Get(), feeding), S_OK);
    ASSERT_EQ(OwningFilter(feeding.Get(), feeder), S_OK);
    EXPECT_TRUE(IsSameObject(feeder, converter));

    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Time for frames to get through the whole chain; GetCurrentBuffer fails while none has
    // arrived.
    Sleep(1500);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&mt), S_OK);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    // Copied out before the type is freed, since vih points into its format block.
    const int width = vih->bmiHeader.biWidth, height = vih->bmiHeader.biHeight;
    FreeMediaType(mt);
    long bytes = 0;
    // Asked twice: with a null buffer it tells the size, then it fills a buffer of that size.
    ASSERT_EQ(grabber->GetCurrentBuffer(&bytes, nullptr), S_OK);
    std::vector<BYTE> frame(static_cast<size_t>(bytes));
    ASSERT_EQ(grabber->GetCurrentBuffer(&bytes, reinterpret_cast<long*>(frame.data())), S_OK);
    control->Stop();
    TestPicture picture;
    ASSERT_TRUE(PictureFromDibPixels(frame.data(), frame.size(), width, height, true, &picture));
    const double rmse = RmseAgainstTestPicture(picture);
    // A root mean square is not below zero, and a negative answer would slip under the upper
    // limit, so the lower end is checked as well.
    EXPECT_GE(rmse, 0);
    EXPECT_LE(rmse, kSameTestPictureRmse);
}

}  // namespace
