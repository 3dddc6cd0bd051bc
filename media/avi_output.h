// The AVI capture output, for builders that do not make it themselves: an AVI multiplexer
// feeding our file writer, as ICaptureGraphBuilder2::SetOutputFileName leaves them. The
// multiplexer is the platform's where it takes sound; where it takes video only, ours.
#pragma once

#include <dshow.h>

// Adds the AVI multiplexer (set to full interleaving: the platform's default mode cannot pause
// on some platforms) and a file writer of ours for the file to the builder's graph (a new graph
// when the builder has none yet), connects them, and hands out the multiplexer and the writer's
// file sink with a reference each. sink may be null. On failure nothing is left in the graph.
HRESULT AddAviFileOutput(ICaptureGraphBuilder2* builder, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink);
