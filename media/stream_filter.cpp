/*
 * Keeps the filter's state and its pins, and passes control from inputs to outputs. Stop and Pause
 * decommit and commit the output allocators around the subclass's own OnStop and OnPause; end of
 * stream and flushes that reach an input go on to every output, except that a renderer reports the
 * end to the graph instead. filterLock_ guards the state and the pin lists and is not recursive,
 * so downstream calls work on a copy of the list with the lock released.
 */
#include "media/stream_filter.h"

#include <new>

#include "media/object_creation.h"

// ---- filter ----

StreamFilter::StreamFilter(const CLSID& clsid) : FilterBase(clsid) {}
StreamFilter::~StreamFilter() = default;

HRESULT StreamFilter::QueryKind(REFIID riid, void** out) {
    if (riid == IID_IAMFilterMiscFlags && OffersMiscFlags()) {
        *out = static_cast<IAMFilterMiscFlags*>(this);
        AddRef();
        return S_OK;
    }
    return QueryExtra(riid, out);
}

FILTER_STATE StreamFilter::State() {
    std::lock_guard<std::mutex> g(filterLock_);
    return state_;
}

STDMETHODIMP StreamFilter::Stop() {
    // Copied so that the pins are deactivated without filterLock_, which a streaming thread needs
    // when it asks for State().
    std::vector<StreamOutputPin*> outputs;
    {
        std::lock_guard<std::mutex> g(filterLock_);
        if (state_ == State_Stopped) return S_OK;
        // Set before the decommit, so input pins already refuse new samples, apart from those that
        // receive in any state.
        state_ = State_Stopped;
        for (auto& p : outputs_) outputs.push_back(p.get());
    }
    // Decommitting releases a streaming thread waiting for a buffer.
    for (StreamOutputPin* p : outputs) p->Deactivate();
    // Runs without filterLock_ and after the decommit, so a subclass can wait here for a lock its
    // streaming thread holds.
    OnStop();
    return S_OK;
}

STDMETHODIMP StreamFilter::Pause() {
    // Held through OnPause as well: an override must use LockedState, since State() or Outputs()
    // would lock the same mutex again.
    std::lock_guard<std::mutex> g(filterLock_);
    if (state_ == State_Stopped) {
        for (auto& p : outputs_) {
            HRESULT hr = p->Activate();
            if (FAILED(hr)) return hr;
        }
        HRESULT hr = OnPause(state_);
        if (FAILED(hr)) {
            // The state is still Stopped, so the allocators go back to match it.
            for (auto& p : outputs_) p->Deactivate();
            return hr;
        }
    }
    state_ = State_Paused;
    return S_OK;
}

STDMETHODIMP StreamFilter::Run(REFERENCE_TIME) {
    FILTER_STATE now = State();
    // The first start commits the allocators through Pause. Pause takes filterLock_ itself, so the
    // lock is taken here only afterwards.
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
    // State changes finish within their own calls, so there is nothing to wait for and the timeout
    // is not used.
    return S_OK;
}

std::vector<ComPtr<IPin>> StreamFilter::Pins() {
    std::lock_guard<std::mutex> g(filterLock_);
    std::vector<ComPtr<IPin>> pins;
    for (auto& p : inputs_) pins.push_back(ComPtr<IPin>::Share(p.get()));
    for (auto& p : outputs_) pins.push_back(ComPtr<IPin>::Share(p.get()));
    return pins;
}

void StreamFilter::EndOfInput(size_t) {
    if (IsRenderer()) {
        if (State() == State_Running) NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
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
    // The index is the pin's place in the list, 0 for the first; the pin passes it back in
    // CheckInput and ReceiveSample.
    inputs_.push_back(std::make_unique<StreamInputPin>(this, inputs_.size(), name));
    return inputs_.back().get();
}

StreamInputPin* StreamFilter::AddInput(std::unique_ptr<StreamInputPin> pin) {
    std::lock_guard<std::mutex> g(filterLock_);
    // A ready-made pin brings its own index, which must fit its place here.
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
        // A caller's reference counts on the filter and does not keep the pin itself alive, so the
        // pin is set aside until the filter goes. Its name is free again at once.
        removed_.push_back(std::move(*it));
        outputs_.erase(it);
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

// The plain pointers stay valid after the lock is released, because removed pins are kept too.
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
