#include "app/graph/recording.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/capture/capture_file.h"
#include "app/capture/capture_options.h"
#include "app/graph/capture_builder.h"
#include "app/graph/filter_links.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/error_message.h"
#include "app/shell/settings.h"
#include "app/shell/status_bar.h"
#include "media/device_enumeration.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/pins.h"
#include "media/text_conversion.h"

namespace {

constexpr REFERENCE_TIME kNever = 0x7FFFFFFFFFFFFFFF;  // not yet (as a start), never (as a stop)
constexpr UINT kRecordingTimerMs = 33;
constexpr int kEncoderNameChars = 127;

unsigned long Code(HRESULT hr) { return static_cast<unsigned long>(hr); }

BOOL FailBuild(const char* message) {
    ShowErrorMessage("%s", message);
    DismantleGraph();
    return FALSE;
}

void FindDroppedFrames() {
    if (App.DroppedFrames || !App.CaptureBuilder || !App.VideoCaptureFilter) return;
    App.CaptureBuilder->FindOnVideoPin(PIN_CATEGORY_CAPTURE, App.VideoCaptureFilter.Get(), App.DroppedFrames);
}

// Frame counts of the capture pin now become the zero of this recording.
void TakeFrameBases() {
    if (!App.DroppedFrames) return;
    long dropped = 0, delivered = 0;
    if (App.DroppedFrames->GetNumDropped(&dropped) == S_OK) App.DroppedBase = dropped;
    if (App.DroppedFrames->GetNumNotDropped(&delivered) == S_OK) App.NotDroppedBase = delivered;
}

bool IsFirstSearchName(const char* name) {
    return strstr(name, "MICROSOFT MPEG-4") != nullptr || strstr(name, "MPEG4 ENC") != nullptr;
}

bool IsSecondSearchName(const char* name) { return strstr(name, "VIDEO 5") != nullptr; }

// The first compressor of the first search's names that binds, else the first of the second's.
// Both searches share one pass: every pass through the category leaves registry keys open in
// the platform's device enumerator under Wine, a few at every recording.
bool FindVideoCompressor(ComPtr<IBaseFilter>& out) {
    out = nullptr;
    ComPtr<IEnumMoniker> monikers;
    if (EnumerateCategory(CLSID_VideoCompressorCategory, monikers) != S_OK) return false;
    std::vector<ComPtr<IMoniker>> secondChoices;
    ComPtr<IMoniker> moniker;
    while (NextMoniker(monikers.Get(), moniker) == S_OK) {
        char name[kEncoderNameChars + 1] = {};
        ReadFriendlyName(moniker.Get(), name, sizeof name);
        CharUpperA(name);
        if (IsFirstSearchName(name)) {
            if (BindToFilter(moniker.Get(), out) == S_OK && out) return true;
        } else if (IsSecondSearchName(name)) {
            secondChoices.push_back(moniker);
        }
    }
    for (const ComPtr<IMoniker>& choice : secondChoices) {
        if (BindToFilter(choice.Get(), out) == S_OK && out) return true;
    }
    out = nullptr;
    return false;
}

bool IsFedBy(IBaseFilter* filter, IBaseFilter* upstream) {
    std::vector<ComPtr<IPin>> pins;
    if (FAILED(ListPins(filter, pins))) return false;
    ComPtr<IBaseFilter> up = ComPtr<IBaseFilter>::Share(upstream);
    for (const ComPtr<IPin>& pin : pins) {
        if (!PinHasDirection(pin.Get(), PINDIR_INPUT)) continue;
        ComPtr<IPin> partner;
        ComPtr<IBaseFilter> owner;
        if (ConnectedPin(pin.Get(), partner) != S_OK || FAILED(OwningFilter(partner.Get(), owner))) continue;
        if (IsSameObject(owner, up)) return true;
    }
    return false;
}

// The graph's filter of class c fed by upstream (any, when upstream is none). The answer is not
// owned: the graph keeps the filter alive.
HRESULT FindTeeOnCapture(REFCLSID c, IBaseFilter** out, IBaseFilter* upstream) {
    std::vector<ComPtr<IBaseFilter>> filters;
    HRESULT hr = ListFilters(App.FilterGraph.Get(), filters);
    if (FAILED(hr)) return hr;
    for (const ComPtr<IBaseFilter>& filter : filters) {
        CLSID cls = GUID_NULL;
        if (FAILED(filter->GetClassID(&cls)) || !IsEqualGUID(cls, c)) continue;
        if (!upstream || IsFedBy(filter.Get(), upstream)) {
            *out = filter.Get();
            return S_OK;
        }
    }
    return E_FAIL;
}

bool PinIdIs(IPin* pin, const wchar_t* id) {
    LPWSTR pinId = nullptr;
    if (FAILED(pin->QueryId(&pinId)) || !pinId) return false;
    const bool same = _wcsicmp(pinId, id) == 0;
    CoTaskMemFree(pinId);
    return same;
}

HRESULT DetachOutputPin(IBaseFilter* filter, ComPtr<IBaseFilter>& downstream, const wchar_t* id) {
    std::vector<ComPtr<IPin>> pins;
    HRESULT hr = ListPins(filter, pins);
    if (FAILED(hr)) return hr;
    for (const ComPtr<IPin>& pin : pins) {
        if (!PinHasDirection(pin.Get(), PINDIR_OUTPUT)) continue;
        ComPtr<IPin> partner;
        if (ConnectedPin(pin.Get(), partner) != S_OK || !PinHasDirection(partner.Get(), PINDIR_INPUT)) continue;
        if (id && !PinIdIs(pin.Get(), id)) continue;
        OwningFilter(partner.Get(), downstream);
        App.FilterGraph->Disconnect(partner.Get());
        App.FilterGraph->Disconnect(pin.Get());
        if (id) break;
    }
    return S_OK;
}

HRESULT ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream) {
    return ::ConnectFilters(App.FilterGraph.Get(), upstream, downstream);
}

HRESULT InsertCompressor(IBaseFilter* tee, IBaseFilter* compressor, const wchar_t* name, const wchar_t* id) {
    App.FilterGraph->AddFilter(compressor, name);
    ComPtr<IBaseFilter> downstream;
    DetachOutputPin(tee, downstream, id);
    HRESULT hr = ConnectFilters(tee, compressor);
    if (FAILED(hr)) {
        ConnectFilters(tee, downstream.Get());
        return hr;
    }
    hr = ConnectFilters(compressor, downstream.Get());
    if (FAILED(hr)) {
        // The tee's output is held by the compressor: free it, or the file gets no video at all.
        ComPtr<IBaseFilter> unused;
        DetachOutputPin(tee, unused, id);
        ConnectFilters(tee, downstream.Get());
        return hr;
    }
    return S_OK;
}

BOOL RenderOrdinaryStreams() {
    Mpeg2CaptureBuilder& builder = *App.CaptureBuilder;
    IBaseFilter* video = App.VideoCaptureFilter.Get();
    if (SUCCEEDED(App.MuxFilter.As(App.AviMuxConfig))) {
        App.AviMuxConfig->SetOutputCompatibilityIndex(TRUE);
        if (App.CaptureAudio && App.AviMuxConfig->SetMasterStream(App.MasterStream) != S_OK) {
            ShowErrorMessage("SetMasterStream failed!");
        }
    } else {
        App.AviMuxConfig = nullptr;
    }

    // The rate is set before the pin connects: a connected pin that changes its format has to
    // reconnect, and the multiplexer cannot take that.
    if (App.UseFrameRate) {
        HRESULT hr = E_FAIL;
        MediaTypePtr type;
        if (App.VideoStreamConfig) hr = App.VideoStreamConfig->GetFormat(type.Put());
        if (hr == S_OK && type && IsEqualGUID(type->formattype, FORMAT_VideoInfo) && type->pbFormat &&
            type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame = FrameDurationFromRate(App.FrameRate);
            hr = App.VideoStreamConfig->SetFormat(type.Get());
        }
        if (hr != S_OK) ShowErrorMessage("Cannot set frame rate for capture");
    }

    IBaseFilter* mux = App.MuxFilter.Get();
    HRESULT hr = builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, video, nullptr, mux);
    if (hr != S_OK) hr = builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, video, nullptr, mux);
    if (hr != S_OK) return FailBuild("Cannot render video capture stream");

    // A preview that cannot be shown never stops a recording whose capture path connected.
    const bool previewShown = App.WantPreview && PreviewRendered(RenderPreviewStream());
    if (App.WantPreview && !previewShown) StatusSetText(App.StatusWindow, "Cannot render video preview stream");

    if (App.CaptureAudio) {
        hr = builder.RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, App.AudioCaptureFilter.Get(), nullptr, mux);
        if (hr != S_OK) return FailBuild("Cannot render audio capture stream");
    }

    if (App.CaptureCC) {
        if (builder.RenderStream(&PIN_CATEGORY_CC, nullptr, video, nullptr, mux) != S_OK &&
            builder.RenderStream(&PIN_CATEGORY_VBI, nullptr, video, nullptr, mux) != S_OK) {
            ShowErrorMessage("Cannot render closed captioning");
        }
        if (App.WantPreview) builder.RenderStream(&PIN_CATEGORY_VBI, nullptr, video, nullptr, nullptr);
    }

    if (previewShown) {
        if (FAILED(App.FilterGraph.As(App.VideoWindow)) || !App.VideoWindow) {
            App.VideoWindow = nullptr;
            ShowErrorMessage("This graph cannot preview");
        } else {
            PlaceVideoWindow();
        }
    }

    return TRUE;
}

void RenderProgramStream() {
    ComPtr<IBaseFilter> writer = App.FileSink.As<IBaseFilter>();
    App.CaptureBuilder->RenderStream(nullptr, &MEDIATYPE_Stream, App.VideoCaptureFilter.Get(), nullptr, writer.Get());
}

void InsertVideoCompressor() {
    App.CompressorFilter = nullptr;
    FindVideoCompressor(App.CompressorFilter);
    if (App.CompressorFilter &&
        FindTeeOnCapture(CLSID_SmartTee, &App.SmartTeeFilter, App.VideoCaptureFilter.Get()) == S_OK) {
        InsertCompressor(App.SmartTeeFilter, App.CompressorFilter.Get(), L"Video Compress Filter", L"Capture");
    }
}

// After a failed start the graph is stopped, each filter too: a half-run graph never releases.
void StopGraph(IMediaControl* control) {
    control->Stop();
    StopAllFilters(App.FilterGraph.Get());
}

}  // namespace

BOOL AssembleCaptureGraph() {
    if (App.HaveCaptureGraph) return TRUE;
    if (App.Capturing || App.Previewing) return FALSE;
    if (!App.VideoCaptureFilter || (App.CaptureAudio && !App.AudioCaptureFilter)) return FALSE;
    if (!App.CaptureBuilder || !App.FilterGraph) return FALSE;
    if (!PickCaptureFile(App.MainWindow)) return FALSE;
    if (App.HavePreviewGraph) DismantleGraph();

    wchar_t file[kPathSize] = {};
    AnsiToWide(App.CaptureFileName, file, kPathSize);
    const GUID& subtype = App.Mpeg2Mode ? Mpeg2StreamSubtype : MEDIASUBTYPE_Avi;
    if (App.CaptureBuilder->SetOutputFileName(&subtype, file, App.MuxFilter.Put(), App.FileSink.Put()) != S_OK) {
        return FailBuild("Cannot set output file");
    }

    if (App.Mpeg2Mode) {
        RenderProgramStream();
    } else if (!RenderOrdinaryStreams()) {
        return FALSE;
    }

    if (SUCCEEDED(App.FilterGraph.As(App.MediaEvents)) && App.MediaEvents) {
        App.MediaEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(App.MainWindow), WM_GRAPHNOTIFY, 0);
    }
    InsertVideoCompressor();
    App.HaveCaptureGraph = 1;
    return TRUE;
}

BOOL BeginRecording() {
    if (App.Capturing) return TRUE;
    if (App.Previewing) HaltPreview();
    App.RecordingArmed = 0;
    if (!App.HaveCaptureGraph) return FALSE;
    App.DroppedBase = 0;
    App.NotDroppedBase = 0;

    REFERENCE_TIME start = kNever;
    const bool streamControl =
        App.CaptureBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, &start, nullptr, 0, 0) >= 0;

    ComPtr<IMediaControl> control;
    HRESULT hr = App.FilterGraph.As(control);
    if (FAILED(hr)) {
        ShowErrorMessage("Error %lx: Cannot get IMediaControl", Code(hr));
        return FALSE;
    }
    // With stream control the preview runs while the user decides.
    hr = streamControl ? control->Run() : control->Pause();
    if (FAILED(hr)) {
        StopGraph(control.Get());
        control = nullptr;
        ShowErrorMessage("Error %lx: Cannot start graph", Code(hr));
        return FALSE;
    }

    if (!ConfirmRecording(App.MainWindow)) {
        StopGraph(control.Get());
        control = nullptr;
        if (App.WantPreview) {
            AssemblePreviewGraph();
            RunPreview();
        }
        return FALSE;
    }
    App.FileSizeLimitReached = 0;

    FindDroppedFrames();
    if (streamControl) {
        REFERENCE_TIME stop = kNever;
        App.CaptureBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, nullptr, &stop, 0, 0);
        TakeFrameBases();
    } else {
        hr = control->Run();
        if (FAILED(hr)) {
            StopGraph(control.Get());
            control = nullptr;
            ShowErrorMessage("Error %lx: Cannot run graph", Code(hr));
            return FALSE;
        }
        // The pin's counts also hold the frames of earlier runs (the preview's): they are not this file's.
        TakeFrameBases();
    }
    control = nullptr;
    App.CaptureStartTime = timeGetTime();
    SetTimer(App.MainWindow, kStatusTimerId, kRecordingTimerMs, nullptr);
    App.Capturing = 1;
    App.RecordingArmed = 1;
    return TRUE;
}

BOOL EndRecording() {
    if (!App.Capturing) return FALSE;
    ComPtr<IMediaControl> control;
    HRESULT hr = App.FilterGraph.As(control);
    if (SUCCEEDED(hr)) hr = control->Stop();
    control = nullptr;
    if (FAILED(hr)) {
        ShowErrorMessage("Error %lx: Cannot stop graph", Code(hr));
        return FALSE;
    }
    App.CaptureStopTime = timeGetTime();
    KillTimer(App.MainWindow, kStatusTimerId);
    RefreshStatusLine(TRUE);
    App.Capturing = 0;
    InvalidateRect(App.MainWindow, nullptr, TRUE);
    return TRUE;
}

void FormatFinalStatusLine(char* line, size_t size, long frames, long dropped, DWORD elapsedMs,
                           long averageFrameSize) {
    double fps = 0;
    long long bytesPerSecond = 0;
    if (elapsedMs > 0) {
        fps = frames * 1000.0 / elapsedMs;
        bytesPerSecond = static_cast<long long>(static_cast<double>(frames) / elapsedMs * averageFrameSize * 1000.0);
    }
    const long wholeFps = static_cast<long>(fps);
    // The thousandths of the data rate keep their leading zeros: 1,050,000 bytes/s reads 1.050.
    snprintf(line, size, "Captured %ld frames  %lu.%lu sec (%ld dropped): %ld.%ld fps %lld.%03lld Meg/sec", frames,
             static_cast<unsigned long>(elapsedMs / 1000),
             static_cast<unsigned long>(elapsedMs / 100 - (elapsedMs / 1000) * 10), dropped, wholeFps,
             static_cast<long>(fps * 10) - 10 * wholeFps, bytesPerSecond / 1000000,
             bytesPerSecond / 1000 - (bytesPerSecond / 1000000) * 1000);
}

void RefreshStatusLine(BOOL final) {
    FindDroppedFrames();
    if (!App.DroppedFrames) {
        StatusSetText(App.StatusWindow, "Filter cannot report capture information");
        return;
    }
    long dropped = 0, delivered = 0;
    if (App.DroppedFrames->GetNumDropped(&dropped) != S_OK || App.DroppedFrames->GetNumNotDropped(&delivered) != S_OK) {
        return;
    }
    dropped -= App.DroppedBase;
    delivered -= App.NotDroppedBase;
    char line[160];
    if (!final && App.Previewing) {
        const long delta = delivered - App.LastFrameCount;
        App.LastFrameCount = delivered;
        if (delta > 0) {
            snprintf(line, sizeof line, "Orvanta NB PC Camera framerate %ld f/sec", delta);
            StatusSetText(App.StatusWindow, line);
        }
        return;
    }
    if (!final) {
        const DWORD elapsed = timeGetTime() - App.CaptureStartTime;
        snprintf(line, sizeof line, "Captured %ld frames (%ld dropped) %lu.%lusec", delivered, dropped,
                 static_cast<unsigned long>(elapsed / 1000),
                 static_cast<unsigned long>(elapsed / 100 - (elapsed / 1000) * 10));
        StatusSetText(App.StatusWindow, line);
        return;
    }
    long average = 0;
    if (App.DroppedFrames->GetAverageFrameSize(&average) != S_OK) return;
    FormatFinalStatusLine(line, sizeof line, delivered, dropped, App.CaptureStopTime - App.CaptureStartTime, average);
    StatusSetText(App.StatusWindow, line);
}

void StartPreviewRateCount() {
    App.DroppedBase = 0;
    App.NotDroppedBase = 0;
    FindDroppedFrames();
    long delivered = 0;
    if (!App.DroppedFrames || App.DroppedFrames->GetNumNotDropped(&delivered) != S_OK) delivered = 0;
    App.LastFrameCount = delivered;
}
