// The COM server: class factory and module lifetime.
#include "simcam/camera_filter.h"
#include "simcam/guids.h"
#include "simcam/microphone_filter.h"
#include "simcam/module.h"
#include "simcam/mpeg2_encoder.h"
#include "simcam/property_pages.h"
#include "simcam/source_filter.h"
#include "simcam/video_compressor.h"
#include "media/com_object.h"

#include <atomic>

HINSTANCE g_module = nullptr;

namespace {

// Locks taken through LockServer, counted apart from live objects; atomic because clients may call
// from several threads.
std::atomic<long> g_lockCount{0};

using Creator = HRESULT (*)(REFIID, void**);

struct ClassEntry {
    const CLSID* Clsid;
    Creator Create;
};

// The classes a client can create by CLSID; a new one needs a row here. The crossbar and TV tuner
// filters have none, so asking for their CLSIDs ends in CLASS_E_CLASSNOTAVAILABLE.
const ClassEntry kClasses[] = {
    {&CLSID_SimCamCamera, CreateCameraFilter},
    {&CLSID_SimCamMicrophone, CreateMicrophoneFilter},
    {&CLSID_SimCamCameraPage, CreatePicturePage},
    {&CLSID_SimCamFormatPage, CreateFormatPage},
    {&CLSID_SimCamCrossbarPage, CreateCrossbarPage},
    {&CLSID_SimCamTunerPage, CreateTunerPage},
    {&CLSID_SimCamEncoder, CreateEncoderFilter},
    {&CLSID_SimCamMultiplexer, CreateMultiplexerFilter},
    {&CLSID_SimCamCompressor, CreateVideoCompressorFilter},
};

// One factory type serves all classes: the creator passed in decides what CreateInstance makes.
class ClassFactory : public SingleInterfaceObject<IClassFactory> {
public:
    explicit ClassFactory(Creator create) : create_(create) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // An outer object can't be honoured, since the creators take no such argument.
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(riid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) ++g_lockCount;
        else --g_lockCount;
        return S_OK;
    }

private:
    Creator create_;
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // Nothing here needs thread attach or detach notices, so they are switched off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const ClassEntry& entry : kClasses) {
        if (*entry.Clsid != clsid) continue;
        auto* factory = new ClassFactory(entry.Create);
        const HRESULT hr = factory->QueryInterface(riid, out);
        // Drops the local reference whatever QueryInterface said: on success the caller's
        // reference keeps the factory alive, on failure this one lets it go.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // Both counts must be zero: an object still in use, or a lock without any object, keeps the
    // code loaded.
    return g_objectCount == 0 && g_lockCount == 0 ? S_OK : S_FALSE;
}
