/*
 * Does the work of ControlStream with the platform builder's FindPin: it collects the filters,
 * sets the start and stop on their matching output pins, and keeps a record of the call. The lock
 * covers only the list of records, not the calls into the graph, and Calls hands out a copy, so a
 * test can read it while the builder stays in use.
 */
#include "tests/app/recording/stream_control_builder.h"

#include "media/filters.h"

StreamControlBuilder::StreamControlBuilder(ComPtr<ICaptureGraphBuilder2> platform) : ForwardingBuilder(platform) {}

std::vector<StreamControlCall> StreamControlBuilder::Calls() const {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

STDMETHODIMP StreamControlBuilder::ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                                 REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                                 WORD stopCookie) {
    StreamControlCall call;
    if (category) call.Category = *category;
    if (type) call.Type = *type;
    call.HasFilter = filter != nullptr;
    call.HasStart = start != nullptr;
    call.HasStop = stop != nullptr;
    if (start) call.Start = *start;
    if (stop) call.Stop = *stop;
    call.StartCookie = startCookie;
    call.StopCookie = stopCookie;

    ComPtr<IGraphBuilder> graph;
    HRESULT hr = platform_->GetFiltergraph(graph.Put());
    std::vector<ComPtr<IBaseFilter>> filters;
    if (filter) {
        filters.push_back(ComPtr<IBaseFilter>::Share(filter));
    } else if (SUCCEEDED(hr)) {
        hr = ListFilters(graph.Get(), filters);
    }
    if (ComPtr<IMediaControl> control = graph.As<IMediaControl>()) {
        OAFilterState state = State_Stopped;
        control->GetState(0, &state);
        call.GraphState = static_cast<FILTER_STATE>(state);
    }
    for (const ComPtr<IBaseFilter>& f : filters) {
        // The index runs until FindPin has no further match. A pin without stream control is
        // passed over rather than ending the search, so the ones behind it are still reached.
        for (int i = 0;; ++i) {
            ComPtr<IPin> pin;
            if (platform_->FindPin(f.Get(), PINDIR_OUTPUT, category, type, FALSE, i, pin.Put()) != S_OK || !pin) break;
            ComPtr<IAMStreamControl> control = pin.As<IAMStreamControl>();
            if (!control) continue;
            control->StartAt(start, startCookie);
            control->StopAt(stop, FALSE, stopCookie);
            ++call.PinsControlled;
        }
    }
    // An error from the graph comes first, even if pins were set; otherwise one controlled pin is
    // enough for success, and none gives E_FAIL.
    call.Result = FAILED(hr) ? hr : call.PinsControlled > 0 ? S_OK : E_FAIL;
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back(call);
    return call.Result;
}
