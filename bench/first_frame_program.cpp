// The smallest program that shows the camera: the first camera into the platform's Video
// Renderer through the capture graph builder, run until its window is closed. The start-up
// benchmark times it to its first frame on the screen beside OrvantaCam.exe.
#include <windows.h>
#include <dshow.h>

#include "media/com_ptr.h"
#include "media/device_enumeration.h"
#include "media/dshow_uuids.h"
#include "media/object_creation.h"

namespace {

// The platform's Video Renderer, the filter OrvantaCam's preview ends in.
const CLSID kVideoRenderer = {0x70e102b0, 0x5556, 0x11ce, {0x97, 0xc0, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr DWORD kLongestRunMs = 120000;

int Show() {
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> moniker;
    ComPtr<IBaseFilter> camera, renderer;
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    if (EnumerateCategory(CLSID_VideoInputDeviceCategory, monikers) != S_OK ||
        NextMoniker(monikers.Get(), moniker) != S_OK || FAILED(BindToFilter(moniker.Get(), camera)) ||
        FAILED(CreateObject(CLSID_FilterGraph, graph)) || FAILED(CreateObject(CLSID_CaptureGraphBuilder2, builder)) ||
        FAILED(CreateObject(kVideoRenderer, renderer)))
        return 2;
    builder->SetFiltergraph(graph.Get());
    graph->AddFilter(camera.Get(), L"Camera");
    graph->AddFilter(renderer.Get(), L"Video Renderer");
    if (FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, renderer.Get())))
        return 3;
    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ComPtr<IMediaEventEx> events = graph.As<IMediaEventEx>();
    HANDLE eventHandle = nullptr;
    if (!control || !events || FAILED(events->GetEventHandle(reinterpret_cast<OAEVENT*>(&eventHandle)))) return 4;
    if (FAILED(control->Run())) {
        control->Stop();
        return 5;
    }
    // Closing the renderer's window ends the program.
    const DWORD start = GetTickCount();
    bool done = false;
    while (!done && GetTickCount() - start < kLongestRunMs) {
        MsgWaitForMultipleObjects(1, &eventHandle, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) done = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_USERABORT || code == EC_ERRORABORT || code == EC_WINDOW_DESTROYED) done = true;
        }
    }
    control->Stop();
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = Show();
    CoUninitialize();
    return result;
}
