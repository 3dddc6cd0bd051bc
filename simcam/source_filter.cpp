#include "simcam/source_filter.h"

#include "simcam/device_config.h"
#include "media/enumerators.h"

#include <cstring>

SourceFilter::SourceFilter(const CLSID& clsid) : clsid_(clsid) { ++g_objectCount; }

SourceFilter::~SourceFilter() {
    for (auto& pin : pins_) pin->Deactivate();
    --g_objectCount;
}

STDMETHODIMP SourceFilter::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
        *out = static_cast<IBaseFilter*>(this);
    else if (riid == IID_IPersistPropertyBag) *out = static_cast<IPersistPropertyBag*>(this);
    else if (riid == IID_IAMFilterMiscFlags) *out = static_cast<IAMFilterMiscFlags*>(this);
    else return QueryExtra(riid, out);
    AddRef();
    return S_OK;
}

HRESULT SourceFilter::QueryExtra(REFIID, void**) { return E_NOINTERFACE; }

STDMETHODIMP_(ULONG) SourceFilter::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) SourceFilter::Release() {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP SourceFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

STDMETHODIMP SourceFilter::Stop() {
    std::lock_guard<std::mutex> g(stateLock_);
    for (auto& pin : pins_) pin->Deactivate();
    state_ = State_Stopped;
    return S_OK;
}

STDMETHODIMP SourceFilter::Pause() {
    std::lock_guard<std::mutex> g(stateLock_);
    if (state_ == State_Stopped) {
        for (auto& pin : pins_) pin->Activate();
    } else if (state_ == State_Running) {
        for (auto& pin : pins_) pin->StopStreaming();
    }
    state_ = State_Paused;
    return VFW_S_CANT_CUE;  // a live source delivers nothing while paused
}

STDMETHODIMP SourceFilter::Run(REFERENCE_TIME start) {
    std::lock_guard<std::mutex> g(stateLock_);
    if (state_ == State_Stopped)
        for (auto& pin : pins_) pin->Activate();
    start_ = start;
    for (auto& pin : pins_) pin->StartStreaming(start, clock_.Get());
    state_ = State_Running;
    return S_OK;
}

STDMETHODIMP SourceFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return state_ == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP SourceFilter::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::mutex> g(stateLock_);
    clock_ = ComPtr<IReferenceClock>::Share(clock);
    return S_OK;
}

STDMETHODIMP SourceFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    std::lock_guard<std::mutex> g(stateLock_);
    *clock = ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}

STDMETHODIMP SourceFilter::EnumPins(IEnumPins** out) {
    if (!out) return E_POINTER;
    std::vector<ComPtr<IPin>> pins;
    for (auto& pin : pins_) pins.push_back(ComPtr<IPin>::Share(pin.get()));
    for (auto& pin : analogPins_) pins.push_back(ComPtr<IPin>::Share(pin.get()));
    return CreatePinEnumerator(pins, out);
}

STDMETHODIMP SourceFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    for (auto& p : pins_)
        if (p->Spec().Name == id) {
            *pin = p.get();
            p->AddRef();
            return S_OK;
        }
    for (auto& p : analogPins_)
        if (p->Name() == id) {
            *pin = p.get();
            p->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP SourceFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    lstrcpynW(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

STDMETHODIMP SourceFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    {
        std::lock_guard<std::mutex> g(stateLock_);
        graph_ = graph;
        lstrcpynW(name_, name ? name : L"", MAX_FILTER_NAME);
    }
    OnJoinGraph(graph);
    return S_OK;
}

STDMETHODIMP SourceFilter::Load(IPropertyBag* bag, IErrorLog*) {
    if (!bag) return E_POINTER;
    if (graph_) return E_UNEXPECTED;  // the device is chosen before the filter joins a graph
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    std::wstring id;
    if (SUCCEEDED(bag->Read(simcam::kDeviceIdProperty, &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal)
        id = v.bstrVal;
    VariantClear(&v);
    return LoadDevice(id);
}

StreamPin* SourceFilter::AddPin(PinSpec spec) {
    pins_.push_back(std::make_unique<StreamPin>(this, std::move(spec)));
    return pins_.back().get();
}

AnalogPin* SourceFilter::AddAnalogInput(const std::wstring& name, const GUID& category, MediaType type) {
    analogPins_.push_back(std::make_unique<AnalogPin>(this, name, PINDIR_INPUT, category, std::move(type)));
    return analogPins_.back().get();
}

StreamPin* SourceFilter::PinByCategory(const GUID& category) const {
    for (auto& p : pins_)
        if (p->Spec().Category == category) return p.get();
    return nullptr;
}

StreamPin* SourceFilter::PinFromInterface(IPin* pin) const {
    for (auto& p : pins_)
        if (static_cast<IPin*>(p.get()) == pin) return p.get();
    return nullptr;
}

void SourceFilter::NotifyEvent(long code, LONG_PTR p1, LONG_PTR p2) {
    IFilterGraph* graph = graph_;
    if (!graph) return;
    ComPtr<IMediaEventSink> sink;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.PutVoid())))
        sink->Notify(code, p1, p2);
}
