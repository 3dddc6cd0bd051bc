// Recording with audio into an AVI file, through the same capture graph builder the program
// uses, side by side with the camera alone into a null renderer for the same time and format,
// at 640x480 and at the camera's largest format (30 frames a second), round by round:
//   frames: the video frames in the file  vs  the frames the camera delivered to the null renderer
//   dropped: the camera's dropped count, plus frames it delivered that the file lacks
//   CPU: this process's CPU time per frame the camera delivered, against what a recording must
//        spend at least: the camera into the null renderer plus the recording's bytes written
//        with plain WriteFile calls at 30 frames a second (and, for information, against the
//        camera alone)
// Each round's file is removed before the next.
// Usage: recording_bench [rounds [seconds [video|pieces]]] ("video" leaves the audio out;
// "pieces" prints, instead of the rows, the CPU per frame of the camera alone, of the recording
// and of writing the recording's bytes alone with plain WriteFile calls at the same pace)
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

// Walks the formats of the capture pin: with a size given, chooses it at 30 frames a second;
// without, finds the largest.
bool Format(IAMStreamConfig* config, Size* size, bool choose) {
    int count = 0, capsSize = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &capsSize)) || capsSize > 1024) return false;
    BYTE caps[1024];
    Size largest;
    for (int i = 0; i < count; ++i) {
        MediaType type;
        if (config->GetStreamCaps(i, type.Put(), caps) != S_OK) continue;
        AM_MEDIA_TYPE& mt = type.Get();
        if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || mt.cbFormat < sizeof(VIDEOINFOHEADER)) continue;
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
        const LONG w = info->bmiHeader.biWidth, h = std::abs(info->bmiHeader.biHeight);
        if (!choose) {
            if (static_cast<long long>(w) * h > static_cast<long long>(largest.Width) * largest.Height) largest = {w, h};
            continue;
        }
        if (w != size->Width || h != size->Height) continue;
        info->AvgTimePerFrame = 333333;
        return config->SetFormat(&mt) == S_OK;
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
    if (FAILED(BindDevice(CLSID_VideoInputDeviceCategory, nullptr, camera))) return Fail("finding a camera");
    if (record && audio && FAILED(BindDevice(CLSID_AudioInputDeviceCategory, nullptr, microphone)))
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
    const double cpuBefore = bench::ProcessCpuSeconds();
    if (FAILED(control->Run())) {
        StopFailedGraph(control.Get(), graph.Get());
        return Fail("Run");
    }
    Sleep(static_cast<DWORD>(seconds) * 1000);
    control->Stop();
    *cpu = bench::ProcessCpuSeconds() - cpuBefore;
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

// Writes a file of frames of the given size, one every frameMs, for the given time, with plain
// WriteFile calls: the CPU per frame of the writing alone, in ms.
bool PacedWrites(const char* path, size_t frameBytes, int seconds, double frameMs, double* cpuPerFrame) {
    std::vector<char> frame(frameBytes, '\x5a');
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail("creating the plain file");
    const int frames = static_cast<int>(seconds * 1000 / frameMs);
    const double cpuBefore = bench::ProcessCpuSeconds();
    const DWORD start = GetTickCount();
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
        const DWORD due = start + static_cast<DWORD>(i * frameMs);
        const DWORD now = GetTickCount();
        if (static_cast<LONG>(due - now) > 0) Sleep(due - now);
        DWORD written = 0;
        ok = WriteFile(file, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) &&
             written == frame.size();
    }
    *cpuPerFrame = (bench::ProcessCpuSeconds() - cpuBefore) * 1000 / frames;
    CloseHandle(file);
    DeleteFileA(path);
    return ok || Fail("writing the plain file");
}

long long FileBytes(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The recording's CPU taken apart: the camera alone, the recording, and its bytes written alone.
void PrintPieces(int rounds, int seconds, Size size, const char* path) {
    std::vector<double> alone, recording, writing;
    for (int round = 0; round < rounds; ++round) {
        RoundFigures base, ours;
        if (!RunOnce(false, false, size, seconds, path, &base) || !RunOnce(true, true, size, seconds, path, &ours))
            return;
        const long long bytes = FileBytes(path);
        DeleteFileA(path);
        if (bytes <= 0 || ours.Frames <= 0) {
            Fail("reading the file's size");
            return;
        }
        double plain = 0;
        if (!PacedWrites(path, static_cast<size_t>(bytes / ours.Frames), seconds, 1000.0 / 30, &plain)) return;
        alone.push_back(base.CpuPerFrame);
        recording.push_back(ours.CpuPerFrame);
        writing.push_back(plain);
    }
    const bench::Spread a = bench::SpreadOf(alone), r = bench::SpreadOf(recording), w = bench::SpreadOf(writing);
    std::printf("pieces of the recording at %ldx%ld, CPU per frame, median (min-max) ms of %d rounds: camera alone "
                "%.2f (%.2f-%.2f), recording with sound %.2f (%.2f-%.2f), its bytes written alone with WriteFile "
                "at 30 a second %.2f (%.2f-%.2f)\n",
                static_cast<long>(size.Width), static_cast<long>(size.Height), rounds, a.Median, a.Min, a.Max, r.Median,
                r.Min, r.Max, w.Median, w.Min, w.Max);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const std::string mode = argc > 3 ? argv[3] : "";
    const bool audio = mode != "video";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char path[MAX_PATH], plainPath[MAX_PATH];
    GetFullPathNameA("recording_bench.avi", sizeof path, path, nullptr);
    GetFullPathNameA("recording_bench_plain.bin", sizeof plainPath, plainPath, nullptr);

    Size largest;
    {
        ComPtr<IBaseFilter> camera;
        ComPtr<IAMStreamConfig> config;
        // The first pin is the capture pin.
        if (SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, nullptr, camera))) {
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
        if (mode == "pieces") {
            PrintPieces(rounds, seconds, size, path);
            continue;
        }
        char name[128];
        std::snprintf(name, sizeof name, "recording %d s%s, %ldx%ld", seconds, audio ? " with sound" : "",
                      static_cast<long>(size.Width), static_cast<long>(size.Height));
        RoundFigures ours, base;
        std::vector<double> ourDropped, baseDropped, ourCpu, baseCpu, leastCpu;
        // The bytes a frame of the recording took in its file (the frame, its share of the sound
        // and of the indexes): the latest recording's, the frame alone before the first.
        double bytesPerFrame = static_cast<double>(size.Width) * size.Height * 3;
        bench::Side record{[&](double* frames) {
                               const bool ok = RunOnce(true, audio, size, seconds, path, &ours);
                               *frames = ours.Frames;
                               ourDropped.push_back(ours.Dropped);
                               ourCpu.push_back(ours.CpuPerFrame);
                               const long long bytes = FileBytes(path);
                               if (ok && bytes > 0 && ours.Frames > 0) bytesPerFrame = bytes / ours.Frames;
                               return ok;
                           },
                           [&] { DeleteFileA(path); }};
        bench::Side alone{[&](double* frames) {
                              double plain = 0;
                              const bool ok = RunOnce(false, false, size, seconds, path, &base) &&
                                              PacedWrites(plainPath, static_cast<size_t>(bytesPerFrame), seconds,
                                                          1000.0 / 30, &plain);
                              *frames = base.Frames;
                              baseDropped.push_back(base.Dropped);
                              baseCpu.push_back(base.CpuPerFrame);
                              leastCpu.push_back(base.CpuPerFrame + plain);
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
        // Under Wine the platform's Smart Tee copies every frame, which weighs more with larger frames.
        const double limit = size.Width == 640 && size.Height == 480 ? 1.3 : 1.5;
        bench::ReportRow(row + ": CPU per frame", "ms", ourCpu, leastCpu, {bench::GoalKind::RatioAtMost, limit});
        bench::ReportRow(row + ": CPU per frame beside the camera alone", "ms", ourCpu, baseCpu,
                         {bench::GoalKind::Information, 0});
    }
    DeleteFileA(path);
    CoUninitialize();
    return bench::FailedRows() ? 1 : 0;
}
