// Real recordings from the simulated camera and microphone through the application's capture
// graph builder, into AVI files in the artifacts folder with a manifest, for
// tests/checks/check-recording-files.sh to read back with ffprobe and ffmpeg afterwards. The checks
// here look at what the program itself can see: the builder's choices and the files' framing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "media/device_enumeration.h"
#include "media/standins/file_writer.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/object_creation.h"
#include "media/pins.h"
#include "tests/media/temp_files.h"
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/simcam_devices.h"
#include "tests/support/test_paths.h"

namespace {

constexpr DWORDLONG kSpaceSetAside = 150ull << 20;

// Pumps the thread's messages (the graph may talk to this apartment) for the time given.
void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < ms; elapsed = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

ComPtr<IBaseFilter> FirstDevice(REFCLSID category) {
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> moniker;
    ComPtr<IBaseFilter> filter;
    if (EnumerateCategory(category, monikers) == S_OK && NextMoniker(monikers.Get(), moniker) == S_OK)
        BindToFilter(moniker.Get(), filter);
    return filter;
}

// The simulated microphone, by its name (the platform may list sound inputs of its own).
ComPtr<IBaseFilter> SimulatedMicrophone() {
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> moniker;
    ComPtr<IBaseFilter> filter;
    if (EnumerateCategory(CLSID_AudioInputDeviceCategory, monikers) != S_OK) return filter;
    while (!filter && NextMoniker(monikers.Get(), moniker) == S_OK) {
        wchar_t name[128] = {};
        ReadFriendlyName(moniker.Get(), name, 128);
        if (lstrcmpW(name, simcam::kDefaultMicrophoneName) == 0) BindToFilter(moniker.Get(), filter);
    }
    return filter;
}

std::wstring Widen(const std::string& s) {
    std::wstring w;
    for (char c : s) w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return w;
}

// What one recording did, for the manifest.
struct Take {
    std::string Name;
    DWORD RunMs = 0;
    long Delivered = -1;
    long Dropped = -1;
    WAVEFORMATEX Sound{};  // the microphone's format; none when the take has no sound
};

// The RIFF framing of an AVI file: "RIFF" size "AVI ", then any "RIFF" size "AVIX" parts, the
// sizes covering the rest of the file. The platform's multiplexer writes in whole buffers of
// 64 KB; its last one may reach past the end of its RIFF form.
constexpr long long kTrailingBytes = 65536 + 16;
::testing::AssertionResult IsWholeAviFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::testing::AssertionFailure() << "cannot open";
    const long long size = FileSize(path);
    long long at = 0;
    for (int part = 0; at < size; ++part) {
        unsigned char head[12] = {};
        DWORD n = 0;
        LARGE_INTEGER to;
        to.QuadPart = at;
        SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
        ReadFile(file, head, sizeof head, &n, nullptr);
        if (n != sizeof head || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, part ? "AVIX" : "AVI ", 4) != 0) {
            CloseHandle(file);
            if (part && size - at <= kTrailingBytes) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "no RIFF AVI header at " << at << " (" << n << " bytes read)";
        }
        const unsigned long riff = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<unsigned long>(head[7]) << 24);
        at += static_cast<long long>(riff) + 8 + (riff & 1);
    }
    CloseHandle(file);
    if (at > size) return ::testing::AssertionFailure() << "the RIFF parts end at " << at << " but the file has " << size << " bytes";
    return ::testing::AssertionSuccess();
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        com_ = true;
        ASSERT_TRUE(UseDefaultSimulatedDevices());
        camera_ = FirstDevice(CLSID_VideoInputDeviceCategory);
        ASSERT_TRUE(camera_);
        microphone_ = SimulatedMicrophone();
        ASSERT_TRUE(microphone_);
        builder_.reset(new Mpeg2CaptureBuilder);
        ASSERT_TRUE(builder_->InnerBuilder);
        ASSERT_EQ(CreateObject(CLSID_FilterGraph, graph_), S_OK);
        ASSERT_EQ(builder_->SetFiltergraph(graph_.Get()), S_OK);
        ASSERT_EQ(graph_->AddFilter(camera_.Get(), L"Video Capture"), S_OK);
        ASSERT_EQ(graph_->AddFilter(microphone_.Get(), L"Audio Capture"), S_OK);
    }
    void TearDown() override {
        if (graph_) {
            if (auto control = graph_.As<IMediaControl>()) control->Stop();
            StopAllFilters(graph_.Get());
        }
        mux_.Reset();
        sink_.Reset();
        builder_.reset();
        camera_.Reset();
        microphone_.Reset();
        graph_.Reset();
        if (com_) CoUninitialize();
    }

    // The multiplexer and writer for the file, with the camera's video and, where asked, the
    // microphone's sound rendered into the multiplexer, set up as the program does (master
    // stream: -1 none, 1 the sound).
    void BuildCaptureGraph(const std::wstring& path, bool sound = false, LONG master = -1) {
        mux_.Reset();
        sink_.Reset();
        ASSERT_EQ(builder_->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), mux_.Put(), sink_.Put()), S_OK);
        ASSERT_TRUE(mux_ && sink_);
        ComPtr<IConfigAviMux> config;
        if (sound && SUCCEEDED(mux_.As(config))) {
            EXPECT_EQ(config->SetOutputCompatibilityIndex(TRUE), S_OK);
            EXPECT_EQ(config->SetMasterStream(master), S_OK);
        }
        ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera_.Get(), nullptr, mux_.Get()),
                  S_OK);
        if (sound) {
            ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone_.Get(), nullptr,
                                             mux_.Get()),
                      S_OK);
        }
    }

    // The format the microphone delivers into the file.
    void SoundFormat(WAVEFORMATEX* out) {
        ComPtr<IPin> pin;
        ASSERT_EQ(FindPin(microphone_.Get(), PinQuery{PINDIR_OUTPUT}, 0, pin), S_OK);
        AM_MEDIA_TYPE mt{};
        ASSERT_EQ(pin->ConnectionMediaType(&mt), S_OK);
        ASSERT_TRUE(mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX));
        memcpy(out, mt.pbFormat, sizeof *out);
        FreeMediaType(mt);
    }

    // Runs the graph for the time given, stops it and reads the camera's counts.
    void RunFor(DWORD ms, Take& take) {
        ComPtr<IMediaControl> control;
        ASSERT_EQ(graph_.As(control), S_OK);
        ComPtr<IAMDroppedFrames> counts;
        ASSERT_EQ(builder_->FindOnVideoPin(PIN_CATEGORY_CAPTURE, camera_.Get(), counts), S_OK);
        long before = 0, droppedBefore = 0;
        ASSERT_EQ(counts->GetNumNotDropped(&before), S_OK);
        ASSERT_EQ(counts->GetNumDropped(&droppedBefore), S_OK);
        const DWORD start = GetTickCount();
        const HRESULT hr = control->Run();
        ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        PumpFor(ms);
        ASSERT_TRUE(SUCCEEDED(control->Stop()));
        take.RunMs = GetTickCount() - start;
        long delivered = 0;
        ASSERT_EQ(counts->GetNumNotDropped(&delivered), S_OK);
        ASSERT_EQ(counts->GetNumDropped(&take.Dropped), S_OK);
        take.Delivered = delivered - before;
        take.Dropped -= droppedBefore;
    }

    // Takes the multiplexer and writer out of the graph again, as the program does between
    // recordings; the writer lets go of its file. The camera and the microphone stay.
    void RemoveOutput() {
        mux_.Reset();
        sink_.Reset();
        ASSERT_EQ(RemoveDownstreamFilters(graph_.Get(), camera_.Get()), S_OK);
        ASSERT_EQ(RemoveDownstreamFilters(graph_.Get(), microphone_.Get()), S_OK);
        std::vector<ComPtr<IBaseFilter>> filters;
        ASSERT_EQ(ListFilters(graph_.Get(), filters), S_OK);
        EXPECT_EQ(filters.size(), 2u);
    }

    bool com_ = false;
    std::unique_ptr<Mpeg2CaptureBuilder> builder_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IBaseFilter> camera_, microphone_, mux_;
    ComPtr<IFileSinkFilter> sink_;
};

// A fresh folder for this run's recordings, so the check never reads an old file.
std::string FreshRecordingFolder() {
    const std::string folder = ArtifactPath("media_recordings");
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const char* name : {"first.avi", "second.avi", "manifest.txt"}) DeleteFileA((folder + "\\" + name).c_str());
    return folder;
}

TEST_F(Recording, RecordsVideoAndSoundIntoTwoFilesOneAfterTheOtherThroughTheApplicationBuilder) {
    Watchdog dog("two recordings", 100000);
    const std::string folder = FreshRecordingFolder();
    const std::wstring first = Widen(folder + "\\first.avi");
    const std::wstring second = Widen(folder + "\\second.avi");

    // Where the platform's builder has no file output, ours stands in.
    ComPtr<ICaptureGraphBuilder2> platform;
    ASSERT_EQ(CreateObject(CLSID_CaptureGraphBuilder2, platform), S_OK);
    ComPtr<IBaseFilter> platformMux;
    ComPtr<IFileSinkFilter> platformSink;
    const bool standIn = platform->SetOutputFileName(&MEDIASUBTYPE_Avi, first.c_str(), platformMux.Put(),
                                                     platformSink.Put()) == E_NOTIMPL;
    platform.Reset();

    std::vector<Take> takes;
    ASSERT_NO_FATAL_FAILURE(BuildCaptureGraph(first, true, -1));
    const ComPtr<IBaseFilter> firstMux = mux_;
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(sink_.As(writer), S_OK);
    CLSID writerClass = GUID_NULL;
    writer->GetClassID(&writerClass);
    writer.Reset();
    EXPECT_TRUE(!standIn || IsEqualCLSID(writerClass, CLSID_OrvantaFileWriter));
    Take take{"first.avi"};
    ASSERT_NO_FATAL_FAILURE(SoundFormat(&take.Sound));
    ASSERT_NO_FATAL_FAILURE(RunFor(4500, take));
    takes.push_back(take);
    ASSERT_NO_FATAL_FAILURE(RemoveOutput());
    EXPECT_TRUE(IsWholeAviFile(first));
    const long long firstSize = FileSize(first);

    // The second into space set aside beforehand, with a new multiplexer; the file ends with the data.
    ASSERT_EQ(builder_->AllocCapFile(second.c_str(), kSpaceSetAside), S_OK);
    ASSERT_EQ(FileSize(second), static_cast<long long>(kSpaceSetAside));
    ASSERT_NO_FATAL_FAILURE(BuildCaptureGraph(second, true, 1));
    EXPECT_FALSE(IsSameObject(mux_, firstMux)) << "a multiplexer is used for one recording only";
    take = Take{"second.avi"};
    ASSERT_NO_FATAL_FAILURE(SoundFormat(&take.Sound));
    ASSERT_NO_FATAL_FAILURE(RunFor(4000, take));
    takes.push_back(take);
    ASSERT_NO_FATAL_FAILURE(RemoveOutput());
    EXPECT_TRUE(IsWholeAviFile(second));
    EXPECT_LT(FileSize(second), static_cast<long long>(kSpaceSetAside));
    EXPECT_EQ(FileSize(first), firstSize) << "the second recording touched the first file";

    FILE* manifest = fopen((folder + "\\manifest.txt").c_str(), "wb");
    ASSERT_TRUE(manifest);
    for (const Take& t : takes) {
        EXPECT_GT(t.Delivered, 0) << t.Name;
        fprintf(manifest, "%s %lu %ld %ld %lu %u %u\n", t.Name.c_str(), t.RunMs, t.Delivered, t.Dropped,
                t.Sound.nSamplesPerSec, t.Sound.nChannels, t.Sound.wBitsPerSample);
    }
    fclose(manifest);
}

// A file that cannot be made is refused before the graph is built, leaving the graph as it was,
// and the next recording in the same graph works.
TEST_F(Recording, FileThatCannotBeMadeIsRefusedAndTheGraphStaysUsable) {
    Watchdog dog("unwritable capture file", 60000);
    TempFolder folder;
    const std::wstring missing = folder.Path(L"no such folder\\capture.avi");
    EXPECT_EQ(builder_->SetOutputFileName(&MEDIASUBTYPE_Avi, missing.c_str(), mux_.Put(), sink_.Put()),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(mux_ || sink_);
    std::vector<ComPtr<IBaseFilter>> filters;
    ASSERT_EQ(ListFilters(graph_.Get(), filters), S_OK);
    EXPECT_EQ(filters.size(), 2u) << "the camera and the microphone only";

    const std::wstring path = folder.Path(L"capture.avi");
    ASSERT_NO_FATAL_FAILURE(BuildCaptureGraph(path));
    Take take;
    ASSERT_NO_FATAL_FAILURE(RunFor(1000, take));
    ASSERT_NO_FATAL_FAILURE(RemoveOutput());
    EXPECT_TRUE(IsWholeAviFile(path));
}

}  // namespace
