// Filters without a data stream of their own: the simulated crossbar and TV tuner.
#pragma once

#include "simcam/analog_pin.h"
#include "media/com_ptr.h"
#include "media/filter_base.h"

#include <dshow.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// IBaseFilter for filters whose pins only link (no samples).
class PassiveFilter : public StreamlessFilter {
public:
    explicit PassiveFilter(const CLSID& clsid);
    virtual ~PassiveFilter();
    PassiveFilter(const PassiveFilter&) = delete;
    PassiveFilter& operator=(const PassiveFilter&) = delete;

    // The index-th pin of one direction.
    AnalogPin* PinOf(PIN_DIRECTION dir, size_t index) const;

protected:
    std::vector<ComPtr<IPin>> Pins() override;
    AnalogPin* AddPin(const std::wstring& name, PIN_DIRECTION dir, MediaType type);

private:
    std::vector<std::unique_ptr<AnalogPin>> pins_;
};

struct CrossbarPinSpec {
    long Type;     // PhysicalConnectorType
    long Related;  // index of the related pin on the same side, -1 when none
};

ComPtr<IBaseFilter> CreateCrossbar(const std::wstring& recordKey, const std::vector<CrossbarPinSpec>& inputs,
                                   const std::vector<CrossbarPinSpec>& outputs);
ComPtr<IBaseFilter> CreateTvTuner();
