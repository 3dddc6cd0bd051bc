/*
 * Finds the ways a video signal can take from a physical connector through one or more linked
 * crossbars to the capture filter, and switches the crossbars to a chosen one. The search runs
 * once, in the constructor: SearchRoutes recurses upstream from the start pin, linking steps, and
 * StoreRoute copies a finished chain into routes_. The query methods and SelectRoute then address
 * that list by index. The search reads existing pin connections and makes none, so the crossbars
 * must be connected before a router is constructed.
 */
#include "app/graph/crossbar_router.h"

#include <cstdio>

namespace {

// The crossbar's pin at a crossbar index: inputs first, then outputs.
HRESULT CrossbarPin(IAMCrossbar* crossbar, bool input, LONG index, ComPtr<IPin>& out) {
    if (!crossbar) return E_POINTER;
    LONG outputs = 0, inputs = 0;
    HRESULT hr = crossbar->get_PinCounts(&outputs, &inputs);
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> filter;
    ComPtr<IEnumPins> pins;
    if (FAILED(crossbar->QueryInterface(IID_IBaseFilter, filter.PutVoid())) || FAILED(filter->EnumPins(pins.Put()))) {
        return E_FAIL;
    }
    // Outputs follow all the inputs in the enumeration. With 4 inputs, output 1 is therefore the
    // pin at position 5; CrossbarIndex does the reverse and turns position 5 back into output 1.
    const LONG wanted = input ? index : index + inputs;
    LONG position = 0;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        if (position++ == wanted) {
            out = std::move(pin);
            return S_OK;
        }
    }
    return E_FAIL;
}

// The crossbar index of one of its pins.
HRESULT CrossbarIndex(IAMCrossbar* crossbar, IPin* pin, LONG* index) {
    if (!crossbar || !pin || !index) return E_POINTER;
    LONG outputs = 0, inputs = 0;
    HRESULT hr = crossbar->get_PinCounts(&outputs, &inputs);
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> filter;
    ComPtr<IEnumPins> pins;
    if (FAILED(crossbar->QueryInterface(IID_IBaseFilter, filter.PutVoid())) || FAILED(filter->EnumPins(pins.Put()))) {
        return E_FAIL;
    }
    LONG position = 0;
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.Put(), nullptr) == S_OK) {
        if (candidate.Get() == pin) {
            PIN_DIRECTION direction = PINDIR_INPUT;
            candidate->QueryDirection(&direction);
            *index = direction == PINDIR_INPUT ? position : position - inputs;
            return S_OK;
        }
        ++position;
    }
    return E_FAIL;
}

// Connector types from this value up are audio, which the route search skips.
constexpr LONG kFirstAudioType = 4096;
// This is a success code with the value of S_FALSE, so SUCCEEDED cannot tell it from S_OK and the
// caller compares it directly. It tells the caller that its own step is the last one and the chain
// can be stored.
constexpr HRESULT kRouteComplete = 1;

}  // namespace

const char* PhysicalConnectorName(LONG type) {
    static const char* const video[] = {"Video Tuner", "Video Composite", "Video SVideo", "Video RGB",
                                        "Video YRYBY", "Video SerialDigital", "Video ParallelDigital",
                                        "Video SCSI", "Video AUX", "Video 1394", "Video USB", "Video Decoder",
                                        "Video Encoder"};
    static const char* const audio[] = {"Audio Tuner", "Audio Line", "Audio Mic", "Audio AESDigital",
                                        "Audio SPDIFDigital", "Audio SCSI", "Audio AUX", "Audio 1394",
                                        "Audio USB", "Audio Decoder"};
    // Both ranges match their table sizes, 13 and 10 names. Type 4097, for example, gives
    // audio[1], "Audio Line".
    if (type >= 1 && type <= 13) return video[type - 1];
    if (type >= 4096 && type <= 4105) return audio[type - 4096];
    return "Unknown";
}

CrossbarRouter::CrossbarRouter(IPin* startPin, HRESULT* result) : startPin_(ComPtr<IPin>::Share(startPin)) {
    HRESULT hr = SearchRoutes(startPin, scratch_, 0);
    if (result) *result = hr;
}

// Depth 0 is the crossbar next to the capture filter. There, a missing connection or crossbar
// means no route exists and gives E_FAIL; deeper, it means the input just followed is the physical
// one. With a single crossbar, the call at depth 1 finds nothing connected and returns
// kRouteComplete, and the call at depth 0 stores a route of one step.
HRESULT CrossbarRouter::SearchRoutes(IPin* pin, RoutingStep& step, LONG depth) {
    ComPtr<IPin> connected;
    if (!pin || FAILED(pin->ConnectedTo(connected.Put())) || !connected) {
        return depth > 0 ? kRouteComplete : E_FAIL;
    }
    PIN_INFO info = {};
    if (FAILED(connected->QueryPinInfo(&info))) return S_OK;
    // QueryPinInfo returns the filter with a reference already added, so it is adopted here and
    // released with the pointer.
    ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    ComPtr<IAMCrossbar> crossbar;
    if (!filter || FAILED(filter->QueryInterface(IID_IAMCrossbar, crossbar.PutVoid()))) {
        return depth > 0 ? kRouteComplete : E_FAIL;
    }

    LONG outputs = 0, inputs = 0;
    LONG output = 0;
    LONG outputRelated = -1, outputType = 0;
    if (FAILED(crossbar->get_PinCounts(&outputs, &inputs)) ||
        FAILED(CrossbarIndex(crossbar.Get(), connected.Get(), &output)) ||
        FAILED(crossbar->get_CrossbarPinInfo(FALSE, output, &outputRelated, &outputType))) {
        return S_OK;
    }

    for (LONG input = 0; input < inputs; ++input) {
        LONG inputRelated = -1, inputType = 0;
        if (FAILED(crossbar->get_CrossbarPinInfo(TRUE, input, &inputRelated, &inputType))) continue;
        // CanRoute answers S_FALSE for an impossible pairing, which is a success code, so only
        // S_OK is accepted.
        if (inputType >= kFirstAudioType || crossbar->CanRoute(output, input) != S_OK) continue;

        // The same step is refilled for each input. That is sound because StoreRoute copies the
        // steps before the next pass.
        step.Crossbar = crossbar;
        step.InputPhysicalType = inputType;
        step.Depth = depth;
        step.RelatedInputIndex = inputRelated;
        step.RelatedOutputIndex = outputRelated;
        step.OutputPhysicalType = outputType;
        step.VideoInputIndex = input;
        step.VideoOutputIndex = output;

        RoutingStep upstream;
        upstream.downstream = &step;
        step.upstream = &upstream;
        ComPtr<IPin> inputPin;
        HRESULT hr = CrossbarPin(crossbar.Get(), true, input, inputPin);
        if (SUCCEEDED(hr)) hr = SearchRoutes(inputPin.Get(), upstream, depth + 1);
        // The upstream step ends with this loop pass, so the link to it is cleared; routes found
        // deeper were already copied during the recursive call.
        step.upstream = nullptr;
        if (hr == kRouteComplete) StoreRoute(step);
    }
    return S_OK;
}

// Follows the downstream links from the step at the physical input to depth 0, so a deepest step
// of depth 2 gives 3 entries, with the physical input at the front.
void CrossbarRouter::StoreRoute(const RoutingStep& deepest) {
    CrossbarRoute route;
    route.reserve(static_cast<size_t>(deepest.Depth) + 1);
    for (const RoutingStep* s = &deepest; s; s = s->downstream) {
        route.push_back(*s);  // copies take their own crossbar reference
        if (route.size() == static_cast<size_t>(deepest.Depth) + 1) break;
    }
    // The copied links still point at steps on the search's call stack, so they are redirected to
    // the neighbours within the vector.
    for (size_t i = 0; i < route.size(); ++i) {
        route[i].upstream = i > 0 ? &route[i - 1] : nullptr;
        route[i].downstream = i + 1 < route.size() ? &route[i + 1] : nullptr;
    }
    // A moved vector keeps its buffer, so the links stay valid inside the list.
    routes_.push_back(std::move(route));
}

// Gives null for an index outside the list, which the callers turn into E_FAIL. The pointer stays
// usable because list nodes do not move.
const CrossbarRoute* CrossbarRouter::RouteAt(LONG index) const {
    if (index < 0 || static_cast<size_t>(index) >= routes_.size()) return nullptr;
    auto it = routes_.begin();
    std::advance(it, index);
    return &*it;
}

HRESULT CrossbarRouter::RouteCount(LONG* count) const {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(routes_.size());
    return S_OK;
}

HRESULT CrossbarRouter::RouteInputType(LONG index, LONG* type) const {
    const CrossbarRoute* route = RouteAt(index);
    if (!route || !type || route->empty()) return E_FAIL;
    *type = route->front().InputPhysicalType;
    return S_OK;
}

HRESULT CrossbarRouter::RouteInputName(LONG index, char* buffer, LONG length) const {
    LONG type = 0;
    if (!buffer || length <= 0 || FAILED(RouteInputType(index, &type))) return E_FAIL;
    // A name longer than the buffer is cut, and the text is still terminated.
    snprintf(buffer, static_cast<size_t>(length), "%s", PhysicalConnectorName(type));
    return S_OK;
}

HRESULT CrossbarRouter::SelectRoute(LONG index) {
    const CrossbarRoute* route = RouteAt(index);
    if (!route) return E_FAIL;
    HRESULT result = S_OK;
    for (const RoutingStep& step : *route) {
        result = step.Crossbar->Route(step.VideoOutputIndex, step.VideoInputIndex);
        // The related pins are usually the audio that belongs to the video; -1 means there is
        // none. Their routing result is not returned.
        if (step.RelatedOutputIndex != -1 && step.RelatedInputIndex != -1) {
            step.Crossbar->Route(step.RelatedOutputIndex, step.RelatedInputIndex);
        }
    }
    currentInput_ = index;
    return result;
}
