// The dialogs a person opens on the simulated devices: the old-style capture dialogs and
// the property pages (shown in the platform's property frame), each answered from a
// watcher thread as a person would, with the change checked where it shows.
#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "simcam/property_pages.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/simcam_devices.h"
#include "tests/support/window_search.h"

#include <olectl.h>
#include <uuids.h>

#include <cstdlib>
#include <functional>

namespace {

const char kCamera[] = "Orvanta Dialog Camera";
constexpr int kValueControl = 100;  // the control each simulated dialog or page offers

// The value control of a dialog or of the page inside a property frame.
HWND FindValueControl(HWND top) {
    // GetDlgItem looks only at immediate children, which finds the control in a capture dialog. In
    // a property frame the page lies deeper, so the child windows are searched by control ID
    // instead.
    if (HWND direct = GetDlgItem(top, kValueControl)) return direct;
    for (HWND child : ChildWindows(top)) {
        if (GetDlgCtrlID(child) == kValueControl) return child;
    }
    return nullptr;
}

// What a person does with the value control: type into the edit box, pick a list entry, tick the box.
void TypeText(HWND control, const char* text) { SetWindowTextA(control, text); }

// Setting the selection by message does not notify the parent, so CBN_SELCHANGE is sent by hand,
// as a real choice would cause it. The -1 makes the search cover the list from its top. A label
// that is not there leaves the selection alone, and the test's later check on the format fails.
void PickEntry(HWND combo, const char* label) {
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label));
    if (index < 0) return;
    SendMessageA(combo, CB_SETCURSEL, index, 0);
    SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(kValueControl, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// BM_CLICK makes the button act out a press and release and notify its parent itself, so unlike
// PickEntry no WM_COMMAND has to follow.
void Tick(HWND box) { SendMessageA(box, BM_CLICK, 0, 0); }

// Answers the first dialog: does the action on its value control, then presses OK.
DialogWatcher::Answer Person(std::function<void(HWND)> action) {
    // The action is captured by value, as the answer runs later on the watcher's thread. Without a
    // value control the dialog is cancelled rather than left open, so the test fails on its result
    // instead of hanging in a modal call.
    return [action](HWND dialog, const SeenDialog&) -> int {
        HWND control = FindValueControl(dialog);
        if (!control) return IDCANCEL;
        action(control);
        return IDOK;
    };
}

// Mean of the blue channel of the middle rows, away from the stamp and the digits.
double MeanLevel(const std::vector<BYTE>& frame, long width, long height) {
    const long stride = (width * 3 + 3) & ~3L;
    // The -1 for a buffer too short for the size cannot be mistaken for a mean, which lies between
    // 0 and 255.
    if (static_cast<long>(frame.size()) < stride * height) return -1;
    double sum = 0;
    long n = 0;
    // For 480 lines these are rows 120 to 239. Each pixel is stored blue first, so x * 3 is its
    // blue byte.
    for (long y = height / 4; y < height / 2; ++y)
        for (long x = 0; x < width; ++x, ++n) sum += frame[y * stride + x * 3];
    return sum / n;
}

// Bind chooses the variant of the camera by its flags; the helpers then read brightness and
// capture size back from the camera itself, apart from the dialog that changed them.
class SimCamDialogs : public ::testing::Test {
protected:
    // May be called again within a test: it replaces the simulated devices and camera_, but
    // interfaces taken from the earlier camera must be fetched anew.
    void Bind(unsigned long flags) {
        ASSERT_TRUE(UseSimulatedDevices({SimCamera(kCamera, flags)}));
        camera_ = BindDevice(CLSID_VideoInputDeviceCategory, kCamera);
        ASSERT_TRUE(camera_);
    }
    // Returns -1000 when the camera lacks the picture interface, a value no test expects, so the
    // comparison fails rather than a null pointer being used.
    int Brightness() {
        ComPtr<CameraPictureControl> picture;
        camera_->QueryInterface(IID_CameraPictureControl, picture.PutVoid());
        return picture ? picture->Brightness() : -1000;
    }
    // Asks the pin for its current format, or gives {0, 0} when there is none to be had.
    std::pair<long, long> CaptureSize() {
        ComPtr<IAMStreamConfig> config = FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).As<IAMStreamConfig>();
        AM_MEDIA_TYPE* mt = nullptr;
        if (!config || config->GetFormat(&mt) != S_OK) return {0, 0};
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        const std::pair<long, long> size{vih->bmiHeader.biWidth, std::labs(vih->bmiHeader.biHeight)};
        CoTaskMemFree(mt->pbFormat);
        CoTaskMemFree(mt);
        return size;
    }
    // Opens the object's own pages in the platform's property frame (modal, this thread).
    HRESULT OpenPages(IUnknown* object) {
        ComPtr<ISpecifyPropertyPages> specify;
        HRESULT hr = object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid());
        if (FAILED(hr)) return hr;
        CAUUID pages{};
        if (FAILED(hr = specify->GetPages(&pages))) return hr;
        // Does not return until the frame is closed, so a DialogWatcher has to exist before this
        // is called.
        hr = OleCreatePropertyFrame(nullptr, 10, 10, L"Properties", 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
        // GetPages allocates the list of page IDs and leaves it to the caller to free, whether or
        // not the frame could be shown.
        CoTaskMemFree(pages.pElems);
        return hr;
    }

    // Declared before camera_, and so destroyed after it, to keep COM running until the filter is
    // released.
    ComApartment com_;
    ComPtr<IBaseFilter> camera_;
};

// Record serves twice: as the end of the dialog's caption ("Video Source") and as the name in the
// simulator's record of dialogs ("Source:OK").
struct VfwCase {
    const char* Name;
    int Dialog;
    const char* Record;
    std::function<void(HWND)> Action;
    int Brightness;                // expected afterwards
    std::pair<long, long> Size;    // expected capture size afterwards
};

class SimCamVfwDialog : public SimCamDialogs, public ::testing::WithParamInterface<VfwCase> {};

TEST_P(SimCamVfwDialog, APersonChangesTheCameraThroughTheDialog) {
    Watchdog dog("vfw dialog", 30000);
    const VfwCase& c = GetParam();
    Bind(simcam::kVfwDialogs);
    ComPtr<IAMVfwCaptureDialogs> dialogs = camera_.As<IAMVfwCaptureDialogs>();
    ASSERT_TRUE(dialogs);
    for (int d : {VfwCaptureDialog_Source, VfwCaptureDialog_Format, VfwCaptureDialog_Display})
        EXPECT_EQ(dialogs->HasDialog(d), S_OK);
    {
        // The watcher starts before ShowDialog, which blocks this thread until the dialog has been
        // answered.
        DialogWatcher person(GetCurrentProcessId(), Person(c.Action));
        EXPECT_EQ(dialogs->ShowDialog(c.Dialog, nullptr), S_OK);
        ASSERT_EQ(person.Seen().size(), 1u);
        EXPECT_EQ(person.Seen()[0].Caption, std::string("Video ") + c.Record);
    }
    // Brightness and size are both checked in every case, so a dialog that changes the wrong
    // setting is caught: Format must leave brightness at 0, and Source must leave 640 x 480.
    EXPECT_EQ(Brightness(), c.Brightness);
    EXPECT_EQ(CaptureSize(), c.Size);
    EXPECT_EQ(VfwDialogShownCount(0, c.Record), 1u);
    EXPECT_EQ(VfwDialogLast(0), std::string(c.Record) + ":OK");
}

// Each case starts from a newly bound camera at brightness 0 and 640 x 480. Ticking the box in the
// Display dialog brings the brightness to -50.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, SimCamVfwDialog,
    ::testing::Values(
        VfwCase{"Source", VfwCaptureDialog_Source, "Source", [](HWND c) { TypeText(c, "35"); }, 35, {640, 480}},
        VfwCase{"Format", VfwCaptureDialog_Format, "Format", [](HWND c) { PickEntry(c, "320 x 240"); }, 0, {320, 240}},
        VfwCase{"Display", VfwCaptureDialog_Display, "Display", [](HWND c) { Tick(c); }, -50, {640, 480}}),
    [](const ::testing::TestParamInfo<VfwCase>& info) { return std::string(info.param.Name); });

TEST_F(SimCamDialogs, WithoutTheVariantThereAreNoOldStyleDialogsAndCancelChangesNothing) {
    Watchdog dog("vfw absent", 30000);
    Bind(0);
    EXPECT_FALSE(camera_.As<IAMVfwCaptureDialogs>());
    Bind(simcam::kVfwDialogs);
    ComPtr<IAMVfwCaptureDialogs> dialogs = camera_.As<IAMVfwCaptureDialogs>();
    ASSERT_TRUE(dialogs);
    {
        // Written out instead of using Person, which ends with OK. A value is typed first, so the
        // brightness of 0 below shows that Cancel threw the 90 away.
        DialogWatcher person(GetCurrentProcessId(), [](HWND dialog, const SeenDialog&) {
            TypeText(FindValueControl(dialog), "90");
            return IDCANCEL;
        });
        EXPECT_EQ(dialogs->ShowDialog(VfwCaptureDialog_Source, nullptr), S_FALSE);
    }
    EXPECT_EQ(Brightness(), 0);
    EXPECT_EQ(VfwDialogLast(0), "Source:Cancel");
    // The dialog values are 1, 2 and 4, so 8 names none of them and must fail at once; no watcher
    // is there to answer a dialog.
    EXPECT_TRUE(FAILED(dialogs->ShowDialog(8, nullptr)));
}

TEST_F(SimCamDialogs, PicturePageMakesTheLivePictureBrighter) {
    Watchdog dog("picture page", 30000);
    Bind(0);
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(5, 3000));
    const double before = MeanLevel(g.Capture.Collector.LastBuffer(), 640, 480);
    {
        DialogWatcher person(GetCurrentProcessId(), Person([](HWND c) { TypeText(c, "80"); }));
        ASSERT_EQ(OpenPages(camera_.Get()), S_OK);
        EXPECT_EQ(person.Seen().size(), 1u);
    }
    EXPECT_EQ(Brightness(), 80);
    // The count is taken after the change, and three more frames are awaited, so that the buffer
    // measured is not one made before the page was answered.
    const size_t seen = g.Capture.Collector.Frames().size();
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(seen + 3, 3000));
    const double after = MeanLevel(g.Capture.Collector.LastBuffer(), 640, 480);
    g.Stop();
    // A margin of 40 levels, half of the 80 typed in, keeps small differences between frames from
    // passing as the change.
    EXPECT_GT(after, before + 40) << "before " << before << ", after " << after;
}

TEST_F(SimCamDialogs, FormatPageOfTheCapturePinChangesTheFormat) {
    Watchdog dog("format page", 30000);
    Bind(0);
    ComPtr<IAMStreamConfig> config = FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).As<IAMStreamConfig>();
    ASSERT_TRUE(config);
    {
        DialogWatcher person(GetCurrentProcessId(), Person([](HWND c) { PickEntry(c, "1280 x 1024"); }));
        // The pin's interface is passed, not the filter, so the frame shows the pin's format page
        // rather than the camera's picture page.
        ASSERT_EQ(OpenPages(config.Get()), S_OK);
    }
    EXPECT_EQ(CaptureSize(), std::make_pair(1280L, 1024L));
    // The format took effect: the stream comes in the new size.
    GrabberGraph g;
    ASSERT_EQ(g.Build(camera_.Get(), PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, g.Capture), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    ASSERT_TRUE(g.Capture.Collector.WaitForFrames(2, 3000));
    g.Stop();
    // The first frame must already have the new size, 3932160 bytes; 640 x 480 would give 921600.
    EXPECT_EQ(g.Capture.Collector.Frames()[0].Length, 1280L * 1024 * 3);
}

// A webcam lists each size in each format: the page names the format, shows the current one
// chosen, and the one a person picks is the format the pin takes.
TEST_F(SimCamDialogs, FormatPageOfAWebcamNamesAndChoosesTheFormat) {
    Watchdog dog("webcam format page", 30000);
    Bind(simcam::kFormatYuy2 | simcam::kAlsoRgb24);
    ComPtr<IAMStreamConfig> config = FindPinByCategory(camera_.Get(), PIN_CATEGORY_CAPTURE).As<IAMStreamConfig>();
    ASSERT_TRUE(config);
    std::string shown;
    {
        DialogWatcher person(GetCurrentProcessId(), Person([&shown](HWND c) {
            char text[64] = {};
            const LRESULT current = SendMessageA(c, CB_GETCURSEL, 0, 0);
            // CB_GETLBTEXT takes no buffer size, so the length is asked first: up to 63 characters
            // fit with the closing zero. A longer entry is not copied, and shown stays empty.
            if (current >= 0 && SendMessageA(c, CB_GETLBTEXTLEN, current, 0) < 64)
                SendMessageA(c, CB_GETLBTEXT, current, reinterpret_cast<LPARAM>(text));
            // Written on the watcher's thread and read by the test only after the modal frame has
            // closed.
            shown = text;
            PickEntry(c, "1280 x 720 YUY2");
        }));
        ASSERT_EQ(OpenPages(config.Get()), S_OK);
    }
    EXPECT_EQ(shown, "640 x 480 YUY2");
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(mt->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(vih->bmiHeader.biWidth, 1280);
    EXPECT_EQ(vih->bmiHeader.biHeight, 720);
    CoTaskMemFree(mt->pbFormat);
    CoTaskMemFree(mt);
}

TEST_F(SimCamDialogs, CrossbarAndTunerPagesRouteAndTune) {
    Watchdog dog("crossbar page", 30000);
    Bind(simcam::kAnalogInput | simcam::kTvTuner);
    ComPtr<IGraphBuilder> graph = CreateObject<IGraphBuilder>(CLSID_FilterGraph);
    ComPtr<ICaptureGraphBuilder2> builder = CreateObject<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    ASSERT_EQ(graph->AddFilter(camera_.Get(), L"Video Capture"), S_OK);
    ComPtr<IAMCrossbar> crossbar;
    // The camera must already be in the builder's graph, because FindInterface searches from the
    // camera through the filters that belong with it.
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera_.Get(), IID_IAMCrossbar,
                                     crossbar.PutVoid()),
              S_OK);
    EXPECT_EQ(CrossbarRoutedInput(0, 0, 0), 0);  // the tuner input at power-up
    {
        // The entry begins with the input's number, and that number is what must arrive: routed
        // input 2, and a logged call with output 0, input 2 and result 0. The log shows that the
        // page went through Route.
        DialogWatcher person(GetCurrentProcessId(), Person([](HWND c) { PickEntry(c, "2: S-Video"); }));
        ASSERT_EQ(OpenPages(crossbar.Get()), S_OK);
    }
    EXPECT_EQ(CrossbarRoutedInput(0, 0, 0), 2);
    EXPECT_NE(CrossbarCallLog(0, 0).find("Route(0,2)=0;"), std::string::npos);
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera_.Get(), IID_IAMTVTuner,
                                     tuner.PutVoid()),
              S_OK);
    {
        DialogWatcher person(GetCurrentProcessId(), Person([](HWND c) { TypeText(c, "12"); }));
        ASSERT_EQ(OpenPages(tuner.Get()), S_OK);
    }
    LONG channel = 0, video = 0, audio = 0;
    // Read back through the tuner's own interface, so the 12 typed into the page must have reached
    // the tuner and not just the edit box.
    ASSERT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
    EXPECT_EQ(channel, 12);
}

}  // namespace
