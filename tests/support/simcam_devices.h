// Sets up the simulated devices a test needs before it starts the code under test:
//   UseSimulatedDevices({SimCamera(), SimCamera("Second Camera", simcam::kNoStillPin), SimMicrophone()});
// writes the device set into simcam's registry key and registers simcam.dll again,
// so the platform's device enumeration lists exactly these devices, in this order.
#pragma once

#include "simcam/device_config.h"

#include <string>
#include <vector>

struct SimDevice {
    simcam::DeviceKind Kind = simcam::DeviceKind::Camera;
    std::string FriendlyName;
    unsigned long Flags = 0;  // simcam::DeviceFlags
};

SimDevice SimCamera(const std::string& friendlyName = "Orvanta NB PC Camera", unsigned long flags = 0);
SimDevice SimMicrophone(const std::string& friendlyName = "Orvanta NB PC Microphone", unsigned long flags = 0);

// False (with the reason on stderr) when the registry or the registration failed.
bool UseSimulatedDevices(const std::vector<SimDevice>& devices);
// The default set: one camera with a still pin and one microphone.
bool UseDefaultSimulatedDevices();
