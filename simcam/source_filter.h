// What every simulated device filter shares: filter state, clock, graph membership,
// its pins, and binding to a configured device through the moniker's property bag.
#pragma once

#include "simcam/analog_pin.h"
#include "simcam/stream_pin.h"
#include "media/com_object.h"
#include "media/com_ptr.h"

#include <dshow.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SourceFilter : public IBaseFilter, public IPersistPropertyBag, public IAMFilterMiscFlags {
public:
    explicit SourceFilter(const CLSID& clsid);
    virtual ~SourceFilter();
    SourceFilter(const SourceFilter&) = delete;
    SourceFilter& operator=(const SourceFilter&) = delete;

    FILTER_STATE State() const { return state_; }
    size_t PinCount() const { return pins_.size(); }
    StreamPin* PinAt(size_t i) const { return i < pins_.size() ? pins_[i].get() : nullptr; }
    StreamPin* PinByCategory(const GUID& category) const;
    StreamPin* PinFromInterface(IPin* pin) const;
    // Tells the graph that streaming failed.
    void NotifyEvent(long code, LONG_PTR p1, LONG_PTR p2);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
    // IPersistPropertyBag
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }
    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // The graph the filter belongs to (not held), or none.
    IFilterGraph* Graph() const { return graph_; }

protected:
    // Builds the pins for a configured device; called at creation and by Load.
    virtual HRESULT LoadDevice(const std::wstring& id) = 0;
    virtual HRESULT QueryExtra(REFIID riid, void** out);
    // Called outside the filter's lock after the filter joined (graph) or left (null) a graph.
    virtual void OnJoinGraph(IFilterGraph*) {}
    void ClearPins() { pins_.clear(); analogPins_.clear(); }
    StreamPin* AddPin(PinSpec spec);
    AnalogPin* AddAnalogInput(const std::wstring& name, const GUID& category, MediaType type);

    std::mutex stateLock_;

private:
    CLSID clsid_;
    std::atomic<ULONG> refs_{1};
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;
    ComPtr<IReferenceClock> clock_;
    IFilterGraph* graph_ = nullptr;  // the graph holds us, not the other way round
    wchar_t name_[MAX_FILTER_NAME] = {};
    std::vector<std::unique_ptr<StreamPin>> pins_;
    std::vector<std::unique_ptr<AnalogPin>> analogPins_;  // listed after the stream pins
};

