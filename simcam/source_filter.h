// What every simulated device filter shares: filter state, clock, graph membership,
// its pins, and binding to a configured device through the moniker's property bag.
#pragma once

#include "simcam/analog_pin.h"
#include "simcam/stream_pin.h"
#include "media/com_ptr.h"
#include "media/filter_base.h"

#include <dshow.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SourceFilter : public FilterBase, public IPersistPropertyBag, public IAMFilterMiscFlags {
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

    // IUnknown, answered by the base for the property bag and misc flags as well
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return FilterBase::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return FilterBase::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return FilterBase::Release(); }
    // IPersist, which the property bag shares
    STDMETHODIMP GetClassID(CLSID* clsid) override { return FilterBase::GetClassID(clsid); }

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    // IPersistPropertyBag
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }
    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

protected:
    // Builds the pins for a configured device; called at creation and by Load.
    virtual HRESULT LoadDevice(const std::wstring& id) = 0;
    HRESULT QueryKind(REFIID riid, void** out) override;
    std::vector<ComPtr<IPin>> Pins() override;
    void ClearPins() { pins_.clear(); analogPins_.clear(); }
    StreamPin* AddPin(PinSpec spec);
    AnalogPin* AddAnalogInput(const std::wstring& name, const GUID& category, MediaType type);

    std::mutex stateLock_;

private:
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;
    std::vector<std::unique_ptr<StreamPin>> pins_;
    std::vector<std::unique_ptr<AnalogPin>> analogPins_;  // listed after the stream pins
};

