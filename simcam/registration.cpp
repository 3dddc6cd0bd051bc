// Self-registration: the classes of the module, and one device-category entry for
// every configured device (through the platform's filter mapper, as a driver would).
#include "simcam/device_config.h"
#include "simcam/guids.h"
#include "simcam/ks_pin.h"
#include "simcam/module.h"
#include "media/com_ptr.h"

#include <dshow.h>

#include <string>
#include <vector>

namespace {

struct RegisteredClass {
    const CLSID* Clsid;
    const wchar_t* Name;
};

// Registration, unregistration and the search for our own device entries all walk this table, so a
// class added here is covered by all three.
const RegisteredClass kRegisteredClasses[] = {
    {&CLSID_SimCamCamera, L"SimCam Camera"},
    {&CLSID_SimCamMicrophone, L"SimCam Microphone"},
    {&CLSID_SimCamCameraPage, L"SimCam Picture Page"},
    {&CLSID_SimCamFormatPage, L"SimCam Format Page"},
    {&CLSID_SimCamCrossbarPage, L"SimCam Crossbar Page"},
    {&CLSID_SimCamTunerPage, L"SimCam TV Tuner Page"},
    {&CLSID_SimCamEncoder, L"SimCam MPEG-2 Encoder"},
    {&CLSID_SimCamMultiplexer, L"SimCam MPEG-2 Multiplexer"},
    {&CLSID_SimCamCompressor, L"SimCam Video Compressor"},
};

// {19689BF6-C384-48FD-AD51-90E58C79F70B}: the encoder category.
const GUID kEncoderCategory = {0x19689bf6, 0xc384, 0x48fd, {0xad, 0x51, 0x90, 0xe5, 0x8c, 0x79, 0xf7, 0x0b}};

std::wstring GuidText(const GUID& g) {
    // The braced text form has 38 characters plus a terminator, which fits in 40.
    wchar_t text[40] = {};
    StringFromGUID2(g, text, 40);
    return text;
}

// A null name sets the key's default value. The stored size includes the terminator, as REG_SZ
// data requires.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

HRESULT RegisterClasses() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A result equal to the buffer size means the path was cut off, and a truncated path must not
    // be registered.
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    for (const RegisteredClass& c : kRegisteredClasses) {
        const std::wstring keyName = L"CLSID\\" + GuidText(*c.Clsid);
        HKEY key, server;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
            return SELFREG_E_CLASS;
        SetString(key, nullptr, c.Name);
        const LONG rc = RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
        // Closed before rc is tested, so the early return does not leak the key.
        RegCloseKey(key);
        if (rc) return SELFREG_E_CLASS;
        SetString(server, nullptr, path);
        // "Both" lets COM create the objects directly in either a single-threaded or a
        // multithreaded apartment.
        SetString(server, L"ThreadingModel", L"Both");
        RegCloseKey(server);
    }
    return S_OK;
}

// Removes the device entries of our classes from a category, whatever their instance names.
void RemoveDevices(const GUID& category) {
    const std::wstring instances = L"CLSID\\" + GuidText(category) + L"\\Instance";
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, instances.c_str(), 0, KEY_READ | KEY_WRITE, &key)) return;
    // Names are collected first and deleted after the loop. Deleting subkey 0 during the
    // enumeration would move the next one into its place, and index 1 would then skip it.
    std::vector<std::wstring> ours;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD len = 256;
        if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr)) break;
        wchar_t clsid[64] = {};
        DWORD size = sizeof(clsid) - sizeof(wchar_t);
        // An entry without a readable CLSID string cannot be matched to a class, so it is left
        // alone.
        if (RegGetValueW(key, name, L"CLSID", RRF_RT_REG_SZ, nullptr, clsid, &size)) continue;
        // Compared without regard to case, since the text of a CLSID may be stored in either.
        for (const RegisteredClass& c : kRegisteredClasses)
            if (lstrcmpiW(clsid, GuidText(*c.Clsid).c_str()) == 0) ours.push_back(name);
    }
    for (const std::wstring& name : ours) RegDeleteTreeW(key, name.c_str());
    RegCloseKey(key);
}

// Writes which configured device the instance is, for the bound filter to read.
HRESULT SetDeviceId(const GUID& category, const std::wstring& instance, const std::wstring& id) {
    const std::wstring keyName = L"CLSID\\" + GuidText(category) + L"\\Instance\\" + instance;
    HKEY key;
    // Opens the key but does not create it, so the filter mapper must have registered the instance
    // first.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_WRITE, &key)) return SELFREG_E_CLASS;
    const LONG rc = SetString(key, simcam::kDeviceIdProperty, id);
    RegCloseKey(key);
    return rc ? SELFREG_E_CLASS : S_OK;
}

// A filter of one input and one output pin in a category, told which configured device it is.
HRESULT RegisterOneInOneOut(IFilterMapper2* mapper, const CLSID& clsid, const simcam::DeviceConfig& device,
                            const GUID& category, const REGPINTYPES* inType, const REGPINTYPES* outType,
                            const REGPINMEDIUM* inMedium) {
    // Zeroed, so pins[0] carries no output flag and counts as an input, and it lists no medium
    // unless one is set below.
    REGFILTERPINS2 pins[2] = {};
    pins[0].cInstances = 1;
    pins[0].nMediaTypes = 1;
    pins[0].lpMediaType = inType;
    if (inMedium) {
        pins[0].nMediums = 1;
        pins[0].lpMedium = inMedium;
    }
    pins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    pins[1].cInstances = 1;
    pins[1].nMediaTypes = 1;
    pins[1].lpMediaType = outType;
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    // Keeps the filter out of automatic graph building; a program has to choose the device
    // explicitly.
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins2 = 2;
    filter.rgPins2 = pins;
    // The instance name is built from the configured id, so several devices of one class get
    // separate entries: the id "2" gives "SimCam 2".
    const std::wstring instance = L"SimCam " + device.Id;
    ComPtr<IMoniker> moniker;
    const HRESULT hr = mapper->RegisterFilter(clsid, device.FriendlyName.c_str(), moniker.Put(), &category,
                                              instance.c_str(), &filter);
    if (FAILED(hr)) return hr;
    return SetDeviceId(category, instance, device.Id);
}

// An encoder (input: raw video or audio, wired by medium when so configured; output: MPEG) or a
// multiplexer (input: MPEG video and audio; output: a program stream).
HRESULT RegisterMpeg2Device(IFilterMapper2* mapper, const simcam::DeviceConfig& device) {
    const bool encoder = device.Kind == simcam::DeviceKind::Encoder;
    const bool audioOnly = encoder && (device.Flags & simcam::kAudioEncoder);
    // A video encoder is listed as RGB24 to MPEG-2 video, an audio encoder as PCM to MPEG-1 audio
    // payload, and a multiplexer as MPEG-2 video to program stream. The output half is chosen
    // below by the same tests and has to stay in step.
    REGPINTYPES inType = {encoder ? (audioOnly ? &MEDIATYPE_Audio : &MEDIATYPE_Video) : &MEDIATYPE_Video,
                          encoder ? (audioOnly ? &MEDIASUBTYPE_PCM : &MEDIASUBTYPE_RGB24) : &MEDIASUBTYPE_MPEG2_VIDEO};
    REGPINTYPES outType = {encoder ? (audioOnly ? &MEDIATYPE_Audio : &MEDIATYPE_Video) : &MEDIATYPE_Stream,
                           encoder ? (audioOnly ? &MEDIASUBTYPE_MPEG1AudioPayload : &MEDIASUBTYPE_MPEG2_VIDEO)
                                   : &MEDIASUBTYPE_MPEG2_PROGRAM};
    REGPINMEDIUM medium = {kSimCamMediumSet, 0, 0};
    // The flag counts for encoders only; a multiplexer is registered without a medium even if its
    // configuration sets it.
    const bool withMedium = encoder && (device.Flags & simcam::kEncoderMedium);
    return RegisterOneInOneOut(mapper, encoder ? CLSID_SimCamEncoder : CLSID_SimCamMultiplexer, device,
                               encoder ? kEncoderCategory : CLSID_MediaMultiplexerCategory, &inType, &outType,
                               withMedium ? &medium : nullptr);
}

// A video compressor: RGB24 in, YUY2 out.
HRESULT RegisterCompressor(IFilterMapper2* mapper, const simcam::DeviceConfig& device) {
    REGPINTYPES inType = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
    REGPINTYPES outType = {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
    return RegisterOneInOneOut(mapper, CLSID_SimCamCompressor, device, CLSID_VideoCompressorCategory, &inType,
                               &outType, nullptr);
}

HRESULT RegisterDevice(IFilterMapper2* mapper, const simcam::DeviceConfig& device) {
    if (device.Kind == simcam::DeviceKind::Encoder || device.Kind == simcam::DeviceKind::Multiplexer)
        return RegisterMpeg2Device(mapper, device);
    if (device.Kind == simcam::DeviceKind::Compressor) return RegisterCompressor(mapper, device);
    // Encoders, multiplexers and compressors have returned by now. Whatever is not a camera is
    // registered as a microphone.
    const bool camera = device.Kind == simcam::DeviceKind::Camera;
    const GUID& category = camera ? CLSID_VideoInputDeviceCategory : CLSID_AudioInputDeviceCategory;
    const CLSID& clsid = camera ? CLSID_SimCamCamera : CLSID_SimCamMicrophone;
    REGPINTYPES type = {camera ? &MEDIATYPE_Video : &MEDIATYPE_Audio,
                        camera ? &MEDIASUBTYPE_RGB24 : &MEDIASUBTYPE_PCM};
    REGFILTERPINS2 pin = {};
    pin.dwFlags = REG_PINFLAG_B_OUTPUT;
    pin.cInstances = 1;
    pin.nMediaTypes = 1;
    pin.lpMediaType = &type;
    // Marks the single output as a capture pin, which lets programs find it by category.
    pin.clsPinCategory = &PIN_CATEGORY_CAPTURE;
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins2 = 1;
    filter.rgPins2 = &pin;
    const std::wstring instance = L"SimCam " + device.Id;
    ComPtr<IMoniker> moniker;
    HRESULT hr = mapper->RegisterFilter(clsid, device.FriendlyName.c_str(), moniker.Put(), &category,
                                        instance.c_str(), &filter);
    if (FAILED(hr)) return hr;
    return SetDeviceId(category, instance, device.Id);
}

// COM may or may not be initialised by the caller (regsvr32 does not).
struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Each successful initialisation, S_FALSE included, needs its own uninitialise. A failure such
    // as RPC_E_CHANGED_MODE means the thread already has COM in another mode, and that must not be
    // undone here.
    ~ComScope() { if (SUCCEEDED(hr)) CoUninitialize(); }
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    // Declared first so that it is destroyed last, after mapper has released its interface; COM
    // must still be running at that point.
    ComScope com;
    HRESULT hr = RegisterClasses();
    if (FAILED(hr)) return hr;
    // Old entries go before new ones are made, so a device dropped from the configuration does not
    // linger. The five categories are those RegisterDevice can write to, and a new one belongs
    // here and in DllUnregisterServer.
    RemoveDevices(CLSID_VideoInputDeviceCategory);
    RemoveDevices(CLSID_AudioInputDeviceCategory);
    RemoveDevices(kEncoderCategory);
    RemoveDevices(CLSID_MediaMultiplexerCategory);
    RemoveDevices(CLSID_VideoCompressorCategory);
    ComPtr<IFilterMapper2> mapper;
    hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.PutVoid());
    if (FAILED(hr)) return hr;
    // The first failure ends the loop. Devices registered before it stay listed until a later
    // registration or unregistration removes them.
    for (const simcam::DeviceConfig& device : simcam::ReadDeviceConfigs()) {
        hr = RegisterDevice(mapper.Get(), device);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Registry failures are not reported, so this also succeeds when the module is only partly
// registered or not at all.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    ComScope com;
    RemoveDevices(CLSID_VideoInputDeviceCategory);
    RemoveDevices(CLSID_AudioInputDeviceCategory);
    RemoveDevices(kEncoderCategory);
    RemoveDevices(CLSID_MediaMultiplexerCategory);
    RemoveDevices(CLSID_VideoCompressorCategory);
    // Deletes each class key with its subkeys, which takes InprocServer32 along.
    for (const RegisteredClass& c : kRegisteredClasses)
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(*c.Clsid)).c_str());
    return S_OK;
}
