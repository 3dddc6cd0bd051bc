/*
 * Joins two filters of a graph by direct pin connections, without inserting other filters between
 * them.
 */
#include "app/graph/filter_links.h"

#include <vector>

#include "media/com_ptr.h"
#include "media/pins.h"

HRESULT ConnectToInputs(IFilterGraph* graph, IPin* output, IBaseFilter* filter) {
    // A pin whose direction cannot be read counts as neither.
    if (!graph || !output || !filter || !PinHasDirection(output, PINDIR_OUTPUT)) return E_FAIL;
    std::vector<ComPtr<IPin>> inputs;
    if (FAILED(ListPins(filter, inputs))) return E_FAIL;
    for (ComPtr<IPin>& input : inputs) {
        if (!PinHasDirection(input.Get(), PINDIR_INPUT)) continue;
        // The null media type leaves the format to the two pins. The first input that accepts ends
        // the search.
        if (SUCCEEDED(graph->ConnectDirect(output, input.Get(), nullptr))) return S_OK;
    }
    return E_FAIL;
}

HRESULT ConnectFilters(IFilterGraph* graph, IBaseFilter* upstream, IBaseFilter* downstream) {
    if (!upstream || !downstream) return E_INVALIDARG;
    if (!graph) return E_FAIL;
    std::vector<ComPtr<IPin>> outputs;
    if (FAILED(ListPins(upstream, outputs))) return E_FAIL;
    bool connected = false;
    // Tries every output, even after a success, so several streams can be linked; one connection
    // is enough for S_OK.
    for (ComPtr<IPin>& output : outputs) {
        if (SUCCEEDED(ConnectToInputs(graph, output.Get(), downstream))) connected = true;
    }
    return connected ? S_OK : E_FAIL;
}
