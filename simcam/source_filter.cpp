#include "simcam/source_filter.h"

#include "simcam/device_config.h"

#include <cstring>

SourceFilter::SourceFilter(const CLSID& clsid) : FilterBase(clsid) {}

SourceFilter::~SourceFilter() {
    for (auto& pin : pins_) pin->Deactivate();
}

HRESULT SourceFilter::QueryKind(REFIID riid, void** out) {
    if (riid == IID_IPersistPropertyBag) *out = static_cast<IPersistPropertyBag*>(this);
    else if (riid == IID_IAMFilterMiscFlags) *out = static_cast<IAMFilterMiscFlags*>(this);
    else return QueryExtra(riid, out);
    AddRef();
    return S_OK;
}

STDMETHODIMP SourceFilter::Stop() {
    std::lock_guard<std::mutex> g(stateLock_);
    // Deactivate may wait up to 5 seconds per pin for its thread, and stateLock_ stays held
    // meanwhile.
    for (auto& pin : pins_) pin->Deactivate();
    state_ = State_Stopped;
    return S_OK;
}

STDMETHODIMP SourceFilter::Pause() {
    std::lock_guard<std::mutex> g(stateLock_);
    // From stopped, the allocators are committed; from running, threads are only signalled and
    // allocators stay committed. Pausing twice changes nothing.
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
    const ComPtr<IReferenceClock> clock = Clock();
    for (auto& pin : pins_) pin->StartStreaming(start, clock.Get());
    state_ = State_Running;
    return S_OK;
}

STDMETHODIMP SourceFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return state_ == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

std::vector<ComPtr<IPin>> SourceFilter::Pins() {
    std::vector<ComPtr<IPin>> pins;
    for (auto& pin : pins_) pins.push_back(ComPtr<IPin>::Share(pin.get()));
    for (auto& pin : analogPins_) pins.push_back(ComPtr<IPin>::Share(pin.get()));
    return pins;
}

STDMETHODIMP SourceFilter::Load(IPropertyBag* bag, IErrorLog*) {
    if (!bag) return E_POINTER;
    if (Graph()) return E_UNEXPECTED;  // the device is chosen before the filter joins a graph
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
    // The list owns the pin; the returned pointer survives later additions, but not ClearPins.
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
    // Only addresses are compared, so a foreign pin is never dereferenced and yields null, as does
    // an analog pin.
    for (auto& p : pins_)
        if (static_cast<IPin*>(p.get()) == pin) return p.get();
    return nullptr;
}
