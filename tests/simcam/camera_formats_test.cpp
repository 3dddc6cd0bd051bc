// The webcams of other makers: the YUY2, NV12 and MJPG types their pins list (in their order,
// refusing what they do not list), their frames decoded by reference decoders into the test
// picture, the still pin alone in another format, damaged frames, and no driver interface.
#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/simcam/webcam_frames.h"
#include "tests/support/picture_compare.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Opens a simulated camera with a set of feature flags and checks what it offers without ever
// streaming from it. The tests are driven by case tables: one reads the types of the pins by two
// routes and compares them with a computed list, one alters a listed type and expects SetFormat to
// refuse it, and one queries the filter for its interfaces. The format table and FrameBytes supply
// the expected subtype, bit count and image size to both the reading and the altering side. Media
// types come back as memory the caller owns, so a local is freed by hand or by TypeHolder before
// the next one is taken.
const char kCamera[] = "Webcam Of Another Maker";
using simcam::kAlsoRgb24;
using simcam::kFormatMjpg;
using simcam::kFormatNv12;
using simcam::kFormatYuy2;
using simcam::kMjpgNoHuffman;

struct FormatInfo {
    WebcamFormat Format;
    const GUID* Subtype;
    DWORD Compression;
    WORD BitCount;
    const char* Name;
};
// Info() indexes this table with the numeric value of a WebcamFormat, so the rows must stay in the
// order of that enum. CheckType searches by subtype instead and does not depend on the order.
const FormatInfo kFormats[] = {
    {WebcamFormat::Rgb24, &MEDIASUBTYPE_RGB24, BI_RGB, 24, "RGB24"},
    {WebcamFormat::Yuy2, &MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, "YUY2"},
    {WebcamFormat::Nv12, &MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, "NV12"},
    {WebcamFormat::Mjpg, &MEDIASUBTYPE_MJPG, MAKEFOURCC('M', 'J', 'P', 'G'), 24, "MJPG"},
};
const FormatInfo& Info(WebcamFormat f) { return kFormats[static_cast<int>(f)]; }

// The biSizeImage a listed type has to state. At 640x480 this gives 614400 bytes for YUY2, 460800
// for NV12 and 921600 for both MJPG and RGB24.
long FrameBytes(WebcamFormat f, long w, long h) {
    switch (f) {
    case WebcamFormat::Yuy2: return w * h * 2;
    case WebcamFormat::Nv12: return w * h * 3 / 2;
    case WebcamFormat::Mjpg: return w * h * 3;  // the largest frame: what the allocator must hold
    case WebcamFormat::Rgb24: break;
    }
    // RGB rows are rounded up to a multiple of four bytes: a width of 322 needs 966 bytes and
    // takes 968. The widths used in these tests divide by four, so for them the rounding adds
    // nothing.
    return ((w * 3 + 3) & ~3L) * h;
}

using Size = std::pair<long, long>;
// Capture sizes run from small to large and still sizes from large to small. The tests compare
// whole vectors, so the order here is part of what is checked. The webcam lists differ from the
// RGB ones by 1280x720 alone.
const std::vector<Size> kRgbCaptureSizes{{320, 240}, {640, 480}, {1280, 1024}, {1600, 1200}};
const std::vector<Size> kRgbStillSizes{{1600, 1200}, {1280, 1024}, {640, 480}, {320, 240}};
const std::vector<Size> kWebcamCaptureSizes{{320, 240}, {640, 480}, {1280, 720}, {1280, 1024}, {1600, 1200}};
const std::vector<Size> kWebcamStillSizes{{1600, 1200}, {1280, 1024}, {1280, 720}, {640, 480}, {320, 240}};

// One entry of a pin's list. The equality lets whole vectors be compared, and the stream operator
// below lets a failed comparison print entries such as "YUY2 640x480".
struct Listed {
    WebcamFormat Format;
    Size Frame;
    bool operator==(const Listed& o) const { return Format == o.Format && Frame == o.Frame; }
};
std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << Info(l.Format).Name << " " << l.Frame.first << "x" << l.Frame.second;
}

// Formats form the outer loop, so the sizes of one format stay together. MJPG and YUY2 with the
// five webcam still sizes give ten entries, the five of MJPG first.
std::vector<Listed> Expected(const std::vector<WebcamFormat>& formats, const std::vector<Size>& sizes) {
    std::vector<Listed> out;
    for (WebcamFormat f : formats)
        for (const Size& s : sizes) out.push_back({f, s});
    return out;
}

// The format block and pUnk are reached through the structure, so they have to go before the
// structure itself. A null pointer is accepted, which lets TypeHolder be destroyed without having
// received a type.
void FreeType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk) mt->pUnk->Release();
    CoTaskMemFree(mt);
}
// Owns one media type handed out by a COM call that writes to &Type. Do not copy a holder: both
// copies would free the same block. Vih() needs a type that is set and has a VIDEOINFOHEADER as
// its format block.
struct TypeHolder {
    AM_MEDIA_TYPE* Type = nullptr;
    ~TypeHolder() { FreeType(Type); }
    VIDEOINFOHEADER* Vih() const { return reinterpret_cast<VIDEOINFOHEADER*>(Type->pbFormat); }
};

// Checks one listed type as a webcam's driver states it; the format it is.
WebcamFormat CheckType(const AM_MEDIA_TYPE& mt, const std::string& where) {
    // The checks are EXPECT and not ASSERT because Google Test allows a fatal assertion only in a
    // function returning void, and this one returns the format.
    EXPECT_EQ(mt.majortype, MEDIATYPE_Video) << where;
    EXPECT_EQ(mt.formattype, FORMAT_VideoInfo) << where;
    EXPECT_GE(mt.cbFormat, sizeof(VIDEOINFOHEADER)) << where;
    // An unknown subtype leaves the format at RGB24 so that the later lookups have a valid row;
    // the check on known is what reports it.
    WebcamFormat format = WebcamFormat::Rgb24;
    bool known = false;
    for (const FormatInfo& f : kFormats)
        if (mt.subtype == *f.Subtype) { format = f.Format; known = true; }
    EXPECT_TRUE(known) << where;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    const BITMAPINFOHEADER& bi = vih->bmiHeader;
    EXPECT_EQ(bi.biCompression, Info(format).Compression) << where;
    EXPECT_EQ(bi.biBitCount, Info(format).BitCount) << where;
    EXPECT_GT(bi.biHeight, 0) << where;
    // The size is computed from the type's own width and height, so this checks that the header
    // agrees with itself. Whether the dimensions are the right ones is left to the caller's list
    // comparison.
    EXPECT_EQ(static_cast<long>(bi.biSizeImage), FrameBytes(format, bi.biWidth, bi.biHeight)) << where;
    // The unit is 100 ns, so 333333 is about 33.3 ms a frame, or 30 frames a second.
    EXPECT_EQ(vih->AvgTimePerFrame, 333333) << where;
    return format;
}

struct ListCase {
    const char* Name;
    unsigned long Flags;
    // The order counts: the first format is also the one the pin must have as its current format.
    std::vector<WebcamFormat> CaptureFormats;  // the capture and preview pins
    std::vector<WebcamFormat> StillFormats;
    // Chooses between the two capture size lists only. The still sizes follow from StillFormats.
    bool WebcamCaptureSizes;  // with 1280x720
};

class SimCamWebcamTypes : public ::testing::TestWithParam<ListCase> {
protected:
    // A fixture member outlives the locals of the test body, so the interface pointers held there
    // are released before this object is destroyed.
    ComApartment com_;
};

// Both ways of listing (the pin's enumerator, the stream configuration) give the same types
// in the same order, and the current format is 640x480 in the first one listed.
TEST_P(SimCamWebcamTypes, PinsListEachSizeOnceInEachFormatInTheirOrder) {
    Watchdog dog("webcam types", 30000);
    const ListCase& c = GetParam();
    // The preview flag is added to whatever the case asks for, because the loop below requires a
    // preview pin in every case.
    ComPtr<IBaseFilter> camera = BindOnlyCamera(kCamera, c.Flags | simcam::kPreviewPin);
    ASSERT_TRUE(camera);
    struct PinCheck { const GUID* Category; const char* Name; std::vector<Listed> Want; };
    const std::vector<Size>& captureSizes = c.WebcamCaptureSizes ? kWebcamCaptureSizes : kRgbCaptureSizes;
    // A still pin that lists RGB24 alone is expected to have the four RGB sizes, any other the
    // five webcam sizes. For StillAloneNv12 that means four RGB24 entries on capture and preview,
    // and five NV12 entries on still.
    const std::vector<PinCheck> pins{
        {&PIN_CATEGORY_CAPTURE, "capture", Expected(c.CaptureFormats, captureSizes)},
        {&PIN_CATEGORY_PREVIEW, "preview", Expected(c.CaptureFormats, captureSizes)},
        {&PIN_CATEGORY_STILL, "still", Expected(c.StillFormats, c.StillFormats == std::vector<WebcamFormat>{WebcamFormat::Rgb24}
                                                                    ? kRgbStillSizes
                                                                    : kWebcamStillSizes)}};
    for (const PinCheck& p : pins) {
        ComPtr<IPin> pin = FindPinByCategory(camera.Get(), *p.Category);
        ASSERT_TRUE(pin) << p.Name;
        std::vector<Listed> enumerated, configured;
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(pin->EnumMediaTypes(types.Put()), S_OK);
        AM_MEDIA_TYPE* mt = nullptr;
        // Next gives S_OK as long as it delivers the one type asked for, and another code at the
        // end of the list. Each type delivered belongs to this loop.
        while (types->Next(1, &mt, nullptr) == S_OK) {
            const std::string where = std::string(p.Name) + " type " + std::to_string(enumerated.size());
            const WebcamFormat f = CheckType(*mt, where);
            // This points into the block owned by mt, so width and height are copied into the
            // vector before FreeType releases it.
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
            enumerated.push_back({f, {vih->bmiHeader.biWidth, vih->bmiHeader.biHeight}});
            FreeType(mt);
        }
        EXPECT_EQ(enumerated, p.Want) << p.Name;
        auto config = pin.As<IAMStreamConfig>();
        int count = 0, size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        // GetStreamCaps writes a structure of this size through a plain byte pointer. If the sizes
        // differed, the call below would not match the caps buffer it is given.
        ASSERT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
        for (int i = 0; i < count; ++i) {
            VIDEO_STREAM_CONFIG_CAPS caps{};
            // Declared inside the loop so that each round starts with a null pointer and frees its
            // type at the end, also when an ASSERT leaves the test.
            TypeHolder t;
            ASSERT_EQ(config->GetStreamCaps(i, &t.Type, reinterpret_cast<BYTE*>(&caps)), S_OK);
            const WebcamFormat f = CheckType(*t.Type, std::string(p.Name) + " caps " + std::to_string(i));
            configured.push_back({f, {t.Vih()->bmiHeader.biWidth, t.Vih()->bmiHeader.biHeight}});
            EXPECT_EQ(caps.MaxOutputSize.cx, t.Vih()->bmiHeader.biWidth);
            EXPECT_EQ(caps.MaxOutputSize.cy, t.Vih()->bmiHeader.biHeight);
        }
        EXPECT_EQ(configured, p.Want) << p.Name;
        TypeHolder current;
        ASSERT_EQ(config->GetFormat(&current.Type), S_OK);
        const WebcamFormat f = CheckType(*current.Type, std::string(p.Name) + " current");
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. The expected size is 640x480 although it comes first in none of the size
        // lists; for Yuy2AndRgb the expected capture format is YUY2 640x480.
        EXPECT_EQ((Listed{f, {current.Vih()->bmiHeader.biWidth, current.Vih()->bmiHeader.biHeight}}),
                  (Listed{p.Want[0].Format, {640, 480}}))
            << p.Name;
    }
}

const std::vector<WebcamFormat> kRgb{WebcamFormat::Rgb24};
// AllFormatsAndRgb passes its flags in a different order from the formats it expects, since or-ed
// flags carry no order: MJPG, NV12, YUY2, RGB24 is the camera's own. The StillAlone cases expect
// the capture side to stay RGB24 without 1280x720. Names become part of the test names, so they
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, SimCamWebcamTypes,
    ::testing::Values(ListCase{"Yuy2", kFormatYuy2, {WebcamFormat::Yuy2}, {WebcamFormat::Yuy2}, true},
                      ListCase{"Nv12", kFormatNv12, {WebcamFormat::Nv12}, {WebcamFormat::Nv12}, true},
                      ListCase{"Mjpg", kFormatMjpg, {WebcamFormat::Mjpg}, {WebcamFormat::Mjpg}, true},
                      ListCase{"MjpgNoHuffman", kFormatMjpg | kMjpgNoHuffman, {WebcamFormat::Mjpg}, {WebcamFormat::Mjpg}, true},
                      ListCase{"AllFormatsAndRgb",
                               kFormatYuy2 | kFormatNv12 | kFormatMjpg | kAlsoRgb24,
                               {WebcamFormat::Mjpg, WebcamFormat::Nv12, WebcamFormat::Yuy2, WebcamFormat::Rgb24},
                               {WebcamFormat::Mjpg, WebcamFormat::Nv12, WebcamFormat::Yuy2, WebcamFormat::Rgb24},
                               true},
                      ListCase{"Yuy2AndRgb", kFormatYuy2 | kAlsoRgb24, {WebcamFormat::Yuy2, WebcamFormat::Rgb24},
                               {WebcamFormat::Yuy2, WebcamFormat::Rgb24}, true},
                      ListCase{"StillAloneNv12", simcam::kStillFormatOnly | kFormatNv12, kRgb, {WebcamFormat::Nv12}, false},
                      ListCase{"StillAloneMjpgYuy2", simcam::kStillFormatOnly | kFormatMjpg | kFormatYuy2, kRgb,
                               {WebcamFormat::Mjpg, WebcamFormat::Yuy2}, false},
                      ListCase{"RgbCamera", 0, kRgb, kRgb, false}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.Name); });

// A listed type changed into one the pin does not list.
struct RefusalCase {
    const char* Name;
    unsigned long Flags;
    const GUID* Category;
    // From has to be listed by the pin at 640x480, otherwise the search finds nothing and the test
    // fails before it asks for a refusal.
    WebcamFormat From;  // a listed type of this format at 640x480 ...
    WebcamFormat To;    // ... made into this format
    Size Frame;         // ... and this size
};

class SimCamWebcamSetFormat : public ::testing::TestWithParam<RefusalCase> {
protected:
    ComApartment com_;
};

TEST_P(SimCamWebcamSetFormat, RefusesATypeItDoesNotListAndKeepsItsFormat) {
    Watchdog dog("webcam set format", 20000);
    const RefusalCase& c = GetParam();
    ComPtr<IBaseFilter> camera = BindOnlyCamera(kCamera, c.Flags);
    ASSERT_TRUE(camera);
    auto config = FindPinByCategory(camera.Get(), *c.Category).As<IAMStreamConfig>();
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    TypeHolder asked;
    // The pin's own 640x480 type of that format, made into another.
    for (int i = 0; i < count && !asked.Type; ++i) {
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &asked.Type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const BITMAPINFOHEADER& bi = asked.Vih()->bmiHeader;
        if (asked.Type->subtype != *Info(c.From).Subtype || bi.biWidth != 640 || bi.biHeight != 480) {
            FreeType(asked.Type);
            asked.Type = nullptr;
        }
    }
    ASSERT_TRUE(asked.Type);
    // Taken before SetFormat, as the reference for the comparison at the end.
    TypeHolder before;
    ASSERT_EQ(config->GetFormat(&before.Type), S_OK);
    // Subtype, compression, bit count, dimensions and image size are changed together, so these
    // fields still agree with one another and the type differs from a real one by not being
    // listed. For YUY2 to NV12 at 640x480 the image size goes from 614400 to 460800.
    asked.Type->subtype = *Info(c.To).Subtype;
    BITMAPINFOHEADER& bi = asked.Vih()->bmiHeader;
    bi.biCompression = Info(c.To).Compression;
    bi.biBitCount = Info(c.To).BitCount;
    bi.biWidth = c.Frame.first;
    bi.biHeight = c.Frame.second;
    bi.biSizeImage = static_cast<DWORD>(FrameBytes(c.To, c.Frame.first, c.Frame.second));
    // Any failure code will do; the test does not fix which one the pin returns.
    EXPECT_TRUE(FAILED(config->SetFormat(asked.Type)));
    TypeHolder after;
    ASSERT_EQ(config->GetFormat(&after.Type), S_OK);
    // A refused call must leave no trace, so subtype and size are read again from the pin and not
    // from the altered type.
    EXPECT_EQ(after.Type->subtype, before.Type->subtype);
    EXPECT_EQ(after.Vih()->bmiHeader.biWidth, before.Vih()->bmiHeader.biWidth);
    EXPECT_EQ(after.Vih()->bmiHeader.biHeight, before.Vih()->bmiHeader.biHeight);
}

// Some cases change only the format, some only the size, and Nv12CameraYuy2 changes both. The
// StillAlone cases check that the pins are kept apart: NV12 is listed by the still pin and still
// refused by the capture pin, and the still pin refuses the RGB24 that capture lists.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SimCamWebcamSetFormat,
    ::testing::Values(
        RefusalCase{"Yuy2CameraNv12", kFormatYuy2, &PIN_CATEGORY_CAPTURE, WebcamFormat::Yuy2, WebcamFormat::Nv12, {640, 480}},
        RefusalCase{"Yuy2CameraRgb", kFormatYuy2, &PIN_CATEGORY_CAPTURE, WebcamFormat::Yuy2, WebcamFormat::Rgb24, {640, 480}},
        RefusalCase{"Yuy2CameraMjpg", kFormatYuy2, &PIN_CATEGORY_STILL, WebcamFormat::Yuy2, WebcamFormat::Mjpg, {640, 480}},
        RefusalCase{"Yuy2Camera800x600", kFormatYuy2, &PIN_CATEGORY_CAPTURE, WebcamFormat::Yuy2, WebcamFormat::Yuy2, {800, 600}},
        RefusalCase{"MjpgCamera1280x960", kFormatMjpg, &PIN_CATEGORY_CAPTURE, WebcamFormat::Mjpg, WebcamFormat::Mjpg, {1280, 960}},
        RefusalCase{"Nv12CameraYuy2", kFormatNv12, &PIN_CATEGORY_STILL, WebcamFormat::Nv12, WebcamFormat::Yuy2, {1280, 720}},
        RefusalCase{"StillAloneCaptureNv12", simcam::kStillFormatOnly | kFormatNv12, &PIN_CATEGORY_CAPTURE, WebcamFormat::Rgb24,
                    WebcamFormat::Nv12, {640, 480}},
        RefusalCase{"StillAloneCapture720", simcam::kStillFormatOnly | kFormatNv12, &PIN_CATEGORY_CAPTURE, WebcamFormat::Rgb24,
                    WebcamFormat::Rgb24, {1280, 720}},
        RefusalCase{"StillAloneStillRgb", simcam::kStillFormatOnly | kFormatNv12, &PIN_CATEGORY_STILL, WebcamFormat::Nv12,
                    WebcamFormat::Rgb24, {640, 480}},
        RefusalCase{"RgbCamera720", 0, &PIN_CATEGORY_CAPTURE, WebcamFormat::Rgb24, WebcamFormat::Rgb24, {1280, 720}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.Name); });

struct InterfaceCase {
    const char* Name;
    unsigned long Flags;
    bool DriverInterface;
};

class SimCamDriverInterface : public ::testing::TestWithParam<InterfaceCase> {
protected:
    ComApartment com_;
};

// A camera of another maker lacks the private driver interface alone; its kernel streaming
// object, property pages and still pin stay.
TEST_P(SimCamDriverInterface, IsAnsweredOnlyByTheCamerasThatHaveIt) {
    Watchdog dog("driver interface", 20000);
    const InterfaceCase& c = GetParam();
    ComPtr<IBaseFilter> camera = BindOnlyCamera(kCamera, c.Flags);
    ASSERT_TRUE(camera);
    ComPtr<IUnknown> driver;
    const HRESULT hr = camera->QueryInterface(IID_CameraDriverControl, driver.PutVoid());
    // The result code and the pointer are checked separately, so a refusal that nevertheless hands
    // out a pointer fails as well.
    EXPECT_EQ(hr, c.DriverInterface ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(static_cast<bool>(driver), c.DriverInterface);
    // These queries must succeed whatever the flags, which shows that kNoDriverInterface takes
    // away one interface and not the rest.
    ComPtr<IUnknown> ks, pages, video;
    EXPECT_EQ(camera->QueryInterface(IID_KsObject, ks.PutVoid()), S_OK);
    EXPECT_EQ(camera->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()), S_OK);
    EXPECT_EQ(camera->QueryInterface(IID_IAMVideoControl, video.PutVoid()), S_OK);
    EXPECT_TRUE(FindPinByCategory(camera.Get(), PIN_CATEGORY_STILL));
}

// The flag is tried with and without other formats, and a YUY2 camera without the flag keeps the
// interface. The answer thus has to follow the flag and not the format.
INSTANTIATE_TEST_SUITE_P(
    Cameras, SimCamDriverInterface,
    ::testing::Values(InterfaceCase{"RgbCamera", 0, true}, InterfaceCase{"Yuy2Camera", kFormatYuy2, true},
                      InterfaceCase{"NoInterface", simcam::kNoDriverInterface, false},
                      InterfaceCase{"MjpgNoInterface", kFormatMjpg | simcam::kNoDriverInterface, false},
                      InterfaceCase{"StillAloneNoInterface", simcam::kStillFormatOnly | kFormatNv12 | simcam::kNoDriverInterface,
                                    false}),
    [](const ::testing::TestParamInfo<InterfaceCase>& info) { return std::string(info.param.Name); });

}  // namespace
