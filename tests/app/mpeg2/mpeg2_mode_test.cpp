// MPEG-2 mode in the running program (command 58) with the simulated MPEG-2 camera: the preview
// through the demultiplexer, and a recording that writes the camera's program stream unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/graph/capture_builder.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "media/filters.h"
#include "media/pins.h"
#include "resources/orvantacam_ids.h"
#include "simcam/program_stream.h"
#include "tests/app/app_fixture.h"
#include "tests/support/dialog_script.h"

namespace {

// Empty for a null pin or a failed query. QueryPinInfo hands out a counted reference to the owning
// filter, which must be released here or the filter would outlive its graph. The last byte of the
// buffer is kept zero, so the name is terminated.
std::string PinName(IPin* pin) {
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return std::string();
    if (info.pFilter) info.pFilter->Release();
    char name[128] = {};
    WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, sizeof name - 1, nullptr, nullptr);
    return name;
}

// Returns the first pin with exactly this name, or null, which PinName and DeliveredBy accept.
ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::string& name) {
    std::vector<ComPtr<IPin>> pins;
    ListPins(filter, pins);
    for (ComPtr<IPin>& p : pins)
        if (PinName(p.Get()) == name) return p;
    return nullptr;
}

// A graph or filter that does not exist gives null, so tests can use the result directly to show
// that a filter is absent.
ComPtr<IBaseFilter> GraphFilter(const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    if (App.FilterGraph) App.FilterGraph->FindFilterByName(name, filter.Put());
    return filter;
}

// Reads the pin's own count of delivered samples, or -1 if the pin is null or does not offer it.
// Callers compare two readings, so what was delivered earlier does not matter.
long DeliveredBy(IPin* pin) {
    long n = -1;
    ComPtr<IAMDroppedFrames> frames;
    if (pin && SUCCEEDED(pin->QueryInterface(IID_IAMDroppedFrames, frames.PutVoid()))) frames->GetNumNotDropped(&n);
    return n;
}

class Mpeg2ModeTest : public AppTest {
protected:
    void StartMpeg2Camera() {
        ASSERT_TRUE(StartApp({SimCamera("Cam", simcam::kMpeg2Pin)}));
        Watcher.reset(new DialogWatcher(GetCurrentProcessId(), [this](HWND dialog, const SeenDialog& seen) {
            // The path is read when the dialog opens, not when the watcher is made, so a test may
            // set file_ after StartMpeg2Camera but must do so before it starts a recording. Other
            // dialogs are answered with OK, so that an error box cannot block the run; Errors()
            // finds it afterwards.
            if (seen.Caption == "Set Capture File") return TypeFileName(dialog, file_) ? IDOK : IDCANCEL;
            return IDOK;
        }));
        ASSERT_TRUE(App.Previewing);
        // The command toggles the mode, so it leads to MPEG-2 only from 0.
        ASSERT_EQ(App.Mpeg2Mode, 0);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_MPEG2_MODE, 0);
        ASSERT_EQ(App.Mpeg2Mode, 1);
    }

    // Picks the boxes captioned "Error" out of all dialogs the watcher has seen, the save dialog
    // included.
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const SeenDialog& seen : Watcher->Seen())
            if (seen.Caption == "Error") texts.push_back(seen.Text);
        return texts;
    }

    std::string file_;
};

TEST_F(Mpeg2ModeTest, CommandFiftyEightPreviewsThroughTheDemultiplexerAndBackAgain) {
    StartMpeg2Camera();
    EXPECT_TRUE(App.HavePreviewGraph);
    EXPECT_TRUE(App.Previewing);
    ComPtr<IBaseFilter> demux = GraphFilter(L"MPEG2 Demux");
    ASSERT_TRUE(demux);
    // The camera's program-stream pin feeds it.
    ComPtr<IPin> mpeg2 = PinNamed(App.VideoCaptureFilter.Get(), "MPEG-2");
    ComPtr<IPin> peer;
    ComPtr<IBaseFilter> fed;
    // Follows the connection from the camera's pin to its peer and on to the peer's filter, which
    // must be the demultiplexer itself and not another filter in between.
    ASSERT_EQ(ConnectedPin(mpeg2.Get(), peer), S_OK);
    ASSERT_EQ(OwningFilter(peer.Get(), fed), S_OK);
    EXPECT_TRUE(IsSameObject(fed, demux));

    struct Case { const char* pin; ULONG id; };
    // 0xE0 and 0xC0 are the MPEG stream ids of the first video and the first audio stream. Each
    // output pin must be mapped to its own, or the demultiplexer would send it nothing or the
    // wrong stream.
    for (Case c : {Case{"MpegVideo", 0xE0}, Case{"MpegAudio", 0xC0}}) {
        ComPtr<IPin> pin = PinNamed(demux.Get(), c.pin);
        ASSERT_TRUE(pin) << c.pin;
        EXPECT_TRUE(IsPinConnected(pin.Get())) << c.pin << " is rendered";
        ComPtr<IMPEG2StreamIdMap> map;
        ASSERT_EQ(pin->QueryInterface(IID_IMPEG2StreamIdMap, map.PutVoid()), S_OK);
        ComPtr<IEnumStreamIdMap> maps;
        ASSERT_EQ(map->EnumStreamIdMap(maps.Put()), S_OK);
        STREAM_ID_MAP m{};
        ULONG n = 0;
        ASSERT_EQ(maps->Next(1, &m, &n), S_OK);
        EXPECT_EQ(m.stream_id, c.id) << c.pin;
    }
    // Nothing a failed rendering tried is left lying in the graph.
    std::vector<ComPtr<IBaseFilter>> filters;
    ListFilters(App.FilterGraph.Get(), filters);
    for (ComPtr<IBaseFilter>& f : filters) {
        std::vector<ComPtr<IPin>> pins;
        ListPins(f.Get(), pins);
        // A filter without a single connected pin is a leftover of an attempt that did not work
        // out.
        EXPECT_TRUE(std::any_of(pins.begin(), pins.end(), [](const ComPtr<IPin>& p) { return IsPinConnected(p.Get()); }))
            << ::testing::PrintToString(GraphFilterNames());
    }
    // The preview runs: the camera keeps delivering packs.
    const long before = DeliveredBy(mpeg2.Get());
    // The condition is never true, so this simply lets the full 700 ms pass.
    WaitFor([] { return false; }, 700);
    EXPECT_GT(DeliveredBy(mpeg2.Get()), before + 5);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    // Again: the ordinary preview, without a demultiplexer.
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_MPEG2_MODE, 0);
    EXPECT_EQ(App.Mpeg2Mode, 0);
    EXPECT_TRUE(App.Previewing);
    EXPECT_FALSE(GraphFilter(L"MPEG2 Demux"));
    // The builder's writer for the stream must be gone together with the mode.
    EXPECT_FALSE(App.CaptureBuilder->StreamSink);
}

TEST_F(Mpeg2ModeTest, ARecordingWritesExactlyThePacksTheCameraSent) {
    StartMpeg2Camera();
    file_ = ArtifactFile("mpeg2", "") + "program.mpg";
    CreateDirectoryA(ArtifactFile("mpeg2", "").c_str(), nullptr);
    // An old file is removed so that packs from an earlier run cannot pass for this recording.
    DeleteFileA(file_.c_str());
    ComPtr<IPin> mpeg2 = PinNamed(App.VideoCaptureFilter.Get(), "MPEG-2");

    SendMessageA(App.MainWindow, WM_COMMAND, IDM_START_CAPTURE, 0);
    ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Errors());
    // Straight from the camera into the writer; no demultiplexer, nothing rendered.
    ComPtr<IBaseFilter> dump = GraphFilter(L"Dump");
    ASSERT_TRUE(dump);
    EXPECT_FALSE(GraphFilter(L"MPEG2 Demux"));
    ComPtr<IPin> peer;
    ComPtr<IBaseFilter> fed;
    ASSERT_EQ(ConnectedPin(mpeg2.Get(), peer), S_OK);
    ASSERT_EQ(OwningFilter(peer.Get(), fed), S_OK);
    EXPECT_TRUE(IsSameObject(fed, dump));
    // Just the camera and the writer: recording replaces the preview chain instead of adding to
    // it.
    EXPECT_EQ(GraphFilterNames().size(), 2u) << ::testing::PrintToString(GraphFilterNames());

    const long before = DeliveredBy(mpeg2.Get());
    WaitFor([] { return false; }, 1500);
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
    ASSERT_FALSE(App.Capturing);
    // Read after the stop, when no further pack can be written, so the difference can be compared
    // with the file.
    const long sent = DeliveredBy(mpeg2.Get()) - before;
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    // The file the user named (the save dialog may have added an extension).
    std::ifstream in(App.CaptureFileName, std::ios::binary);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A remainder would mean a pack cut short or foreign bytes in the file, and the steps of one
    // pack size below would no longer meet pack starts.
    ASSERT_EQ(bytes.size() % simcam::kProgramStreamPackBytes, 0u);
    const size_t packs = bytes.size() / simcam::kProgramStreamPackBytes;
    EXPECT_GE(packs, 20u);
    EXPECT_EQ(static_cast<long>(packs), sent);
    // Every pack is the camera's pack of its frame (read back from its clock), in order.
    long last = -1;
    for (size_t i = 0; i < packs; ++i) {
        const BYTE* p = bytes.data() + i * simcam::kProgramStreamPackBytes;
        // Gathers the 33-bit clock base from the pack header: bits 32-30 and 29-28 from byte 4,
        // 27-20 from byte 5, 19-15 and 14-13 from byte 6, 12-5 from byte 7 and 4-0 from byte 8.
        // The bits left out between them are markers.
        const uint64_t scr = (uint64_t(p[4] >> 3 & 7) << 30) | (uint64_t(p[4] & 3) << 28) | (uint64_t(p[5]) << 20) |
                             (uint64_t(p[6] >> 3) << 15) | (uint64_t(p[6] & 3) << 13) | (uint64_t(p[7]) << 5) |
                             (p[8] >> 3);
        // The clock base runs at 90 kHz, so 3000 ticks are one frame at 30 frames a second: a
        // clock of 6000 is frame 2.
        const long frame = static_cast<long>(scr / 3000);
        // Frames must rise but may skip numbers, so a frame the camera never sent is no error
        // here; the count against `sent` catches lost packs. Starting from -1 admits frame 0.
        EXPECT_GT(frame, last) << "pack " << i;
        last = frame;
        BYTE expected[simcam::kProgramStreamPackBytes];
        // Builds the camera's pack for this frame anew and compares each byte, so the payload is
        // checked as well as the clock.
        ASSERT_EQ(simcam::WriteProgramStreamPack(expected, sizeof expected, static_cast<uint64_t>(frame)),
                  simcam::kProgramStreamPackBytes);
        ASSERT_TRUE(std::equal(expected, expected + sizeof expected, p)) << "pack " << i << " frame " << frame;
    }
}

}  // namespace
