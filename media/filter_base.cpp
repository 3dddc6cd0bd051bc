#include "media/filter_base.h"

#include "media/com_object.h"
#include "media/enumerators.h"

FilterBase::FilterBase(const CLSID& clsid) : clsid_(clsid) { ++g_objectCount; }
FilterBase::~FilterBase() { --g_objectCount; }

STDMETHODIMP FilterBase::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
        *out = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    return QueryKind(riid, out);
}

STDMETHODIMP_(ULONG) FilterBase::Release() {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP FilterBase::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

STDMETHODIMP FilterBase::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::mutex> g(memberLock_);
    clock_ = ComPtr<IReferenceClock>::Share(clock);
    return S_OK;
}

STDMETHODIMP FilterBase::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    *clock = Clock().Detach();
    return S_OK;
}

ComPtr<IReferenceClock> FilterBase::Clock() {
    std::lock_guard<std::mutex> g(memberLock_);
    return clock_;
}

STDMETHODIMP FilterBase::EnumPins(IEnumPins** out) {
    if (!out) return E_POINTER;
    return CreatePinEnumerator(Pins(), out);
}

STDMETHODIMP FilterBase::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    for (ComPtr<IPin>& p : Pins()) {
        LPWSTR name = nullptr;
        if (FAILED(p->QueryId(&name))) continue;
        const bool same = lstrcmpW(name, id) == 0;
        CoTaskMemFree(name);
        if (same) {
            *pin = p.Detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP FilterBase::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard<std::mutex> g(memberLock_);
    lstrcpynW(info->achName, name_.c_str(), MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

STDMETHODIMP FilterBase::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    {
        std::lock_guard<std::mutex> g(memberLock_);
        graph_ = graph;
        name_ = name ? name : L"";
    }
    OnJoinGraph(graph);
    return S_OK;
}

IFilterGraph* FilterBase::Graph() {
    std::lock_guard<std::mutex> g(memberLock_);
    return graph_;
}

void FilterBase::NotifyEvent(long code, LONG_PTR p1, LONG_PTR p2) {
    ComPtr<IFilterGraph> graph;
    {
        std::lock_guard<std::mutex> g(memberLock_);
        graph = ComPtr<IFilterGraph>::Share(graph_);
    }
    if (!graph) return;
    ComPtr<IMediaEventSink> sink;
    if (SUCCEEDED(graph.As(sink))) sink->Notify(code, p1, p2);
}
