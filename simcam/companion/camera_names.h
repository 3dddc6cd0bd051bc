// The display names of the simulated cameras in the platform's video input category,
// in enumeration order: what the TWAIN source compares with the device table.
#pragma once

#include <string>
#include <vector>

namespace simcam::companion {

std::vector<std::wstring> SimulatedCameraDisplayNames();

}  // namespace simcam::companion
