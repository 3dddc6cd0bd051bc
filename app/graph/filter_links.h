// Direct connections between two filters already in a graph.
#pragma once

#include <dshow.h>

// Connects an output pin to the first input pin of the filter that takes it (S_OK), else E_FAIL.
HRESULT ConnectToInputs(IFilterGraph* graph, IPin* output, IBaseFilter* filter);

// Every output pin of upstream to the first input pin of downstream that takes it; the inputs
// are listed again for each output, as a filter may add an input once one is connected.
// S_OK when one connection or more was made, E_INVALIDARG without both filters, else E_FAIL.
HRESULT ConnectFilters(IFilterGraph* graph, IBaseFilter* upstream, IBaseFilter* downstream);
