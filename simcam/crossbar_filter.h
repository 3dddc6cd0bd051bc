// Filters without a data stream of their own: the simulated crossbar and TV tuner.
#pragma once

#include "simcam/analog_pin.h"
#include "media/com_ptr.h"
#include "media/filter_base.h"

#include <dshow.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// IBaseFilter for filters whose pins only link (no samples).
class PassiveFilter : public FilterBase {
public:
    explicit PassiveFilter(const CLSID& clsid);
    virtual ~PassiveFilter();
    PassiveFilter(const PassiveFilter&) = delete;
    PassiveFilter& operator=(const PassiveFilter&) = delete;

    // The index-th pin of one direction.
    AnalogPin* PinOf(PIN_DIRECTION dir, size_t index) const;

    STDMETHODIMP Stop() override { state_ = State_Stopped; return S_OK; }
    STDMETHODIMP Pause() override { state_ = State_Paused; return S_OK; }
    STDMETHODIMP Run(REFERENCE_TIME) override { state_ = State_Running; return S_OK; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override;

protected:
    std::vector<ComPtr<IPin>> Pins() override;
    AnalogPin* AddPin(const std::wstring& name, PIN_DIRECTION dir, MediaType type);

private:
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::vector<std::unique_ptr<AnalogPin>> pins_;
};

struct CrossbarPinSpec {
    long Type;     // PhysicalConnectorType
    long Related;  // index of the related pin on the same side, -1 when none
};

ComPtr<IBaseFilter> CreateCrossbar(const std::wstring& recordKey, const std::vector<CrossbarPinSpec>& inputs,
                                   const std::vector<CrossbarPinSpec>& outputs);
ComPtr<IBaseFilter> CreateTvTuner();
