// Which simulated devices exist: one subkey per device under
//   HKCU\Software\Orvanta\SimCam\Devices\<id>
// with the values Kind (REG_SZ "camera", "microphone", "encoder", "multiplexer" or "compressor"), FriendlyName (REG_SZ) and
// Flags (REG_DWORD, the variant bits below). Subkeys are taken in name order. A camera may also
// have ClockPercent (REG_DWORD, signed): its clock runs that many percent fast (negative: slow),
// so it delivers that many more (fewer) frames a second than its format states.
// Without the Devices key the default set applies: one camera with a still pin and one microphone.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

namespace simcam {

constexpr wchar_t kDevicesKey[] = L"Software\\Orvanta\\SimCam\\Devices";
constexpr wchar_t kDefaultCameraName[] = L"Orvanta NB PC Camera";
constexpr wchar_t kDefaultMicrophoneName[] = L"Orvanta NB PC Microphone";
// The moniker property that tells a bound filter which device it is.
constexpr wchar_t kDeviceIdProperty[] = L"SimCamDevice";

enum DeviceFlags : DWORD {
    kNoStillPin = 0x0001,
    kPreviewPin = 0x0002,
    kInterleaved = 0x0004,
    kVbiPin = 0x0008,
    kCcPin = 0x0010,
    kVfwDialogs = 0x0020,
    kMpeg2Pin = 0x0040,
    kAnalogInput = 0x0080,
    kTwoCrossbars = 0x0100,
    kTvTuner = 0x0200,
    kBindFails = 0x0400,
    kCompositeFirst = 0x0800,  // with kAnalogInput: the crossbar lists composite before tuner
    kMediumPin = 0x1000,       // the capture pin is wired to an encoder (reports kSimCamMediumSet)
    kAudioPin = 0x2000,        // the camera also has a PCM audio capture pin
    kRunFails = 0x4000,        // the camera pauses but refuses to run
    kCaptureRefused = 0x8000,  // the capture pin (camera or microphone) connects to nothing
    kPreviewRefused = 0x10000, // with kPreviewPin: the preview pin connects to nothing
    kPauseFails = 0x20000,     // the camera refuses to leave the stopped state (it stopped answering)
    // The formats of a webcam of another maker. Without any of these the pins offer RGB24 only.
    // With one or more, the capture, preview and still pins offer each of their sizes in each
    // format chosen, listed MJPG, NV12, YUY2, then RGB24 (with kAlsoRgb24).
    kFormatYuy2 = 0x40000,
    kFormatNv12 = 0x80000,
    kFormatMjpg = 0x100000,         // real JPEG frames, 4:2:2 as webcams send them
    kMjpgNoHuffman = 0x200000,      // with kFormatMjpg: frames carry no Huffman tables (the standard ones apply)
    kStillFormatOnly = 0x400000,    // the format flags apply to the still pin alone; the others stay RGB24
    kNoDriverInterface = 0x800000,  // no private driver control interface (a camera of another maker)
    kAlsoRgb24 = 0x1000000,         // with format flags: RGB24 is offered too, listed last
    // Every 5th video frame is damaged, in turn: cut to half its length, of zero length, with
    // its middle overwritten by garbage (for MJPG: a broken entropy stream after intact headers).
    // The frames between are whole. The frame numbers (and stamps) of all frames still count up.
    kDamagedFrames = 0x2000000,
};

// Flags of the encoders (Kind "encoder"), registered in the encoder category.
enum EncoderFlags : DWORD {
    kEncoderMedium = 0x0001,     // its input is wired by medium (registered with it, reports it)
    kEncoderTakesAudio = 0x0002, // it has an audio input beside the video one
    kAudioEncoder = 0x0004,      // it takes audio only
};
// Multiplexers (Kind "multiplexer") are registered in the multiplexer category; no flags.
// Flags of the video compressors (Kind "compressor"), registered in the video compressor category.
enum CompressorFlags : DWORD {
    kCompressorTakesNothing = 0x0001,  // its input accepts no type
    kCompressorGivesNothing = 0x0002,  // its output connects to nothing
};

enum class DeviceKind { Camera, Microphone, Encoder, Multiplexer, Compressor };

struct DeviceConfig {
    std::wstring Id;  // subkey name
    DeviceKind Kind = DeviceKind::Camera;
    std::wstring FriendlyName;
    DWORD Flags = 0;
    LONG ClockPercent = 0;  // -50..100
};

std::vector<DeviceConfig> ReadDeviceConfigs();
// The configured device with this id; the first of its kind (or a default) when not found.
DeviceConfig FindDeviceConfig(const std::wstring& id, DeviceKind kind);
// The device id a moniker's property bag hands to the filter it binds; E_FAIL without one.
HRESULT ReadDeviceId(IPropertyBag* bag, IErrorLog* log, std::wstring* id);

}  // namespace simcam
