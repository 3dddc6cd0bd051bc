// The configured simulated devices, and only they, appear in the platform's device
// enumeration under their friendly names, and bind to working filters.
#include "simcam/guids.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/simcam_devices.h"

#include <uuids.h>

namespace {

// The expected lists are ordered and keep duplicates, since the test compares whole vectors.
// Cameras and microphones are separate because each is read from its own device category.
struct DeviceSetCase {
    const char* Name;
    std::vector<SimDevice> Devices;
    std::vector<std::string> Cameras;
    std::vector<std::string> Microphones;
};

class SimCamEnumeration : public ::testing::TestWithParam<DeviceSetCase> {
protected:
    // Built before the test body and destroyed after it, so COM pointers local to the body are
    // released while COM is still initialized.
    ComApartment com_;
};

// Comparing whole vectors makes a missing device, an extra one or a changed order fail alike. Both
// categories are read in every case, so a camera that turned up among the microphones would be
// caught too.
TEST_P(SimCamEnumeration, ListsExactlyTheConfiguredDevices) {
    Watchdog dog("enumeration", 30000);
    const DeviceSetCase& c = GetParam();
    ASSERT_TRUE(UseSimulatedDevices(c.Devices));
    EXPECT_EQ(DeviceNames(CLSID_VideoInputDeviceCategory), c.Cameras);
    EXPECT_EQ(DeviceNames(CLSID_AudioInputDeviceCategory), c.Microphones);
}

// SameNameTwice expects two entries, so equal names must not be merged. The cases with an empty
// list cover a category without devices, where the enumerator yields nothing. Name becomes part of
// the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    DeviceSets, SimCamEnumeration,
    ::testing::Values(
        DeviceSetCase{"Default", {SimCamera(), SimMicrophone()}, {"Orvanta NB PC Camera"}, {"Orvanta NB PC Microphone"}},
        DeviceSetCase{"TwoCamerasOneMicrophone",
                      {SimCamera("Cam A"), SimCamera("Cam B", simcam::kNoStillPin), SimMicrophone("Mic")},
                      {"Cam A", "Cam B"},
                      {"Mic"}},
        DeviceSetCase{"SameNameTwice", {SimCamera("Twin"), SimCamera("Twin")}, {"Twin", "Twin"}, {}},
        DeviceSetCase{"MicrophoneOnly", {SimMicrophone("Only Mic")}, {}, {"Only Mic"}},
        DeviceSetCase{"Nothing", {}, {}, {}}),
    [](const ::testing::TestParamInfo<DeviceSetCase>& info) { return std::string(info.param.Name); });

class SimCamBinding : public ::testing::Test {
protected:
    ComApartment com_;
};

// Gives one entry per pin, in enumeration order. A pin without a property set, or whose category
// can't be read, stays in the list as GUID_NULL, so it breaks the comparison instead of vanishing
// from it.
std::vector<GUID> PinCategories(IBaseFilter* filter) {
    std::vector<GUID> out;
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    while (pins && pins->Next(1, pin.Put(), nullptr) == S_OK) {
        GUID cat = GUID_NULL;
        DWORD got = 0;
        auto props = pin.As<IKsPropertySet>();
        if (props) props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &cat, sizeof cat, &got);
        out.push_back(cat);
    }
    return out;
}

TEST_F(SimCamBinding, EachCameraBindsToItsOwnConfiguration) {
    Watchdog dog("binding", 30000);
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("With Still"), SimCamera("Without Still", simcam::kNoStillPin),
                                     SimCamera("With Preview", simcam::kPreviewPin)}));
    // All three filters are held at the same time, so the checks below also show that the
    // configurations don't mix.
    auto withStill = BindDevice(CLSID_VideoInputDeviceCategory, "With Still");
    auto withoutStill = BindDevice(CLSID_VideoInputDeviceCategory, "Without Still");
    auto withPreview = BindDevice(CLSID_VideoInputDeviceCategory, "With Preview");
    ASSERT_TRUE(withStill && withoutStill && withPreview);
    EXPECT_EQ(PinCategories(withStill.Get()), (std::vector<GUID>{PIN_CATEGORY_CAPTURE, PIN_CATEGORY_STILL}));
    EXPECT_EQ(PinCategories(withoutStill.Get()), (std::vector<GUID>{PIN_CATEGORY_CAPTURE}));
    EXPECT_EQ(PinCategories(withPreview.Get()),
              (std::vector<GUID>{PIN_CATEGORY_CAPTURE, PIN_CATEGORY_PREVIEW, PIN_CATEGORY_STILL}));
}

TEST_F(SimCamBinding, ADeviceMarkedBindFailsIsListedButCannotBeCreated) {
    Watchdog dog("bind fails", 30000);
    ASSERT_TRUE(UseSimulatedDevices({SimCamera("Broken", simcam::kBindFails), SimCamera("Good")}));
    EXPECT_EQ(DeviceNames(CLSID_VideoInputDeviceCategory), (std::vector<std::string>{"Broken", "Good"}));
    // Each result starts as the opposite of what is expected, so a BindDevice that left it
    // untouched would fail the checks.
    HRESULT broken = S_OK, good = E_FAIL;
    // BindDevice also reports failure for a name it can't find. The listing check above rules that
    // out for "Broken".
    EXPECT_FALSE(BindDevice(CLSID_VideoInputDeviceCategory, "Broken", &broken));
    EXPECT_TRUE(FAILED(broken));
    EXPECT_TRUE(BindDevice(CLSID_VideoInputDeviceCategory, "Good", &good));
    EXPECT_EQ(good, S_OK);
}

TEST_F(SimCamBinding, TheCameraOffersItsKernelStreamingHandle) {
    Watchdog dog("ks object", 30000);
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    ComPtr<IMoniker> moniker = FindDevice(CLSID_VideoInputDeviceCategory, "Orvanta NB PC Camera");
    ASSERT_TRUE(moniker);
    // As the TWAIN source does: straight from the moniker to the kernel-streaming object.
    ComPtr<IKsObjectHandle> ks;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_KsObject, ks.PutVoid()), S_OK);
    HANDLE h = ks->KsGetObjectHandle();
    // Win32 calls report a missing handle as either null or INVALID_HANDLE_VALUE, so both are
    // ruled out.
    EXPECT_NE(h, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
}

}  // namespace
