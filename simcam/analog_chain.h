// The simulated analog front end of a camera with an analog video input: one or two
// crossbars (IAMCrossbar) and optionally a TV tuner (IAMTVTuner) upstream of them.
// The camera builds the chain when it joins a graph, so the platform's graph walks
// from its analog input pin to the crossbars as it would for a capture card.
//
// Every crossbar records CanRoute and Route calls and its current routing under
//   HKCU\Software\Orvanta\SimCam\Crossbars\<device id>-<depth>
// (depth 0 is next to the camera): REG_DWORD "Output<o>" = routed input (0xFFFFFFFF
// when none) and REG_SZ "Log" = "CanRoute(o,i)=hr;Route(o,i)=hr;..." (the newest calls).
#pragma once

#include "simcam/device_config.h"
#include "media/com_ptr.h"

#include <dshow.h>

#include <vector>

namespace simcam {

constexpr wchar_t kCrossbarsKey[] = L"Software\\Orvanta\\SimCam\\Crossbars";

// Input layouts (PhysicalConnectorType per crossbar input).
struct AnalogChain {
    std::vector<ComPtr<IBaseFilter>> Filters;  // crossbars nearest first, then the tuner
};

// Adds the chain of this device to the graph and connects its last crossbar output to
// the camera's analog video input. Returns the filters added (empty on failure).
AnalogChain BuildAnalogChain(IFilterGraph* graph, const DeviceConfig& device, IPin* cameraAnalogIn);

}  // namespace simcam
