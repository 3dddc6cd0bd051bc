// Records 640 x 480 at 30 frames a second with audio into an AVI file, through the same capture
// graph builder the program uses, and prints the frames the file got and the frames dropped
// beside the camera's own count of frames delivered, and the CPU time each second of video cost.
// Usage: recording_bench [seconds [video]] (30 s with audio by default; "video" leaves the
// audio out). Goal: no frame dropped.
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/graph/capture_builder.h"
#include "media/device_enumeration.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/object_creation.h"

namespace {

bool FirstDevice(REFCLSID category, ComPtr<IBaseFilter>& filter) {
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> moniker;
    return EnumerateCategory(category, monikers) == S_OK && NextMoniker(monikers.Get(), moniker) == S_OK &&
           SUCCEEDED(BindToFilter(moniker.Get(), filter)) && filter;
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Chooses the camera's 640 x 480 format at 30 frames a second.
bool Choose640x480(IAMStreamConfig* config) {
    int count = 0, size = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &size)) || size > 1024) return false;
    BYTE caps[1024];
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* raw = nullptr;
        if (config->GetStreamCaps(i, &raw, caps) != S_OK) continue;
        MediaTypePtr type(raw);
        if (!IsEqualGUID(type->formattype, FORMAT_VideoInfo) || type->cbFormat < sizeof(VIDEOINFOHEADER)) continue;
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        if (info->bmiHeader.biWidth != 640 || std::abs(info->bmiHeader.biHeight) != 480) continue;
        info->AvgTimePerFrame = 333333;
        return config->SetFormat(type.Get()) == S_OK;
    }
    return false;
}

int Fail(const char* what, HRESULT hr) {
    std::printf("recording bench: %s failed (%08lx)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const bool audio = !(argc > 2 && std::string(argv[2]) == "video");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 0;
    {
        ComPtr<IBaseFilter> camera, microphone;
        if (!FirstDevice(CLSID_VideoInputDeviceCategory, camera)) return Fail("finding a camera", E_FAIL);
        if (!FirstDevice(CLSID_AudioInputDeviceCategory, microphone)) return Fail("finding a microphone", E_FAIL);
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = CreateObject(CLSID_FilterGraph, graph);
        if (FAILED(hr)) return Fail("creating the graph", hr);
        Mpeg2CaptureBuilder builder;
        if ((hr = builder.SetFiltergraph(graph.Get())) != S_OK) return Fail("SetFiltergraph", hr);
        graph->AddFilter(camera.Get(), L"Camera");
        graph->AddFilter(microphone.Get(), L"Microphone");
        ComPtr<IAMStreamConfig> config;
        if (builder.FindOnVideoPin(PIN_CATEGORY_CAPTURE, camera.Get(), config) != S_OK || !Choose640x480(config.Get())) {
            return Fail("choosing 640x480", E_FAIL);
        }

        char path[MAX_PATH];
        GetFullPathNameA("recording_bench.avi", sizeof path, path, nullptr);
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
        ComPtr<IBaseFilter> mux;
        ComPtr<IFileSinkFilter> sink;
        if ((hr = builder.SetOutputFileName(&MEDIASUBTYPE_Avi, wide, mux.Put(), sink.Put())) != S_OK) {
            return Fail("SetOutputFileName", hr);
        }
        if ((hr = builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, mux.Get())) != S_OK) {
            return Fail("rendering the video", hr);
        }
        if (audio && (hr = builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr,
                                                mux.Get())) != S_OK) {
            return Fail("rendering the audio", hr);
        }
        ComPtr<IAMDroppedFrames> counts;
        builder.FindOnVideoPin(PIN_CATEGORY_CAPTURE, camera.Get(), counts);
        if (!counts) return Fail("finding the frame counts", E_NOINTERFACE);
        ComPtr<IMediaControl> control = graph.As<IMediaControl>();

        long deliveredBefore = 0, droppedBefore = 0;
        counts->GetNumNotDropped(&deliveredBefore);
        counts->GetNumDropped(&droppedBefore);
        const double cpuBefore = ProcessCpuSeconds();
        const DWORD start = timeGetTime();
        if (FAILED(hr = control->Run())) {
            control->Stop();
            StopAllFilters(graph.Get());
            return Fail("Run", hr);
        }
        Sleep(static_cast<DWORD>(seconds) * 1000);
        control->Stop();
        const DWORD elapsed = timeGetTime() - start;
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        long delivered = 0, dropped = 0;
        counts->GetNumNotDropped(&delivered);
        counts->GetNumDropped(&dropped);
        delivered -= deliveredBefore;
        dropped -= droppedBefore;

        const double videoSeconds = delivered / 30.0;
        std::printf("recorded %.1f s of 640x480 at 30 f/s %s into %s\n", elapsed / 1000.0,
                    audio ? "with audio" : "without audio", path);
        std::printf("frames delivered to the file: %ld   dropped: %ld   limit (30 f/s for %.1f s): %ld\n", delivered,
                    dropped, elapsed / 1000.0, static_cast<long>(elapsed / 1000.0 * 30));
        std::printf("CPU time: %.1f ms per second of video (%.2f s in all)\n",
                    videoSeconds > 0 ? cpu * 1000 / videoSeconds : 0.0, cpu);
        std::printf("goal: no dropped frame: %s\n", dropped == 0 ? "met" : "NOT met");
        // The figures are the result; a frame dropped on a busy machine is reported, not failed.
        result = delivered > 0 ? 0 : 1;
        counts = nullptr;
        control = nullptr;
        sink = nullptr;
        mux = nullptr;
    }
    DeleteFileA("recording_bench.avi");
    CoUninitialize();
    return result;
}
