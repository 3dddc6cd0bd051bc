// What every filter of ours shares: one reference count for the filter and its pins, its class,
// its graph and name, the clock it is given, and the walk over its pins. Each kind of filter
// adds its own state changes and its pins; the interfaces beyond IBaseFilter come from its hooks.
#pragma once

#include <dshow.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "media/com_ptr.h"

class FilterBase : public IBaseFilter {
public:
    explicit FilterBase(const CLSID& clsid);
    virtual ~FilterBase();
    FilterBase(const FilterBase&) = delete;
    FilterBase& operator=(const FilterBase&) = delete;

    // IUnknown (the pins answer on the same count)
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IMediaFilter: the clock (the state changes are the filter's own)
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }

    // The graph the filter belongs to (not held: the graph holds us), or none.
    IFilterGraph* Graph();
    // Tells the graph's event sink, if the filter is in a graph.
    void NotifyEvent(long code, LONG_PTR p1, LONG_PTR p2);

protected:
    // Every pin, in the order EnumPins lists them, each held.
    virtual std::vector<ComPtr<IPin>> Pins() = 0;
    // Interfaces of a kind of filter beyond IBaseFilter; by default those of the filter itself.
    virtual HRESULT QueryKind(REFIID riid, void** out) { return QueryExtra(riid, out); }
    // Interfaces of one filter beyond those of its kind.
    virtual HRESULT QueryExtra(REFIID, void**) { return E_NOINTERFACE; }
    // Called outside the filter's locks after the filter joined (graph) or left (null) a graph.
    virtual void OnJoinGraph(IFilterGraph*) {}
    ComPtr<IReferenceClock> Clock();

private:
    CLSID clsid_;
    std::atomic<ULONG> refs_{1};
    std::mutex memberLock_;  // graph, name and clock
    IFilterGraph* graph_ = nullptr;
    std::wstring name_;
    ComPtr<IReferenceClock> clock_;
};

// A filter without a stream of its own (analog links, a probe, test devices): it only keeps
// the state it is told.
class StreamlessFilter : public FilterBase {
public:
    using FilterBase::FilterBase;

    STDMETHODIMP Stop() override { state_ = State_Stopped; return S_OK; }
    STDMETHODIMP Pause() override { state_ = State_Paused; return S_OK; }
    STDMETHODIMP Run(REFERENCE_TIME) override { state_ = State_Running; return S_OK; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }

private:
    std::atomic<FILTER_STATE> state_{State_Stopped};
};
