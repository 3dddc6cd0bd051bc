/*
 * Walks the platform's video input category and keeps the display names of devices whose property
 * bag holds the simulator's device id as a string. The caller must have initialised COM on its
 * thread; a failure to enumerate yields an empty list.
 */
#include "simcam/companion/camera_names.h"

#include "media/com_ptr.h"
#include "simcam/device_config.h"

#include <dshow.h>

namespace simcam::companion {
namespace {

// Only our own devices: a real camera that the platform also lists is not the companion's.
bool IsSimulated(IMoniker* moniker) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) return false;
    VARIANT v;
    VariantInit(&v);
    // The presence of the string is the test; its value is not looked at.
    const bool ours = SUCCEEDED(bag->Read(kDeviceIdProperty, &v, nullptr)) && v.vt == VT_BSTR;
    VariantClear(&v);
    return ours;
}

}  // namespace

std::vector<std::wstring> SimulatedCameraDisplayNames() {
    std::vector<std::wstring> names;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.PutVoid())))
        return names;
    ComPtr<IEnumMoniker> monikers;
    // An empty category returns S_FALSE without an enumerator, so SUCCEEDED would not be enough
    // here.
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK) return names;
    ComPtr<IBindCtx> context;
    CreateBindCtx(0, context.Put());
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        if (!IsSimulated(moniker.Get())) continue;
        LPOLESTR name = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(context.Get(), nullptr, &name)) && name) names.push_back(name);
        // GetDisplayName allocates the string for the caller; null is allowed here.
        CoTaskMemFree(name);
    }
    return names;
}

}  // namespace simcam::companion
