#include "media/filters.h"

#include "media/object_creation.h"
#include "media/pins.h"

namespace {
constexpr int kMaxEnumRestarts = 8;
}  // namespace

HRESULT ListFilters(IFilterGraph* graph, std::vector<ComPtr<IBaseFilter>>& out) {
    out.clear();
    if (!graph) return E_POINTER;
    ComPtr<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.Put());
    if (FAILED(hr)) return hr;
    if (!filters) return E_UNEXPECTED;
    int restarts = 0;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        hr = filters->Next(1, filter.Put(), nullptr);
        // A graph that changes during the walk puts the enumerator out of sync; the partial list
        // is dropped so that no filter appears twice. Eight restarts are allowed; the ninth such
        // result ends the loop and is returned as the failure.
        if (hr == VFW_E_ENUM_OUT_OF_SYNC && ++restarts <= kMaxEnumRestarts) {
            out.clear();
            filters->Reset();
            continue;
        }
        if (hr != S_OK || !filter) break;
        out.push_back(std::move(filter));
    }
    return FAILED(hr) ? hr : S_OK;
}

bool GraphContainsFilter(IFilterGraph* graph, IBaseFilter* filter) {
    if (!filter) return false;
    std::vector<ComPtr<IBaseFilter>> filters;
    if (FAILED(ListFilters(graph, filters))) return false;
    ComPtr<IBaseFilter> wanted = ComPtr<IBaseFilter>::Share(filter);
    for (auto& f : filters) {
        if (IsSameObject(f, wanted)) return true;
    }
    return false;
}

HRESULT AddFilterByClass(IFilterGraph* graph, REFCLSID clsid, const wchar_t* name,
                         ComPtr<IBaseFilter>& out) {
    out.Reset();
    if (!graph) return E_POINTER;
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CreateObject(clsid, filter);
    if (FAILED(hr)) return hr;
    hr = graph->AddFilter(filter.Get(), name);
    if (FAILED(hr)) return hr;
    out = std::move(filter);
    return hr;
}

HRESULT RemoveDownstreamFilters(IFilterGraph* graph, IBaseFilter* filter) {
    if (!graph || !filter) return E_POINTER;
    // Take the pins first: disconnecting may make a filter add or drop pins.
    std::vector<ComPtr<IPin>> pins;
    HRESULT hr = ListPins(filter, pins);
    if (FAILED(hr)) return hr;
    for (auto& pin : pins) {
        ComPtr<IPin> peer;
        if (ConnectedPin(pin.Get(), peer) != S_OK) continue;
        PIN_INFO info{};
        hr = peer->QueryPinInfo(&info);
        if (FAILED(hr)) return hr;
        // QueryPinInfo returns the filter with a reference, taken over here so that every way out
        // releases it.
        ComPtr<IBaseFilter> next = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        if (info.dir != PINDIR_INPUT || !next) continue;
        // Deeper filters go first, since they are found only through the connections of next.
        hr = RemoveDownstreamFilters(graph, next.Get());
        if (FAILED(hr)) return hr;
        // The graph's Disconnect breaks one end only, so both pins need a call.
        graph->Disconnect(peer.Get());
        graph->Disconnect(pin.Get());
        graph->RemoveFilter(next.Get());
    }
    return S_OK;
}

HRESULT StopAllFilters(IFilterGraph* graph) {
    std::vector<ComPtr<IBaseFilter>> filters;
    HRESULT hr = ListFilters(graph, filters);
    if (FAILED(hr)) return hr;
    HRESULT first = S_OK;
    for (auto& filter : filters) {
        HRESULT stopped = filter->Stop();
        if (FAILED(stopped) && SUCCEEDED(first)) first = stopped;
    }
    return first;
}

void StopFailedGraph(IMediaControl* control, IFilterGraph* graph) {
    if (control) control->Stop();
    StopAllFilters(graph);
}

bool TriggerStillPin(ICaptureGraphBuilder2* builder, IBaseFilter* filter) {
    if (!builder || !filter) return false;
    ComPtr<IAMVideoControl> control;
    if (FAILED(filter->QueryInterface(IID_IAMVideoControl, control.PutVoid())) || !control) return false;
    ComPtr<IPin> pin;
    if (builder->FindPin(filter, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE, 0, pin.Put()) != S_OK || !pin)
        return false;
    return SUCCEEDED(control->SetMode(pin.Get(), VideoControlFlag_Trigger));
}
