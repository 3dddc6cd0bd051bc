#include "media/stream_filter.h"

#include <new>

#include "media/enumerators.h"
#include "media/object_creation.h"

// ---- filter ----

StreamFilter::StreamFilter(const CLSID& clsid) : clsid_(clsid) {}
StreamFilter::~StreamFilter() = default;

STDMETHODIMP StreamFilter::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
        *out = static_cast<IBaseFilter*>(this);
    } else if (riid == IID_IAMFilterMiscFlags && OffersMiscFlags()) {
        *out = static_cast<IAMFilterMiscFlags*>(this);
    } else {
        return QueryExtra(riid, out);
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) StreamFilter::Release() {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP StreamFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

FILTER_STATE StreamFilter::State() {
    std::lock_guard<std::mutex> g(filterLock_);
    return state_;
}

STDMETHODIMP StreamFilter::Stop() {
    std::vector<StreamOutputPin*> outputs;
    {
        std::lock_guard<std::mutex> g(filterLock_);
        if (state_ == State_Stopped) return S_OK;
        state_ = State_Stopped;
        for (auto& p : outputs_) outputs.push_back(p.get());
    }
    // Decommitting releases a streaming thread waiting for a buffer.
    for (StreamOutputPin* p : outputs) p->Deactivate();
    OnStop();
    return S_OK;
}

STDMETHODIMP StreamFilter::Pause() {
    std::lock_guard<std::mutex> g(filterLock_);
    if (state_ == State_Stopped) {
        for (auto& p : outputs_) {
            HRESULT hr = p->Activate();
            if (FAILED(hr)) return hr;
        }
        HRESULT hr = OnPause(state_);
        if (FAILED(hr)) {
            for (auto& p : outputs_) p->Deactivate();
            return hr;
        }
    }
    state_ = State_Paused;
    return S_OK;
}

STDMETHODIMP StreamFilter::Run(REFERENCE_TIME) {
    FILTER_STATE now = State();
    if (now == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    std::lock_guard<std::mutex> g(filterLock_);
    state_ = State_Running;
    return S_OK;
}

STDMETHODIMP StreamFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = State();
    return S_OK;
}

STDMETHODIMP StreamFilter::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::mutex> g(filterLock_);
    clock_ = ComPtr<IReferenceClock>::Share(clock);
    return S_OK;
}

STDMETHODIMP StreamFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    std::lock_guard<std::mutex> g(filterLock_);
    *clock = ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}

std::vector<ComPtr<IPin>> StreamFilter::PinList() {
    std::vector<ComPtr<IPin>> pins;
    for (auto& p : inputs_) pins.push_back(ComPtr<IPin>::Share(p.get()));
    for (auto& p : outputs_) pins.push_back(ComPtr<IPin>::Share(p.get()));
    return pins;
}

STDMETHODIMP StreamFilter::EnumPins(IEnumPins** out) {
    std::lock_guard<std::mutex> g(filterLock_);
    return CreatePinEnumerator(PinList(), out);
}

STDMETHODIMP StreamFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    std::lock_guard<std::mutex> g(filterLock_);
    for (auto& p : inputs_)
        if (p->Name() == id) *pin = p.get();
    for (auto& p : outputs_)
        if (p->Name() == id) *pin = p.get();
    if (!*pin) return VFW_E_NOT_FOUND;
    (*pin)->AddRef();
    return S_OK;
}

STDMETHODIMP StreamFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard<std::mutex> g(filterLock_);
    lstrcpynW(info->achName, name_.c_str(), MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

STDMETHODIMP StreamFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard<std::mutex> g(filterLock_);
    graph_ = graph;
    name_ = name ? name : L"";
    return S_OK;
}

void StreamFilter::EndOfInput(size_t) {
    if (IsRenderer()) {
        if (State() == State_Running) Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
        return;
    }
    for (StreamOutputPin* p : Outputs()) p->DeliverEndOfStream();
}

void StreamFilter::BeginFlush() {
    for (StreamOutputPin* p : Outputs()) p->DeliverBeginFlush();
}

void StreamFilter::EndFlush() {
    for (StreamOutputPin* p : Outputs()) p->DeliverEndFlush();
}

StreamInputPin* StreamFilter::AddInput(const std::wstring& name) {
    std::lock_guard<std::mutex> g(filterLock_);
    inputs_.push_back(std::make_unique<StreamInputPin>(this, inputs_.size(), name));
    return inputs_.back().get();
}

StreamInputPin* StreamFilter::AddInput(std::unique_ptr<StreamInputPin> pin) {
    std::lock_guard<std::mutex> g(filterLock_);
    inputs_.push_back(std::move(pin));
    return inputs_.back().get();
}

StreamOutputPin* StreamFilter::AddOutput(const std::wstring& name, std::vector<MediaType> types,
                                         long bufferSize) {
    std::lock_guard<std::mutex> g(filterLock_);
    outputs_.push_back(std::make_unique<StreamOutputPin>(this, name, std::move(types), bufferSize));
    return outputs_.back().get();
}

StreamOutputPin* StreamFilter::AddOutput(std::unique_ptr<StreamOutputPin> pin) {
    std::lock_guard<std::mutex> g(filterLock_);
    outputs_.push_back(std::move(pin));
    return outputs_.back().get();
}

HRESULT StreamFilter::RemoveOutput(const std::wstring& name) {
    std::lock_guard<std::mutex> g(filterLock_);
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
        if ((*it)->Name() != name) continue;
        if ((*it)->Connected()) return VFW_E_ALREADY_CONNECTED;
        removed_.push_back(std::move(*it));
        outputs_.erase(it);
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

std::vector<StreamOutputPin*> StreamFilter::Outputs() {
    std::lock_guard<std::mutex> g(filterLock_);
    std::vector<StreamOutputPin*> out;
    for (auto& p : outputs_) out.push_back(p.get());
    return out;
}

StreamOutputPin* StreamFilter::OutputByName(const std::wstring& name) {
    std::lock_guard<std::mutex> g(filterLock_);
    for (auto& p : outputs_)
        if (p->Name() == name) return p.get();
    return nullptr;
}

void StreamFilter::Notify(long code, LONG_PTR p1, LONG_PTR p2) {
    IFilterGraph* graph = nullptr;
    {
        std::lock_guard<std::mutex> g(filterLock_);
        graph = graph_;
        if (graph) graph->AddRef();
    }
    if (!graph) return;
    ComPtr<IFilterGraph> held = ComPtr<IFilterGraph>::Adopt(graph);
    ComPtr<IMediaEventSink> sink;
    if (SUCCEEDED(held.As(sink))) sink->Notify(code, p1, p2);
}
