/*
 * Builds the filters in front of a camera's analog input, working outwards from the camera. The
 * device flags choose the pin layout, a second crossbar and a tuner. Each new filter joins the
 * graph before its output is connected to the input of the one nearer the camera, and the tuner
 * attaches to whichever crossbar lies farthest out.
 */
#include "simcam/analog_chain.h"

#include "simcam/crossbar_filter.h"

#include <string>

namespace simcam {
namespace {

using Pins = std::vector<CrossbarPinSpec>;

// The second number is the index of the related pin in the same list, -1 for none. Here video
// output 0 and audio output 1 name each other. In kSingleInputs, composite and S-Video both name
// input 4, the line input, which names only composite back. Inserting or moving an entry means
// renumbering these.
const Pins kDecoderOutputs = {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}};

// One crossbar: tuner, composite and S-Video with their audio companions.
const Pins kSingleInputs = {{PhysConn_Video_Tuner, 3},
                            {PhysConn_Video_Composite, 4},
                            {PhysConn_Video_SVideo, 4},
                            {PhysConn_Audio_Tuner, 0},
                            {PhysConn_Audio_Line, 1}};
// One crossbar with the composite input before the tuner input.
const Pins kCompositeFirstInputs = {{PhysConn_Video_Composite, 3},
                                    {PhysConn_Video_Tuner, 2},
                                    {PhysConn_Audio_Tuner, 1},
                                    {PhysConn_Audio_Line, 0}};
// Two crossbars: the upstream one (tuner, S-Video) feeds input 0 of the one next to the
// camera, which also has a composite input; that one has no related pins.
const Pins kNearInputs = {{PhysConn_Video_SerialDigital, -1}, {PhysConn_Video_Composite, -1}};
const Pins kNearOutputs = {{PhysConn_Video_VideoDecoder, -1}};
const Pins kFarInputs = {{PhysConn_Video_Tuner, 2},
                         {PhysConn_Video_SVideo, 3},
                         {PhysConn_Audio_Tuner, 0},
                         {PhysConn_Audio_Line, 1}};

// The depth keeps the records of one device's crossbars apart: a device with Id "cam" gets the
// subkeys cam-0 and cam-1.
std::wstring RecordKey(const DeviceConfig& device, int depth) {
    return std::wstring(kCrossbarsKey) + L"\\" + device.Id + L"-" + std::to_wstring(depth);
}

// The cast is unchecked, so filter must be one that CreateCrossbar or CreateTvTuner made.
IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION dir, size_t index) {
    return static_cast<PassiveFilter*>(filter)->PinOf(dir, index);
}

// The first input of this connector type, or -1.
long InputOfType(const Pins& inputs, long type) {
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].Type == type) return static_cast<long>(i);
    return -1;
}

}  // namespace

AnalogChain BuildAnalogChain(IFilterGraph* graph, const DeviceConfig& device, IPin* cameraAnalogIn) {
    AnalogChain chain;
    if (!graph || !cameraAnalogIn) return chain;
    const bool two = (device.Flags & kTwoCrossbars) != 0;
    // kTwoCrossbars takes precedence: when it is set, kCompositeFirst has no effect.
    const Pins& nearInputs = two ? kNearInputs : (device.Flags & kCompositeFirst) ? kCompositeFirstInputs : kSingleInputs;
    ComPtr<IBaseFilter> nearBar = CreateCrossbar(RecordKey(device, 0), nearInputs, two ? kNearOutputs : kDecoderOutputs);
    if (FAILED(graph->AddFilter(nearBar.Get(), L"SimCam Crossbar"))) return chain;
    chain.Filters.push_back(nearBar);
    if (FAILED(PinOf(nearBar.Get(), PINDIR_OUTPUT, 0)->Connect(cameraAnalogIn, nullptr))) return AnalogChain();

    // These two move together, since the tuner's input indexes are looked up in the list and then
    // used on the filter.
    ComPtr<IBaseFilter> farthest = nearBar;
    const Pins* farthestInputs = &nearInputs;
    if (two) {
        ComPtr<IBaseFilter> farBar = CreateCrossbar(RecordKey(device, 1), kFarInputs, kDecoderOutputs);
        if (FAILED(graph->AddFilter(farBar.Get(), L"SimCam Crossbar 2"))) return chain;
        chain.Filters.push_back(farBar);
        // Video output 0 of the far crossbar enters the near one at input 0, the entry listed as
        // PhysConn_Video_SerialDigital.
        PinOf(farBar.Get(), PINDIR_OUTPUT, 0)->Connect(PinOf(nearBar.Get(), PINDIR_INPUT, 0), nullptr);
        farthest = farBar;
        farthestInputs = &kFarInputs;
    }
    if (device.Flags & kTvTuner) {
        ComPtr<IBaseFilter> tuner = CreateTvTuner();
        if (FAILED(graph->AddFilter(tuner.Get(), L"SimCam TV Tuner"))) return chain;
        chain.Filters.push_back(tuner);
        // The indexes depend on the layout: video 0 and audio 3 for kSingleInputs, 1 and 2 for
        // kCompositeFirstInputs, 0 and 2 for kFarInputs.
        const long video = InputOfType(*farthestInputs, PhysConn_Video_Tuner);
        const long audio = InputOfType(*farthestInputs, PhysConn_Audio_Tuner);
        if (video >= 0)
            PinOf(tuner.Get(), PINDIR_OUTPUT, 0)->Connect(PinOf(farthest.Get(), PINDIR_INPUT, video), nullptr);
        if (audio >= 0)
            PinOf(tuner.Get(), PINDIR_OUTPUT, 1)->Connect(PinOf(farthest.Get(), PINDIR_INPUT, audio), nullptr);
    }
    return chain;
}

}  // namespace simcam
