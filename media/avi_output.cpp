/*
 * Builds the recording end of a capture graph: a multiplexer connected to a file writer, inside
 * the graph of the given builder. The platform's multiplexer is preferred, but only after a trial
 * connection has shown that it accepts sound; otherwise the one from this program is used. The
 * filters are handed back through the caller's pointers only when the whole chain stands, and on
 * failure they are removed from the graph again.
 */
#include "media/avi_output.h"

#include <atomic>
#include <new>

#include "media/standins/avi_mux.h"
#include "media/com_ptr.h"
#include "media/filter_base.h"
#include "media/standins/file_writer.h"
#include "media/filters.h"
#include "media/object_creation.h"
#include "media/pin_base.h"
#include "media/pins.h"

namespace {

// The builder's graph, or a new one given to the builder, as the platform's builder does.
HRESULT BuilderGraph(ICaptureGraphBuilder2* builder, ComPtr<IGraphBuilder>& graph) {
    if (SUCCEEDED(builder->GetFiltergraph(graph.Put())) && graph) return S_OK;
    HRESULT hr = CreateObject(CLSID_FilterGraph, graph);
    if (FAILED(hr)) return hr;
    hr = builder->SetFiltergraph(graph.Get());
    if (FAILED(hr)) graph.Reset();
    return hr;
}

// A filter of one output pin that exists only to offer sound to the platform multiplexer's
// input once: it joins no graph and never streams.
class SoundOffer final : public StreamlessFilter {
public:
    // The pin is a member of the filter, so it lives exactly as long as the filter does.
    SoundOffer() : StreamlessFilter(GUID_NULL), pin_(this) {}
    IPin* Pin() { return &pin_; }

protected:
    std::vector<ComPtr<IPin>> Pins() override { return {ComPtr<IPin>::Share(&pin_)}; }

private:
    class OfferPin final : public OutputPinBase {
    public:
        explicit OfferPin(FilterBase* filter) : OutputPinBase(filter, L"Sound") {}
        // The trial calls the multiplexer's ReceiveConnection directly, so this side never starts
        // a connection itself.
        STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
        STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
        STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    };
    OfferPin pin_;
};

// Whether the platform's multiplexer takes a PCM sound input: some answer yes to QueryAccept
// and then refuse the connection itself, so the connection is what is tried.
bool PlatformMuxTakesSound() {
    ComPtr<IBaseFilter> mux;
    if (FAILED(CreateObject(CLSID_AviDest, mux))) return false;
    ComPtr<IPin> input;
    if (FAILED(FindPin(mux.Get(), PinQuery{PINDIR_INPUT, nullptr, nullptr, PinConnection::Unconnected}, 0, input)))
        return false;
    const MediaType sound = MakePcm(44100, 16, 2);
    SoundOffer* offer = new (std::nothrow) SoundOffer;
    if (!offer) return false;
    // Keeps the offer and its pin alive while the multiplexer examines them.
    ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Adopt(offer);
    const bool taken = SUCCEEDED(input->ReceiveConnection(offer->Pin(), &sound.Get()));
    // Undone at once, so that the multiplexer lets go of the pin before the offer is released.
    if (taken) input->Disconnect();
    return taken;
}

// The platform's multiplexer where it can record sound, ours otherwise. Asked once a process.
HRESULT AddMultiplexer(IGraphBuilder* graph, ComPtr<IBaseFilter>& mux) {
    // -1 means not asked yet. Threads that arrive together may each run the trial, which does no
    // harm beyond the repeated work. A trial that could not be carried out counts as no and
    // selects our own multiplexer.
    static std::atomic<int> platformTakesSound{-1};
    if (platformTakesSound < 0) platformTakesSound = PlatformMuxTakesSound() ? 1 : 0;
    if (platformTakesSound) return AddFilterByClass(graph, CLSID_AviDest, L"AVI Mux", mux);
    HRESULT hr = CreateAviMux(mux);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(mux.Get(), L"AVI Mux");
    if (FAILED(hr)) mux.Reset();
    return hr;
}

HRESULT ConnectToWriter(IGraphBuilder* graph, IBaseFilter* mux, IBaseFilter* writer) {
    ComPtr<IPin> output, input;
    HRESULT hr = FindPin(mux, PinQuery{PINDIR_OUTPUT, nullptr, nullptr, PinConnection::Unconnected}, 0, output);
    if (FAILED(hr)) return hr;
    hr = FindPin(writer, PinQuery{PINDIR_INPUT, nullptr, nullptr, PinConnection::Unconnected}, 0, input);
    if (FAILED(hr)) return hr;
    // A direct connection puts no other filter in between; the null type leaves the choice of type
    // to the pins.
    return graph->ConnectDirect(output.Get(), input.Get(), nullptr);
}

HRESULT BuildOutput(IGraphBuilder* graph, LPCOLESTR file, ComPtr<IBaseFilter>& mux, ComPtr<IBaseFilter>& writer,
                    ComPtr<IFileSinkFilter>& sink) {
    // mux and writer are filled in as soon as they exist, so that the caller can take them out
    // again if a later step fails.
    HRESULT hr = AddMultiplexer(graph, mux);
    if (FAILED(hr)) return hr;
    ComPtr<IConfigInterleaving> interleaving;
    // A multiplexer without this interface is used as it is, but one that has it and refuses the
    // mode fails the build.
    if (SUCCEEDED(mux.As(interleaving))) {
        hr = interleaving->put_Mode(INTERLEAVE_FULL);
        if (FAILED(hr)) return hr;
    }
    hr = CreateFileWriter(writer);
    if (FAILED(hr)) return hr;
    hr = writer.As(sink);
    if (FAILED(hr)) return hr;
    hr = sink->SetFileName(file, nullptr);
    if (FAILED(hr)) return hr;
    hr = graph->AddFilter(writer.Get(), L"File Writer");
    if (FAILED(hr)) {
        writer.Reset();
        return hr;
    }
    return ConnectToWriter(graph, mux.Get(), writer.Get());
}

}  // namespace

// mux is required and sink may be null. Neither is written on failure; on success the caller owns
// a reference to each one returned and must release it.
HRESULT AddAviFileOutput(ICaptureGraphBuilder2* builder, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink) {
    if (!builder || !mux) return E_POINTER;
    if (!file || !*file) return E_INVALIDARG;
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = BuilderGraph(builder, graph);
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> muxFilter, writer;
    ComPtr<IFileSinkFilter> fileSink;
    hr = BuildOutput(graph.Get(), file, muxFilter, writer, fileSink);
    if (FAILED(hr)) {
        if (writer) graph->RemoveFilter(writer.Get());
        if (muxFilter) graph->RemoveFilter(muxFilter.Get());
        return hr;
    }
    *mux = muxFilter.Detach();
    if (sink) *sink = fileSink.Detach();
    return S_OK;
}
