// The application's capture graph builder: the platform builder's operations, with its own
// handling of MPEG-2 program streams.
#pragma once

#include <dshow.h>

#include <functional>
#include <vector>

#include "media/com_ptr.h"
#include "media/ks_medium.h"
#include "media/dshow_uuids.h"
#include "app/graph/mpeg2_formats.h"

// {7DC2C665-4033-4CAF-9273-F7D797FB245C}: output subtype that asks for the raw program stream.
extern const GUID Mpeg2StreamSubtype;
// The platform's stream writer ("Dump") and MPEG-2 demultiplexer classes, and the encoder category.
extern const CLSID kStreamWriterClass;
extern const CLSID kMpeg2DemultiplexerClass;
extern const GUID kEncoderCategory;

class Mpeg2CaptureBuilder {
public:
    Mpeg2CaptureBuilder();
    ~Mpeg2CaptureBuilder();
    Mpeg2CaptureBuilder(const Mpeg2CaptureBuilder&) = delete;
    Mpeg2CaptureBuilder& operator=(const Mpeg2CaptureBuilder&) = delete;

    HRESULT AllocCapFile(LPCOLESTR file, DWORDLONG size);
    HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                          REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie);
    HRESULT CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                            IAMCopyCaptureFileProgress* callback);
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid, void** out);
    HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                    BOOL unconnected, int index, IPin** out);
    HRESULT GetFiltergraph(IGraphBuilder** out);
    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink);
    HRESULT SetFiltergraph(IGraphBuilder* graph);
    HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink);

    // RenderStream of video that puts our frame converter in where the platform finds no
    // renderer for the camera's format (media/standins/frame_converter.h).
    HRESULT RenderVideoConverting(const GUID* category, const GUID* type, IBaseFilter* source,
                                  IBaseFilter* intermediate, IBaseFilter* sink);

    // Drops the stream writer or demultiplexer, encoder and multiplexer of the last MPEG-2 rendering.
    void ReleaseMpeg2Filters();

    // The steps of the MPEG-2 segment (public for tests).
    HRESULT RenderMpeg2Source(IBaseFilter* source);
    HRESULT ConnectVideoEncoder(IPin* pin);
    HRESULT ConnectAudioEncoder(IPin* pin, IBaseFilter* downstream);
    HRESULT ConnectToSink(IBaseFilter* filter, const KsMedium& medium);
    HRESULT ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream);
    HRESULT ConnectPinToFilter(IPin* pin, IBaseFilter* filter);
    HRESULT FindFilterByMedium(IEnumMoniker* monikers, const KsMedium& medium, ComPtr<IBaseFilter>& out);
    HRESULT ConfigureDemux(IBaseFilter* demultiplexer);
    static HRESULT PinMedium(IPin* pin, KsMedium* medium);

    // Typed form of FindInterface.
    template <typename T>
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, ComPtr<T>& out) {
        return FindInterface(category, type, filter, __uuidof(T), out.PutVoid());
    }

    // Looks an interface up on a video pin: interleaved first, plain video when that does not give S_OK.
    template <typename T>
    HRESULT FindOnVideoPin(const GUID& category, IBaseFilter* filter, ComPtr<T>& out) {
        HRESULT hr = FindInterface(&category, &MEDIATYPE_Interleaved, filter, out);
        if (hr != S_OK) hr = FindInterface(&category, &MEDIATYPE_Video, filter, out);
        if (hr != S_OK) out = nullptr;
        return hr;
    }

private:
    HRESULT EnsureGraph();
    HRESULT FindEncoderByMedium(const KsMedium& medium, ComPtr<IBaseFilter>& out);
    using EncoderOnward = std::function<HRESULT(IBaseFilter* encoder, const KsMedium& medium)>;
    HRESULT InsertEncoder(IPin* pin, const wchar_t* name, const EncoderOnward& onward, ComPtr<IBaseFilter>& chosen);
    HRESULT RenderDemuxOutput(const GUID& majorType);

public:
    ComPtr<IBaseFilter> Multiplexer;
    ComPtr<IBaseFilter> VideoEncoder;
    ComPtr<IBaseFilter> StreamSink;
    ComPtr<ICaptureGraphBuilder2> InnerBuilder;
    ComPtr<IGraphBuilder> Graph;
    DWORD VideoStreamId = 0xE0;
    DWORD AudioStreamId = 0xC0;
};
