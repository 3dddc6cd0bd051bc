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

// What the simulated devices recorded. deviceIndex is the position in the list given
// to UseSimulatedDevices (the default camera is 0).
// The crossbar at this depth (0 = next to the camera) of a camera with an analog input:
// the input routed to an output (-1 when none, -2 when nothing was recorded) and its
// call log "CanRoute(o,i)=hr;Route(o,i)=hr;..." (hr in hexadecimal).
long CrossbarRoutedInput(size_t deviceIndex, int depth, long output);
std::string CrossbarCallLog(size_t deviceIndex, int depth);
// The old-style capture dialogs of a camera: how often "Format", "Source" or "Display"
// was shown, and the last one with its answer ("Format:OK", "Source:Cancel").
unsigned long VfwDialogShownCount(size_t deviceIndex, const std::string& dialog);
std::string VfwDialogLast(size_t deviceIndex);
