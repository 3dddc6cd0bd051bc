// Sets up the simulated devices a test needs before it starts the code under test:
//   UseSimulatedDevices({SimCamera(), SimCamera("Second Camera", simcam::kNoStillPin), SimMicrophone()});
// writes the device set into simcam's registry key and registers simcam.dll again,
// so the platform's device enumeration lists exactly these devices, in this order.
#pragma once

#include "simcam/device_config.h"
#include "tests/support/program_runner.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct SimDevice {
    simcam::DeviceKind Kind = simcam::DeviceKind::Camera;
    std::string FriendlyName;
    unsigned long Flags = 0;  // simcam::DeviceFlags
    long ClockPercent = 0;    // a camera whose clock runs this many percent fast (negative: slow)
};

SimDevice SimCamera(const std::string& friendlyName = "Orvanta NB PC Camera", unsigned long flags = 0);
SimDevice SimMicrophone(const std::string& friendlyName = "Orvanta NB PC Microphone", unsigned long flags = 0);

// A simulated MPEG-2 encoder (simcam::EncoderFlags) or multiplexer, listed in the platform's
// encoder or multiplexer category.
inline SimDevice SimEncoder(const std::string& friendlyName = "SimCam MPEG-2 Encoder", unsigned long flags = 0) {
    return SimDevice{simcam::DeviceKind::Encoder, friendlyName, flags};
}
inline SimDevice SimMultiplexer(const std::string& friendlyName = "SimCam MPEG-2 Multiplexer") {
    return SimDevice{simcam::DeviceKind::Multiplexer, friendlyName, 0};
}

// A simulated video compressor (RGB24 in, YUY2 out; simcam::CompressorFlags), listed in the platform's video compressor
// category under this name.
inline SimDevice SimCompressor(const std::string& friendlyName = "SimCam MPEG4 Enc", unsigned long flags = 0) {
    return SimDevice{simcam::DeviceKind::Compressor, friendlyName, flags};
}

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

// The companion stand-in (simcam-companion.exe; see simcam/companion/companion_protocol.h)
// started for one test: it creates the device table "MyFileMappingObject" listing the
// simulated cameras' display names and, unless Window is false, owns the "SNOWPEA" window.
struct CompanionOptions {
    bool ListCameras = true;
    bool Duplicate = false;                 // every camera listed twice
    std::vector<std::string> ExtraEntries;  // listed after the cameras
    long Count = -1;                        // the number of entries written (-1: as listed)
    bool Window = true;
    bool PressSendsCapture = false;  // a press posts the companion capture message, not the snapshot one
};

class SimCompanion {
public:
    SimCompanion() = default;
    ~SimCompanion();  // stops a companion still running
    SimCompanion(const SimCompanion&) = delete;
    SimCompanion& operator=(const SimCompanion&) = delete;

    // Starts it and waits until its table and window are in place; false otherwise.
    bool Start(const CompanionOptions& options = CompanionOptions());
    // Closes its window and waits for it to end; false when it did not end in time.
    bool Stop(DWORD* exitCode = nullptr);
    // Its window: "SNOWPEA", or the hidden one without it.
    HWND Window() const { return window_; }
    // The lines of its log so far.
    std::vector<std::string> Log() const;
    // Waits until the log holds this line; false on timeout.
    bool WaitForLogLine(const std::string& line, DWORD timeoutMs) const;

private:
    ProgramRunner program_;
    std::string logPath_;
    HWND window_ = nullptr;
    bool running_ = false;
};

struct CompanionTableEntry {
    std::wstring Name;
    uint32_t Flag = 0;
};
// Reads the device table as a source sees it (all 15 entry slots and the count);
// false when there is no table.
bool ReadCompanionTable(std::vector<CompanionTableEntry>* entries, uint32_t* count);

// Presses the simulated camera's snapshot button; false when no companion runs.
bool PressSnapshotButton();
