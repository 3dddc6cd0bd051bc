// Walking the filters of a graph: listing, adding by class, removing what follows a filter,
// stopping them all.
#pragma once

#include <dshow.h>

#include <vector>

#include "media/com_ptr.h"

// The graph's filters in enumeration order.
HRESULT ListFilters(IFilterGraph* graph, std::vector<ComPtr<IBaseFilter>>& out);
// True when the filter is in the graph.
bool GraphContainsFilter(IFilterGraph* graph, IBaseFilter* filter);
// Creates a filter of the class and adds it to the graph under the name.
HRESULT AddFilterByClass(IFilterGraph* graph, REFCLSID clsid, const wchar_t* name,
                         ComPtr<IBaseFilter>& out);
// Removes from the graph every filter reached from the filter's connected output side,
// however deep: for each connected pin whose partner is an input pin, first what follows the
// partner's filter, then both ends are disconnected and the partner's filter removed. The filter
// itself and what is upstream of it stay. Stops at the first pin whose partner cannot be
// described; S_OK when the whole walk was done.
HRESULT RemoveDownstreamFilters(IFilterGraph* graph, IBaseFilter* filter);
// Stops every filter of the graph directly. After a Run that failed, filters may be left paused
// and releasing such a graph never returns on some platforms; stopping them all prevents that.
// Returns the first failure, after trying every filter.
HRESULT StopAllFilters(IFilterGraph* graph);
// After a Run or Pause that failed: stops the graph (when there is a control), then every filter.
void StopFailedGraph(IMediaControl* control, IFilterGraph* graph);
// Asks the filter's still pin for one picture, as any still pin is triggered; false when the
// filter has no still pin or no video control, or refuses.
bool TriggerStillPin(ICaptureGraphBuilder2* builder, IBaseFilter* filter);
