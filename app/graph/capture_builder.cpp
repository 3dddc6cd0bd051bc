#include "app/graph/capture_builder.h"

#include "media/avi_output.h"
#include "media/capture_file.h"
#include "media/object_creation.h"

// {7DC2C665-4033-4CAF-9273-F7D797FB245C}
const GUID Mpeg2StreamSubtype = {0x7DC2C665, 0x4033, 0x4CAF, {0x92, 0x73, 0xF7, 0xD7, 0x97, 0xFB, 0x24, 0x5C}};

namespace {
// Without a platform builder there is nothing to forward to.
constexpr HRESULT kNoBuilder = E_NOINTERFACE;
}  // namespace

Mpeg2CaptureBuilder::Mpeg2CaptureBuilder() {
    CreateObject(CLSID_CaptureGraphBuilder2, InnerBuilder);
}

Mpeg2CaptureBuilder::~Mpeg2CaptureBuilder() {
    Graph = nullptr;
    InnerBuilder = nullptr;
    StreamSink = nullptr;
    VideoEncoder = nullptr;
    Multiplexer = nullptr;
}

void Mpeg2CaptureBuilder::ReleaseMpeg2Filters() {
    Multiplexer = nullptr;
    VideoEncoder = nullptr;
    StreamSink = nullptr;
}

HRESULT Mpeg2CaptureBuilder::AllocCapFile(LPCOLESTR file, DWORDLONG size) {
    if (!InnerBuilder) return kNoBuilder;
    HRESULT hr = InnerBuilder->AllocCapFile(file, size);
    // Some platform builders leave this out; setting the size ourselves does the same.
    if (hr == E_NOTIMPL) hr = AllocateCaptureFile(file, size);
    return hr;
}

HRESULT Mpeg2CaptureBuilder::ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                           REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                           WORD stopCookie) {
    return InnerBuilder ? InnerBuilder->ControlStream(category, type, filter, start, stop, startCookie, stopCookie)
                        : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                             IAMCopyCaptureFileProgress* callback) {
    return InnerBuilder ? InnerBuilder->CopyCaptureFile(oldFile, newFile, allowEscAbort, callback) : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                                           void** out) {
    return InnerBuilder ? InnerBuilder->FindInterface(category, type, filter, iid, out) : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                                     const GUID* type, BOOL unconnected, int index, IPin** out) {
    return InnerBuilder ? InnerBuilder->FindPin(source, direction, category, type, unconnected, index, out)
                        : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::GetFiltergraph(IGraphBuilder** out) {
    return InnerBuilder ? InnerBuilder->GetFiltergraph(out) : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink) {
    if (type && IsEqualGUID(*type, MEDIATYPE_Stream)) {
        // MPEG-2 program-stream segments are not built yet.
        return E_NOTIMPL;
    }
    return InnerBuilder ? InnerBuilder->RenderStream(category, type, source, intermediate, sink) : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::SetFiltergraph(IGraphBuilder* graph) {
    return InnerBuilder ? InnerBuilder->SetFiltergraph(graph) : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                               IFileSinkFilter** sink) {
    if (!type || !file || !mux || !sink) return E_INVALIDARG;
    if (IsEqualGUID(*type, Mpeg2StreamSubtype)) {
        // The raw program-stream writer is not built yet.
        return E_NOTIMPL;
    }
    if (!InnerBuilder) return kNoBuilder;
    HRESULT hr = InnerBuilder->SetOutputFileName(type, file, mux, sink);
    // Some platform builders leave this out; the same multiplexer and a writer of ours stand in.
    if (hr == E_NOTIMPL && IsEqualGUID(*type, MEDIASUBTYPE_Avi)) hr = AddAviFileOutput(InnerBuilder.Get(), file, mux, sink);
    return hr;
}
