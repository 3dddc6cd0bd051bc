// The AVI capture output, for builders that do not make it themselves: the platform's AVI
// multiplexer feeding our file writer, as ICaptureGraphBuilder2::SetOutputFileName leaves them.
#pragma once

#include <dshow.h>

// Adds the platform's AVI multiplexer (set to full interleaving: its default mode cannot pause
// on some platforms) and a file writer of ours for the file to the builder's graph (a new graph
// when the builder has none yet), connects them, and hands out the multiplexer and the writer's
// file sink with a reference each. sink may be null. On failure nothing is left in the graph.
HRESULT AddAviFileOutput(ICaptureGraphBuilder2* builder, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink);
