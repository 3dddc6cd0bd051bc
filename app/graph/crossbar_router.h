// Routes from the physical video inputs through a chain of crossbars to the capture filter.
#pragma once

#include <dshow.h>

#include <list>
#include <vector>

#include "media/com_ptr.h"

struct RoutingStep {
    RoutingStep* upstream = nullptr;    // nearer the physical input
    RoutingStep* downstream = nullptr;  // nearer the capture filter
    LONG VideoInputIndex = 0;
    LONG VideoOutputIndex = 0;
    LONG RelatedInputIndex = -1;
    LONG RelatedOutputIndex = -1;
    ComPtr<IAMCrossbar> Crossbar;
    LONG InputPhysicalType = 0;
    LONG OutputPhysicalType = 0;
    LONG Depth = 0;
};

// One route: steps from the physical input (greatest depth) to the capture filter (depth 0).
using CrossbarRoute = std::vector<RoutingStep>;

class CrossbarRouter {
public:
    // Searches every route from the capture filter's analog video input pin.
    CrossbarRouter(IPin* startPin, HRESULT* result);
    CrossbarRouter(const CrossbarRouter&) = delete;
    CrossbarRouter& operator=(const CrossbarRouter&) = delete;

    HRESULT RouteCount(LONG* count) const;
    HRESULT RouteInputType(LONG index, LONG* type) const;
    HRESULT RouteInputName(LONG index, char* buffer, LONG length) const;
    HRESULT SelectRoute(LONG index);
    LONG CurrentInput() const { return currentInput_; }

private:
    HRESULT SearchRoutes(IPin* pin, RoutingStep& step, LONG depth);
    void StoreRoute(const RoutingStep& deepest);
    const CrossbarRoute* RouteAt(LONG index) const;

    ComPtr<IPin> startPin_;
    RoutingStep scratch_;
    std::list<CrossbarRoute> routes_;
    LONG currentInput_ = 0;
};

// The name of a physical connector type, "Unknown" outside the known ones.
const char* PhysicalConnectorName(LONG type);
