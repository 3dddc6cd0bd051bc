/*
 * Checks how the capture filters are chosen, built, replaced and released, and which stream format
 * is kept. The CaptureFiltersTest cases run the real start-up on simulated devices, drive the main
 * window with messages and then look at the App record, the menus and the profile. SendMessage
 * returns only when the window has handled the message, so results can be checked on the next
 * line. The last test needs no application: it calls KeepSubtypeForSize on OfferedFormats, a
 * scripted camera that logs each request.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "app/graph/crossbar_router.h"
#include "app/graph/capture_filters.h"
#include "app/graph/devices.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/settings.h"
#include "media/device_enumeration.h"
#include "media/media_types.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using CaptureFiltersTest = AppTest;

// Both settings are written as 1 before start-up, because they are read there. Neither can be met
// by these devices, so both must be 0 afterwards, without a message box.
TEST_F(CaptureFiltersTest, CaptureFormatBecomesRgb24AndSettingsAreCorrectedToTheDevices) {
    WriteProfileStringA(kSettingsSection, "CaptureCC", "1");
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    ASSERT_TRUE(App.VideoStreamConfig);
    MediaType type;
    ASSERT_EQ(App.VideoStreamConfig->GetFormat(type.Put()), S_OK);
    EXPECT_TRUE(IsEqualGUID(type.Get().subtype, MEDIASUBTYPE_RGB24));
    EXPECT_TRUE(App.PlainVideoFormat);
    // No audio device was remembered, and the camera has neither VBI nor closed-caption pins.
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_EQ(App.CaptureCC, 0);
    EXPECT_EQ(App.CcAvailable, 0);
    EXPECT_FALSE(App.Crossbar);
    EXPECT_TRUE(MessagesShown().empty());

    // Closing saves the settings, and here the corrected zeros reach the profile. That differs
    // from a remembered microphone that is missing, where the saved 1 is kept.
    SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(ProfileValue("CaptureAudio"), "0");
    EXPECT_EQ(ProfileValue("CaptureCC"), "0");
}

TEST_F(CaptureFiltersTest, ChosenMicrophoneJoinsTheGraphUnderItsName) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Desk Mic")}));
    // The command id is the base of the microphone range, so an offset of 0 picks the first one
    // listed.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    ASSERT_TRUE(App.AudioCaptureFilter);
    EXPECT_TRUE(App.AudioStreamConfig);
    const auto names = GraphFilterNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Desk Mic"), names.end());
    EXPECT_TRUE(App.Previewing);
}

// Sends the message a window gets when its menu is about to open, then reads the item, so the
// check mark and graying are those a user would see at that moment.
UINT CaptureAudioMenuState() {
    SendMessageA(App.MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(App.MainWindow)), 0);
    return GetMenuState(GetMenu(App.MainWindow), IDM_CAPTURE_AUDIO, MF_BYCOMMAND);
}

// The remembered microphone is unplugged for one session: that session records without sound
// and says so once, and the user's choice survives into the profile and comes back with the
// microphone.
TEST_F(CaptureFiltersTest, AMissingMicrophoneIsSaidOnceAndKeepsTheUsersChoice) {
    // The microphone is present here only so that its display name can be read; the StartApp call
    // below replaces the device set with one that lacks it.
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam"), SimMicrophone("Mic")}));
    // Enumerating devices needs COM, and start-up has not run yet at this point.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IEnumMoniker> microphones;
    ComPtr<IMoniker> microphone;
    ASSERT_EQ(EnumerateCategory(CLSID_AudioInputDeviceCategory, microphones), S_OK);
    ASSERT_EQ(NextMoniker(microphones.Get(), microphone), S_OK);
    wchar_t wide[kDeviceNameSize] = {};
    ASSERT_EQ(ReadDisplayName(microphone.Get(), wide, kDeviceNameSize), S_OK);
    char remembered[kDeviceNameSize] = {};
    // The profile is written through the ANSI functions, so the wide name is converted first; the
    // length of -1 makes the terminating zero part of the result.
    WideCharToMultiByte(CP_ACP, 0, wide, -1, remembered, sizeof remembered, nullptr, nullptr);
    microphone = nullptr;
    microphones = nullptr;
    WriteProfileStringA(kSettingsSection, "AudioDevice2", remembered);
    WriteProfileStringA(kSettingsSection, "CaptureAudio", "1");

    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimCamera("Second Cam")}));
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Cannot create audio capture filter"});
    EXPECT_EQ(App.CaptureAudio, 0);
    EXPECT_TRUE(App.Previewing);
    UINT state = CaptureAudioMenuState();
    EXPECT_FALSE(state & MF_CHECKED);
    EXPECT_TRUE(state & MF_GRAYED);

    // Another camera, the microphone still missing: nothing more is said.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_VIDEO_DEVICE_FIRST + 1, 0);
    EXPECT_EQ(MessagesShown().size(), 1u) << ::testing::PrintToString(MessagesShown());
    EXPECT_EQ(App.CaptureAudio, 0);
    SaveSettings();
    // The session value is 0 while the saved value stays 1, so what is saved cannot simply be a
    // copy of App.CaptureAudio.
    EXPECT_EQ(ProfileValue("CaptureAudio"), "1");

    // Plugged in again and chosen in the Devices menu: sound is recorded again.
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Cam"), SimCamera("Second Cam"), SimMicrophone("Mic")}));
    // A device arrival is announced by hand, with the capture interface class filled in, and then
    // the Devices popup is opened. Only after both must the first microphone slot hold a moniker,
    // which the next command relies on.
    DEV_BROADCAST_DEVICEINTERFACE_A arrival = {};
    arrival.dbcc_size = sizeof arrival;
    arrival.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    arrival.dbcc_classguid = kCaptureInterfaceClass;
    SendMessageA(App.MainWindow, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&arrival));
    SendMessageA(App.MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(TopMenu(MENU_POS_DEVICES)), 0);
    ASSERT_TRUE(App.AudioDeviceMonikers[0]);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    ASSERT_TRUE(App.AudioCaptureFilter);
    // Sound is on again without a click on the capture audio item: choosing the microphone is
    // enough to bring back the remembered 1.
    EXPECT_EQ(App.CaptureAudio, 1);
    EXPECT_TRUE(App.Previewing);
    state = CaptureAudioMenuState();
    EXPECT_TRUE(state & MF_CHECKED);
    EXPECT_FALSE(state & MF_GRAYED);
    EXPECT_EQ(MessagesShown().size(), 1u) << ::testing::PrintToString(MessagesShown());

    // The user's own choice is what is saved.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_CAPTURE_AUDIO, 0);
    EXPECT_EQ(App.CaptureAudio, 0);
    SendMessageA(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(ProfileValue("CaptureAudio"), "0");
}

TEST_F(CaptureFiltersTest, AudioWithoutVideoReportsTheMissingVideoFilter) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    // The first argument is the camera and is null, while the microphone is a real one, so the
    // single message has to be about video. No graph may be left running for sound alone.
    SwitchDevices(nullptr, App.AudioDeviceMonikers[0].Get());
    const auto shown = MessagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Error 0: Cannot create video capture filter");
    EXPECT_FALSE(App.VideoCaptureFilter);
    EXPECT_FALSE(App.FilterGraph);
    EXPECT_FALSE(App.Previewing);
}

TEST_F(CaptureFiltersTest, ReleaseLeavesNothingBehindAndIsSafeTwice) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    // The order matters: the preview is stopped first, then the graph is taken apart, and only
    // then are the capture filters released.
    HaltPreview();
    DismantleGraph();
    ReleaseCaptureFilters();
    // The second call finds everything already released and must leave it so.
    ReleaseCaptureFilters();
    EXPECT_FALSE(App.FilterGraph);
    EXPECT_FALSE(App.CaptureBuilder);
    EXPECT_FALSE(App.VideoCaptureFilter);
    EXPECT_FALSE(App.AudioCaptureFilter);
    EXPECT_FALSE(App.VideoStreamConfig);
    EXPECT_FALSE(App.AudioStreamConfig);
    // And the same devices can be set up again.
    EXPECT_TRUE(SetUpCaptureFilters());
    EXPECT_TRUE(AssemblePreviewGraph());
    EXPECT_TRUE(RunPreview());
}

// A camera's stream configuration: a list of offers (subtype and size), some of which the
// camera refuses to set; it records what was asked.
class OfferedFormats final : public IAMStreamConfig {
public:
    // One entry of the script; Refused makes SetFormat fail for it although it is listed.
    struct Offer {
        GUID Subtype;
        LONG Width, Height;
        bool Refused;
    };
    explicit OfferedFormats(std::vector<Offer> offers) : offers_(std::move(offers)) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = (iid == IID_IUnknown || iid == IID_IAMStreamConfig) ? static_cast<IAMStreamConfig*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants because the object lives on the test's stack, and no Release may
    // delete it. For the same reason QueryInterface adds no reference.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // The first offer with the same subtype and size decides. A request is logged with a plus when
    // taken and a minus when refused; one that matches no offer is rejected without being logged,
    // so the log holds offered formats only.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* mt) override {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        for (const Offer& o : offers_) {
            if (!IsEqualGUID(o.Subtype, mt->subtype) || o.Width != vih->bmiHeader.biWidth ||
                o.Height != vih->bmiHeader.biHeight)
                continue;
            asked.push_back(Name(o.Subtype) + (o.Refused ? "-" : "+"));
            if (o.Refused) return E_FAIL;
            // Kept only on success, so the test can see which frame time came with the accepted
            // format.
            frameTime = vih->AvgTimePerFrame;
            return S_OK;
        }
        return VFW_E_INVALIDMEDIATYPE;
    }
    // The current format cannot be read from here; the function under test is given it as an
    // argument.
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override {
        *count = static_cast<int>(offers_.size());
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    // An index past the end gives S_FALSE, the DirectShow sign that the list is finished.
    STDMETHODIMP GetStreamCaps(int i, AM_MEDIA_TYPE** mt, BYTE* caps) override {
        if (i < 0 || i >= static_cast<int>(offers_.size())) return S_FALSE;
        *mt = Type(offers_[i].Subtype, offers_[i].Width, offers_[i].Height, 333333);
        auto* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
        *c = VIDEO_STREAM_CONFIG_CAPS{};
        // Times are in units of 100 ns, so the range runs from about 30 frames a second down to
        // one.
        c->MinFrameInterval = 333333;
        c->MaxFrameInterval = 10000000;
        return S_OK;
    }

    // Both blocks come from CoTaskMemAlloc because whoever receives a media type frees the format
    // block and the structure with the matching COM call.
    static AM_MEDIA_TYPE* Type(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime) {
        auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        *mt = AM_MEDIA_TYPE{};
        mt->majortype = MEDIATYPE_Video;
        mt->subtype = subtype;
        mt->formattype = FORMAT_VideoInfo;
        mt->cbFormat = sizeof(VIDEOINFOHEADER);
        mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        *vih = VIDEOINFOHEADER{};
        vih->AvgTimePerFrame = frameTime;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = width;
        vih->bmiHeader.biHeight = height;
        return mt;
    }
    // Turns the subtype into text so that a failed comparison of the log is readable.
    static std::string Name(const GUID& subtype) {
        if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) return "RGB24";
        if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) return "YUY2";
        if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) return "NV12";
        if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG)) return "MJPG";
        return "other";
    }

    std::vector<std::string> asked;
    REFERENCE_TIME frameTime = 0;

private:
    std::vector<Offer> offers_;
};

TEST(CaptureFormatChoice, KeepsTheCamerasSubtypeForTheSizeInOrderAndTriesTheNextOnARefusal) {
    using O = OfferedFormats::Offer;
    const GUID rgb = MEDIASUBTYPE_RGB24, yuy2 = MEDIASUBTYPE_YUY2, nv12 = MEDIASUBTYPE_NV12, mjpg = MEDIASUBTYPE_MJPG;
    struct Case {
        const char* Name;
        std::vector<O> Offers;  // the current format is 640x480
        // S_OK means a format was set, E_FAIL that each candidate was refused, and S_FALSE that
        // none had the size and nothing was tried.
        HRESULT Result;
        std::vector<std::string> Asked;
    };
    const Case cases[] = {
        // Listed MJPG first, as webcams do: RGB24 is still taken first.
        {"rgb first", {{mjpg, 640, 480, false}, {yuy2, 640, 480, false}, {rgb, 640, 480, false}}, S_OK, {"RGB24+"}},
        {"yuy2 before mjpg", {{mjpg, 640, 480, false}, {yuy2, 640, 480, false}}, S_OK, {"YUY2+"}},
        {"nv12 before mjpg", {{mjpg, 640, 480, false}, {nv12, 640, 480, false}}, S_OK, {"NV12+"}},
        {"other sizes do not count", {{rgb, 320, 240, false}, {mjpg, 640, 480, false}}, S_OK, {"MJPG+"}},
        {"a refusal tries the next", {{rgb, 640, 480, true}, {yuy2, 640, 480, true}, {mjpg, 640, 480, false}}, S_OK,
         {"RGB24-", "YUY2-", "MJPG+"}},
        {"every one refused", {{yuy2, 640, 480, true}, {mjpg, 640, 480, true}}, E_FAIL, {"YUY2-", "MJPG-"}},
        {"none offered at the size", {{rgb, 1600, 1200, false}}, S_FALSE, {}},
    };
    for (const Case& c : cases) {
        OfferedFormats config(c.Offers);
        // The current format has a frame time of 666666, about 15 frames a second, while each
        // offer is listed with 333333. Finding 666666 in the accepted format therefore shows that
        // it was carried over from the current one.
        const MediaType current = MediaType::Adopt(OfferedFormats::Type(MEDIASUBTYPE_MJPG, 640, 480, 666666));
        EXPECT_EQ(KeepSubtypeForSize(&config, current.Get()), c.Result) << c.Name;
        // In the refusal case RGB24 and YUY2 fail in turn and MJPG is taken, so the log reads
        // RGB24-, YUY2-, MJPG+.
        EXPECT_EQ(config.asked, c.Asked) << c.Name;
        // The frame rate chosen stays when the offer allows it.
        if (c.Result == S_OK) {
            EXPECT_EQ(config.frameTime, 666666) << c.Name;
        }
    }
}

}  // namespace
