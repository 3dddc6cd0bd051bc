#include "media/avi_output.h"

#include "media/com_ptr.h"
#include "media/file_writer.h"
#include "media/filters.h"
#include "media/object_creation.h"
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

HRESULT ConnectToWriter(IGraphBuilder* graph, IBaseFilter* mux, IBaseFilter* writer) {
    ComPtr<IPin> output, input;
    HRESULT hr = FindPin(mux, PinQuery{PINDIR_OUTPUT, nullptr, nullptr, PinConnection::Unconnected}, 0, output);
    if (FAILED(hr)) return hr;
    hr = FindPin(writer, PinQuery{PINDIR_INPUT, nullptr, nullptr, PinConnection::Unconnected}, 0, input);
    if (FAILED(hr)) return hr;
    return graph->ConnectDirect(output.Get(), input.Get(), nullptr);
}

HRESULT BuildOutput(IGraphBuilder* graph, LPCOLESTR file, ComPtr<IBaseFilter>& mux, ComPtr<IBaseFilter>& writer,
                    ComPtr<IFileSinkFilter>& sink) {
    HRESULT hr = AddFilterByClass(graph, CLSID_AviDest, L"AVI Mux", mux);
    if (FAILED(hr)) return hr;
    ComPtr<IConfigInterleaving> interleaving;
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
