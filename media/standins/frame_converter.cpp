#include "media/standins/frame_converter.h"

#include <climits>
#include <new>
#include <vector>

#include "media/filters.h"
#include "media/frame_layout.h"
#include "media/media_types.h"
#include "media/pins.h"
#include "media/stream_filter.h"

// {5E2B7C31-8D4A-4F6B-B1E9-3C7A2D9F0E58}
const CLSID CLSID_OrvantaFrameConverter = {0x5e2b7c31, 0x8d4a, 0x4f6b, {0xb1, 0xe9, 0x3c, 0x7a, 0x2d, 0x9f, 0x0e, 0x58}};

namespace {

constexpr wchar_t kConverterName[] = L"Frame Converter";

// The 24-bit bottom-up type of the picture the input's frames hold.
MediaType Rgb24TypeFor(const imaging::FrameLayout& layout, REFERENCE_TIME frameDuration, size_t bytes) {
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = frameDuration;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = layout.Width;
    vih.bmiHeader.biHeight = layout.Height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = BI_RGB;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    SetRect(&vih.rcSource, 0, 0, layout.Width, layout.Height);
    vih.rcTarget = vih.rcSource;
    return MakeVideoType(MEDIASUBTYPE_RGB24, vih);
}

REFERENCE_TIME FrameDurationOf(const AM_MEDIA_TYPE& mt) {
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    return 0;
}

// The frame layout of a type the converter takes: one the conversions read that is not RGB.
bool ConvertibleLayout(const AM_MEDIA_TYPE& mt, imaging::FrameLayout* layout) {
    if (IsRgbVideo(mt) || !FrameLayoutOf(mt, layout)) return false;
    const size_t bytes = imaging::Bgr24PictureBytes(layout->Width, layout->Height);
    return bytes > 0 && bytes <= static_cast<size_t>(LONG_MAX) && imaging::MinimumFrameBytes(*layout) > 0;
}

class FrameConverter final : public StreamFilter {
public:
    FrameConverter() : StreamFilter(CLSID_OrvantaFrameConverter) {
        input_ = AddInput(L"Input");
        output_ = AddOutput(L"Output", {}, 0);
    }

    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE& mt) override {
        imaging::FrameLayout layout;
        if (!ConvertibleLayout(mt, &layout)) return S_FALSE;
        // A connected output keeps its picture size.
        if (output_->Connected() && (layout.Width != layout_.Width || layout.Height != layout_.Height)) return S_FALSE;
        return S_OK;
    }

    void OnInputConnected(size_t) override {
        MediaType in = input_->ConnectionType();
        imaging::FrameLayout layout;
        if (!ConvertibleLayout(in.Get(), &layout)) return;
        layout_ = layout;
        pictureBytes_ = imaging::Bgr24PictureBytes(layout.Width, layout.Height);
        output_->SetTypes({Rgb24TypeFor(layout, FrameDurationOf(in.Get()), pictureBytes_)},
                          static_cast<long>(pictureBytes_));
    }

    // Each frame is converted straight into the downstream buffer; one that cannot be
    // converted is dropped alone and the stream goes on.
    HRESULT ReceiveSample(size_t, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        if (FAILED(SampleBytes(sample, &data, &length)) || length <= 0) return S_OK;
        ComPtr<IMediaSample> out;
        HRESULT hr = output_->GetDeliveryBuffer(out);
        if (hr != S_OK || !out) return hr;
        BYTE* picture = nullptr;
        if (FAILED(out->GetPointer(&picture)) || out->GetSize() < static_cast<long>(pictureBytes_)) return S_OK;
        if (imaging::ConvertToBgr24(layout_, data, static_cast<size_t>(length), picture, pictureBytes_) !=
            imaging::ConvertStatus::Ok) {
            return S_OK;
        }
        out->SetActualDataLength(static_cast<long>(pictureBytes_));
        REFERENCE_TIME start = 0, stop = 0;
        hr = sample->GetTime(&start, &stop);
        if (hr == S_OK) out->SetTime(&start, &stop);
        else if (hr == VFW_S_NO_STOP_TIME) out->SetTime(&start, nullptr);
        else out->SetTime(nullptr, nullptr);
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
        out->SetPreroll(sample->IsPreroll() == S_OK);
        return output_->DeliverSample(out.Get());
    }

private:
    StreamInputPin* input_ = nullptr;
    StreamOutputPin* output_ = nullptr;
    // Set while stopped (at connection), read by the streaming thread.
    imaging::FrameLayout layout_{};
    size_t pictureBytes_ = 0;
};

// The type the pin delivers or will deliver: its connection's, else its configured format,
// else the first it offers.
MediaType PinFrameType(IPin* pin) {
    AM_MEDIA_TYPE connected{};
    if (pin->ConnectionMediaType(&connected) == S_OK) {
        MediaType owned(connected);
        FreeMediaType(connected);
        return owned;
    }
    ComPtr<IAMStreamConfig> config;
    AM_MEDIA_TYPE* format = nullptr;
    const bool configured = SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, config.PutVoid())) && config &&
                            config->GetFormat(&format) == S_OK && format;
    MediaType type = MediaType::Adopt(format);
    if (configured) return type;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types || !NextMediaType(types.Get(), type)) return MediaType();
    return type;
}

// The source's pin the stream comes from: the one of the category; a preview without a preview
// pin comes from the capture pin (the builder then splits it).
ComPtr<IPin> StreamPin(IBaseFilter* source, const GUID* category, const GUID* type) {
    PinQuery query;
    query.category = category;
    query.majorType = type;
    ComPtr<IPin> pin;
    if (FindPin(source, query, 0, pin) == S_OK) return pin;
    if (category && IsEqualGUID(*category, PIN_CATEGORY_PREVIEW)) {
        query.category = &PIN_CATEGORY_CAPTURE;
        if (FindPin(source, query, 0, pin) == S_OK) return pin;
    }
    return nullptr;
}

bool OneOf(const std::vector<ComPtr<IBaseFilter>>& filters, const ComPtr<IBaseFilter>& filter) {
    for (const ComPtr<IBaseFilter>& f : filters)
        if (IsSameObject(f, filter)) return true;
    return false;
}

// Takes out of the graph every filter that was not in it before, with its connections (a failed
// rendering leaves the filters it tried, such as a tee on the capture pin or a renderer).
void RemoveFiltersAddedSince(IGraphBuilder* graph, const std::vector<ComPtr<IBaseFilter>>& before) {
    std::vector<ComPtr<IBaseFilter>> now;
    if (FAILED(ListFilters(graph, now))) return;
    for (const ComPtr<IBaseFilter>& filter : now) {
        if (OneOf(before, filter)) continue;
        std::vector<ComPtr<IPin>> pins;
        ListPins(filter.Get(), pins);
        for (const ComPtr<IPin>& pin : pins) {
            ComPtr<IPin> partner;
            if (ConnectedPin(pin.Get(), partner) == S_OK) graph->Disconnect(partner.Get());
            graph->Disconnect(pin.Get());
        }
        graph->RemoveFilter(filter.Get());
    }
}

}  // namespace

HRESULT CreateFrameConverter(ComPtr<IBaseFilter>& out) { return CreateOwnFilter<FrameConverter>(out); }

HRESULT RenderStreamConverting(ICaptureGraphBuilder2* builder, const GUID* category, const GUID* type,
                               IBaseFilter* source, IBaseFilter* intermediate, IBaseFilter* sink) {
    if (!builder || !source) return E_POINTER;
    ComPtr<IGraphBuilder> graph;
    std::vector<ComPtr<IBaseFilter>> before;
    const bool haveGraph = SUCCEEDED(builder->GetFiltergraph(graph.Put())) && graph &&
                           SUCCEEDED(ListFilters(graph.Get(), before));
    const HRESULT first = builder->RenderStream(category, type, source, intermediate, sink);
    if (SUCCEEDED(first) || !haveGraph) return first;

    ComPtr<IPin> pin = StreamPin(source, category, type);
    imaging::FrameLayout layout;
    if (!pin || !ConvertibleLayout(PinFrameType(pin.Get()).Get(), &layout)) return first;

    RemoveFiltersAddedSince(graph.Get(), before);
    ComPtr<IBaseFilter> converter;
    if (FAILED(CreateFrameConverter(converter)) || FAILED(graph->AddFilter(converter.Get(), kConverterName))) {
        RemoveFiltersAddedSince(graph.Get(), before);
        return first;
    }
    // The builder splits a capture pin for a preview and renders the converter's output into
    // the intermediate and sink asked for (or the default renderer).
    HRESULT hr = builder->RenderStream(category, type, source, converter.Get(), intermediate ? intermediate : sink);
    if (SUCCEEDED(hr) && intermediate) {
        const HRESULT onward = builder->RenderStream(nullptr, nullptr, intermediate, nullptr, sink);
        if (FAILED(onward)) hr = onward;
    }
    if (FAILED(hr)) {
        RemoveFiltersAddedSince(graph.Get(), before);
        return first;
    }
    return hr;
}
