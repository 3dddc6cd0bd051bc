// Recording with audio into an AVI file, through the same capture graph builder the program
// uses, side by side with the camera alone into a null renderer for the same time and format,
// at 640x480 and at the camera's largest format (30 frames a second), round by round:
//   frames: the video frames in the file  vs  the frames the camera delivered to the null renderer
//   dropped: the camera's dropped count, plus frames it delivered that the file lacks
//   CPU: this process's CPU time per frame the camera delivered, in each graph
// Each round's file is removed before the next.
// Usage: recording_bench [rounds [seconds [video]]] ("video" leaves the audio out)
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "bench/side_by_side.h"
#include "media/device_enumeration.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/object_creation.h"

namespace {

struct Size {
    LONG Width = 0, Height = 0;
};

struct RoundFigures {
    double Frames = 0;    // in the file, or delivered to the null renderer
    double Dropped = 0;
    double CpuPerFrame = 0;  // ms
};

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

// Walks the formats of the capture pin: with a size given, chooses it at 30 frames a second;
// without, finds the largest.
bool Format(IAMStreamConfig* config, Size* size, bool choose) {
    int count = 0, capsSize = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &capsSize)) || capsSize > 1024) return false;
    BYTE caps[1024];
    Size largest;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* raw = nullptr;
        if (config->GetStreamCaps(i, &raw, caps) != S_OK) continue;
        MediaTypePtr type(raw);
        if (!IsEqualGUID(type->formattype, FORMAT_VideoInfo) || type->cbFormat < sizeof(VIDEOINFOHEADER)) continue;
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        const LONG w = info->bmiHeader.biWidth, h = std::abs(info->bmiHeader.biHeight);
        if (!choose) {
            if (static_cast<long long>(w) * h > static_cast<long long>(largest.Width) * largest.Height) largest = {w, h};
            continue;
        }
        if (w != size->Width || h != size->Height) continue;
        info->AvgTimePerFrame = 333333;
        return config->SetFormat(type.Get()) == S_OK;
    }
    if (!choose) *size = largest;
    return !choose && largest.Width > 0;
}

// Counts the video chunks ("..db", "..dc") of an AVI file, through every RIFF and LIST.
long long CountVideoChunks(HANDLE file, long long from, long long to) {
    long long count = 0;
    while (from + 8 <= to) {
        LARGE_INTEGER at;
        at.QuadPart = from;
        char head[12];
        DWORD read = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, head, 12, &read, nullptr) || read < 8)
            break;
        const unsigned long size = static_cast<unsigned char>(head[4]) | static_cast<unsigned char>(head[5]) << 8 |
                                   static_cast<unsigned char>(head[6]) << 16 |
                                   static_cast<unsigned long>(static_cast<unsigned char>(head[7])) << 24;
        const long long end = from + 8 + size + (size & 1);
        if ((std::string(head, 4) == "RIFF" || std::string(head, 4) == "LIST") && read == 12) {
            count += CountVideoChunks(file, from + 12, end < to ? end : to);
        } else if (head[2] == 'd' && (head[3] == 'b' || head[3] == 'c') && head[0] >= '0' && head[0] <= '9') {
            ++count;
        }
        from = end;
    }
    return count;
}

long long VideoFramesInFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    const long long frames = CountVideoChunks(file, 0, size.QuadPart);
    CloseHandle(file);
    return frames;
}

bool Fail(const char* what) {
    std::fprintf(stderr, "recording bench: %s failed\n", what);
    return false;
}

// Runs either graph for the given time: camera and microphone into the AVI file through the
// capture graph builder, or the camera alone into a null renderer. Everything it built is
// gone when it returns, so the file is complete.
bool RunGraph(bool record, bool audio, Size size, int seconds, const char* path, long* delivered, long* dropped,
              double* cpu) {
    ComPtr<IBaseFilter> camera, microphone, sink;
    if (!FirstDevice(CLSID_VideoInputDeviceCategory, camera)) return Fail("finding a camera");
    if (record && audio && !FirstDevice(CLSID_AudioInputDeviceCategory, microphone))
        return Fail("finding a microphone");
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CreateObject(CLSID_FilterGraph, graph))) return Fail("creating the graph");
    Mpeg2CaptureBuilder builder;
    if (builder.SetFiltergraph(graph.Get()) != S_OK) return Fail("SetFiltergraph");
    graph->AddFilter(camera.Get(), L"Camera");
    if (microphone) graph->AddFilter(microphone.Get(), L"Microphone");
    ComPtr<IAMStreamConfig> config;
    if (builder.FindOnVideoPin(PIN_CATEGORY_CAPTURE, camera.Get(), config) != S_OK ||
        !Format(config.Get(), &size, true))
        return Fail("choosing the format");
    ComPtr<IFileSinkFilter> fileSink;
    if (record) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
        if (builder.SetOutputFileName(&MEDIASUBTYPE_Avi, wide, sink.Put(), fileSink.Put()) != S_OK)
            return Fail("SetOutputFileName");
    } else {
        if (FAILED(CreateObject(CLSID_NullRenderer, sink))) return Fail("creating the null renderer");
        graph->AddFilter(sink.Get(), L"Null Renderer");
    }
    if (builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, sink.Get()) != S_OK)
        return Fail("rendering the video");
    if (microphone &&
        builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr, sink.Get()) != S_OK)
        return Fail("rendering the audio");
    ComPtr<IAMDroppedFrames> counts;
    builder.FindOnVideoPin(PIN_CATEGORY_CAPTURE, camera.Get(), counts);
    if (!counts) return Fail("finding the frame counts");
    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    long deliveredBefore = 0, droppedBefore = 0;
    counts->GetNumNotDropped(&deliveredBefore);
    counts->GetNumDropped(&droppedBefore);
    const double cpuBefore = ProcessCpuSeconds();
    if (FAILED(control->Run())) {
        control->Stop();
        StopAllFilters(graph.Get());
        return Fail("Run");
    }
    Sleep(static_cast<DWORD>(seconds) * 1000);
    control->Stop();
    *cpu = ProcessCpuSeconds() - cpuBefore;
    counts->GetNumNotDropped(delivered);
    counts->GetNumDropped(dropped);
    *delivered -= deliveredBefore;
    *dropped -= droppedBefore;
    return true;
}

bool RunOnce(bool record, bool audio, Size size, int seconds, const char* path, RoundFigures* out) {
    long delivered = 0, dropped = 0;
    double cpu = 0;
    if (!RunGraph(record, audio, size, seconds, path, &delivered, &dropped, &cpu)) return false;
    out->Frames = delivered;
    out->Dropped = dropped;
    if (record) {
        const long long inFile = VideoFramesInFile(path);
        if (inFile < 0) return Fail("reading the file");
        out->Frames = static_cast<double>(inFile);
        if (delivered > inFile) out->Dropped += static_cast<double>(delivered - inFile);
    }
    out->CpuPerFrame = delivered > 0 ? cpu * 1000 / delivered : 0;
    return delivered > 0 || Fail("delivering frames");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const bool audio = !(argc > 3 && std::string(argv[3]) == "video");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char path[MAX_PATH];
    GetFullPathNameA("recording_bench.avi", sizeof path, path, nullptr);

    Size largest;
    {
        ComPtr<IBaseFilter> camera;
        ComPtr<IAMStreamConfig> config;
        // The first pin is the capture pin.
        if (FirstDevice(CLSID_VideoInputDeviceCategory, camera)) {
            ComPtr<IEnumPins> pins;
            ComPtr<IPin> pin;
            if (SUCCEEDED(camera->EnumPins(pins.Put())) && pins->Next(1, pin.Put(), nullptr) == S_OK)
                config = pin.As<IAMStreamConfig>();
        }
        if (!config || !Format(config.Get(), &largest, false)) {
            std::printf("| recording | ERROR: no camera format found | | | | |\n");
            return 1;
        }
    }
    for (Size size : {Size{640, 480}, largest}) {
        char name[128];
        std::snprintf(name, sizeof name, "recording %d s%s, %ldx%ld", seconds, audio ? " with sound" : "",
                      static_cast<long>(size.Width), static_cast<long>(size.Height));
        RoundFigures ours, base;
        std::vector<double> ourDropped, baseDropped, ourCpu, baseCpu;
        bench::Side record{[&](double* frames) {
                               const bool ok = RunOnce(true, audio, size, seconds, path, &ours);
                               *frames = ours.Frames;
                               ourDropped.push_back(ours.Dropped);
                               ourCpu.push_back(ours.CpuPerFrame);
                               return ok;
                           },
                           [&] { DeleteFileA(path); }};
        bench::Side alone{[&](double* frames) {
                              const bool ok = RunOnce(false, false, size, seconds, path, &base);
                              *frames = base.Frames;
                              baseDropped.push_back(base.Dropped);
                              baseCpu.push_back(base.CpuPerFrame);
                              return ok;
                          },
                          nullptr};
        std::vector<double> ourFrames, baseFrames;
        if (!bench::MeasureRounds(name, rounds, record, alone, &ourFrames, &baseFrames)) continue;
        const std::string row = name;
        bench::ReportRow(row + ": frames in the file", "frames", ourFrames, baseFrames,
                         {bench::GoalKind::RatioAtLeast, 0.99});
        bench::ReportRow(row + ": frames dropped", "frames", ourDropped, baseDropped,
                         {bench::GoalKind::OursAtMost, 0});
        bench::ReportRow(row + ": CPU per frame", "ms", ourCpu, baseCpu, {bench::GoalKind::RatioAtMost, 1.3});
    }
    DeleteFileA(path);
    CoUninitialize();
    return bench::FailedRows() ? 1 : 0;
}
