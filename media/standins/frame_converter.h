// The platform's stand-in for a colour converter and an MJPEG decompressor, which Wine lacks:
// a transform filter that takes YUY2, UYVY, NV12, I420 or MJPG frames and gives 24-bit RGB
// (bottom-up) frames of the same size. Used only where the platform finds no path of its own.
#pragma once

#include <dshow.h>

#include "media/com_ptr.h"

// A new converter, not yet in a graph.
HRESULT CreateFrameConverter(ComPtr<IBaseFilter>& out);

// ICaptureGraphBuilder2::RenderStream; when that fails and the source's pin of this category
// offers frames renderers do not take, a converter is put behind the pin and the stream is
// rendered again from the converter (through intermediate into sink, as asked). The first
// attempt's result is returned when the converter cannot help either.
HRESULT RenderStreamConverting(ICaptureGraphBuilder2* builder, const GUID* category, const GUID* type,
                               IBaseFilter* source, IBaseFilter* intermediate, IBaseFilter* sink);
