// The live picture of a Motion-JPEG webcam at 1280x720 and 30 frames a second: this process's
// CPU per second of the camera through our frame converter into the platform's video renderer
// (the graph OrvantaCam's preview builds, through the same builder call), against the camera
// alone into a null renderer in the same format for the same time.
// Usage: mjpg_preview_bench [rounds [seconds]] (defaults: 9 rounds of 30 s). It sets up a
// simulated MJPG camera for its run and leaves the default devices behind.
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <cstdlib>

#include "app/graph/capture_builder.h"
#include "app/graph/graph_steps.h"
#include "bench/side_by_side.h"
#include "media/device_enumeration.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "tests/support/simcam_devices.h"

namespace {

constexpr LONG kWidth = 1280, kHeight = 720;

bool Fail(const char* what) {
    std::fprintf(stderr, "mjpg preview bench: %s failed\n", what);
    return false;
}

// MJPG at 1280x720, 30 frames a second.
bool ChooseFormat(IAMStreamConfig* config) {
    int count = 0, capsSize = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &capsSize)) || capsSize > 1024) return false;
    BYTE caps[1024];
    for (int i = 0; i < count; ++i) {
        MediaType type;
        if (config->GetStreamCaps(i, type.Put(), caps) != S_OK) continue;
        AM_MEDIA_TYPE& mt = type.Get();
        if (!IsEqualGUID(mt.subtype, MEDIASUBTYPE_MJPG) || !IsEqualGUID(mt.formattype, FORMAT_VideoInfo) ||
            mt.cbFormat < sizeof(VIDEOINFOHEADER))
            continue;
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
        if (info->bmiHeader.biWidth != kWidth || std::abs(info->bmiHeader.biHeight) != kHeight) continue;
        info->AvgTimePerFrame = 333333;
        return config->SetFormat(&mt) == S_OK;
    }
    return false;
}

// One round of either side: CPU seconds per second of running, the camera's frames counted.
bool RunGraph(bool preview, int seconds, double* cpuPerSecond) {
    ComPtr<IBaseFilter> camera, sink;
    if (FAILED(BindDevice(CLSID_VideoInputDeviceCategory, nullptr, camera))) return Fail("finding the camera");
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CreateObject(CLSID_FilterGraph, graph))) return Fail("creating the graph");
    Mpeg2CaptureBuilder builder;
    if (builder.SetFiltergraph(graph.Get()) != S_OK) return Fail("SetFiltergraph");
    graph->AddFilter(camera.Get(), L"Camera");
    ComPtr<IAMStreamConfig> config;
    if (builder.FindOnVideoPin(PIN_CATEGORY_CAPTURE, camera.Get(), config) != S_OK || !ChooseFormat(config.Get()))
        return Fail("choosing MJPG 1280x720");
    if (preview) {
        if (!PreviewRendered(builder.RenderVideoConverting(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera.Get(),
                                                           nullptr, nullptr)))
            return Fail("rendering the preview");
    } else {
        if (FAILED(CreateObject(CLSID_NullRenderer, sink))) return Fail("creating the null renderer");
        graph->AddFilter(sink.Get(), L"Null Renderer");
        if (builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, sink.Get()) != S_OK)
            return Fail("rendering into the null renderer");
    }
    ComPtr<IAMDroppedFrames> counts;
    builder.FindOnVideoPin(PIN_CATEGORY_CAPTURE, camera.Get(), counts);
    long before = 0, after = 0;
    if (counts) counts->GetNumNotDropped(&before);
    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    const double cpuBefore = bench::ProcessCpuSeconds();
    if (!control || FAILED(control->Run())) {
        StopFailedGraph(control.Get(), graph.Get());
        return Fail("Run");
    }
    // The video window lives on this thread: its messages are served while the time runs.
    const DWORD start = GetTickCount(), total = static_cast<DWORD>(seconds) * 1000;
    for (DWORD elapsed = 0; elapsed < total; elapsed = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, total - elapsed, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    control->Stop();
    *cpuPerSecond = (bench::ProcessCpuSeconds() - cpuBefore) * 1000 / seconds;
    if (counts) counts->GetNumNotDropped(&after);
    return after > before || Fail("delivering frames");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv, 9);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    if (!UseSimulatedDevices({SimCamera("Orvanta NB PC Camera", simcam::kFormatMjpg)})) {
        std::printf("| MJPG preview 1280x720, CPU per second | setting up the camera failed | | | | |\n");
        return 1;
    }
    bench::Side ours{[&](double* figure) { return RunGraph(true, seconds, figure); }, [] {}};
    bench::Side baseline{[&](double* figure) { return RunGraph(false, seconds, figure); }, [] {}};
    const std::string name = "MJPG preview " + std::to_string(seconds) + " s, 1280x720: CPU per second";
    bench::MeasureRow(name, "ms", rounds, ours, baseline, bench::Goal{bench::GoalKind::Information, 0});
    UseDefaultSimulatedDevices();
    CoUninitialize();
    return bench::FailedRows() ? 1 : 0;
}
