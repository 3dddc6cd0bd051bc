/*
 * Builds capture graphs by forwarding most calls to the platform's capture graph builder and
 * wiring MPEG-2 streams itself. StreamSink decides what an MPEG-2 graph does: SetOutputFileName
 * with Mpeg2StreamSubtype puts a file writer there, and if it is still empty when RenderStream is
 * asked for MEDIATYPE_Stream, a demultiplexer is put there for preview. The source is then
 * connected to StreamSink directly if it offers MPEG-2, or else through a video encoder and, where
 * needed, a multiplexer, with audio added if possible. The filter graph has to be set before any
 * of this, because EnsureGraph reads it back from the platform builder and keeps it.
 */
#include "app/graph/capture_builder.h"

#include "media/standins/frame_converter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "app/graph/filter_links.h"
#include "media/avi_output.h"
#include "media/capture_file.h"
#include "media/device_enumeration.h"
#include "media/standins/dump_writer.h"
#include "media/filters.h"
#include "media/media_types.h"
#include "media/standins/mpeg2_demux.h"
#include "media/object_creation.h"
#include "media/pins.h"

// {7DC2C665-4033-4CAF-9273-F7D797FB245C}
const GUID Mpeg2StreamSubtype = {0x7DC2C665, 0x4033, 0x4CAF, {0x92, 0x73, 0xF7, 0xD7, 0x97, 0xFB, 0x24, 0x5C}};
// {36A5F770-FE4C-11CE-A8ED-00AA002FEAB5}
const CLSID kStreamWriterClass = {0x36A5F770, 0xFE4C, 0x11CE, {0xA8, 0xED, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5}};
// {AFB6C280-2C41-11D3-8A60-0000F81E0E4A}
const CLSID kMpeg2DemultiplexerClass = {0xAFB6C280, 0x2C41, 0x11D3, {0x8A, 0x60, 0x00, 0x00, 0xF8, 0x1E, 0x0E, 0x4A}};
// {19689BF6-C384-48FD-AD51-90E58C79F70B}
const GUID kEncoderCategory = {0x19689BF6, 0xC384, 0x48FD, {0xAD, 0x51, 0x90, 0xE5, 0x8C, 0x79, 0xF7, 0x0B}};

namespace {
// Without a platform builder there is nothing to forward to.
constexpr HRESULT kNoBuilder = E_NOINTERFACE;

const wchar_t kVideoPinName[] = L"MpegVideo";
const wchar_t kAudioPinName[] = L"MpegAudio";

bool IsOutputPin(IPin* pin) { return PinHasDirection(pin, PINDIR_OUTPUT); }

// True when the pin offers a type with one of the majors and one of the subtypes.
bool PinOffers(IPin* pin, const GUID* majors, size_t majorCount, const GUID* subs, size_t subCount) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types) return false;
    MediaType type;
    while (NextMediaType(types.Get(), type)) {
        const AM_MEDIA_TYPE& mt = type.Get();
        // Both flags are reset for each media type, so a major type from one and a subtype from
        // another do not add up to a match. The two lists are independent: any listed major goes
        // with any listed subtype. An empty subtype list accepts every subtype.
        bool major = false, sub = false;
        for (size_t i = 0; i < majorCount; ++i) major = major || IsEqualGUID(mt.majortype, majors[i]);
        for (size_t i = 0; i < subCount; ++i) sub = sub || IsEqualGUID(mt.subtype, subs[i]);
        if (major && (sub || subCount == 0)) return true;
    }
    return false;
}

bool PinOffersMajor(IPin* pin, const GUID& major) { return PinOffers(pin, &major, 1, nullptr, 0); }

// The first pin of the filter (either direction) that offers a type of this major type.
ComPtr<IPin> FirstPinOffering(IBaseFilter* filter, const GUID& major) {
    std::vector<ComPtr<IPin>> pins;
    ListPins(filter, pins);
    for (ComPtr<IPin>& p : pins)
        if (PinOffersMajor(p.Get(), major)) return p;
    return nullptr;
}

// The first output pin that offers an MPEG-2 video or program stream.
ComPtr<IPin> FindMpeg2OutputPin(IBaseFilter* filter) {
    static const GUID majors[] = {MEDIATYPE_Video, MEDIATYPE_Stream};
    static const GUID subs[] = {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG2_PROGRAM};
    std::vector<ComPtr<IPin>> pins;
    ListPins(filter, pins);
    for (ComPtr<IPin>& p : pins)
        if (IsOutputPin(p.Get()) && PinOffers(p.Get(), majors, 2, subs, 2)) return p;
    return nullptr;
}

// PinMedium reports "no particular medium" as a zero Set, so the Set alone decides and Id and
// Flags are not looked at.
bool IsEmptyMedium(const KsMedium& m) { return IsEqualGUID(m.Set, GUID_NULL); }

}  // namespace

// A failed creation is not reported here. InnerBuilder then stays null, and the forwarding methods
// answer kNoBuilder.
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

// Drops this object's references only; filters in the graph stay there, held by the graph.
// Clearing StreamSink also decides what comes next: until then RenderMpeg2Source goes on using the
// writer or demultiplexer it finds there, afterwards it creates a new demultiplexer unless
// SetOutputFileName has set a writer first.
void Mpeg2CaptureBuilder::ReleaseMpeg2Filters() {
    Multiplexer = nullptr;
    VideoEncoder = nullptr;
    StreamSink = nullptr;
}

HRESULT Mpeg2CaptureBuilder::AllocCapFile(LPCOLESTR file, DWORDLONG size) {
    if (!InnerBuilder) return kNoBuilder;
    // Only E_NOTIMPL leads to the replacement below; a real failure, such as a full disk, goes
    // back to the caller as it is.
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
    // Only an explicit MEDIATYPE_Stream takes the MPEG-2 path; a null type goes to the platform
    // builder. On this path category and intermediate are not used.
    if (type && IsEqualGUID(*type, MEDIATYPE_Stream)) {
        HRESULT hr = EnsureGraph();
        if (FAILED(hr)) return hr;
        ComPtr<IBaseFilter> filter;
        // The source has to be a filter here, although the parameter is a plain IUnknown: a pin
        // does not answer for IBaseFilter and is refused.
        if (!source || FAILED(source->QueryInterface(IID_IBaseFilter, filter.PutVoid())) || !filter) {
            return E_INVALIDARG;
        }
        hr = RenderMpeg2Source(filter.Get());
        // The sink argument serves only as a yes or no. The stream has already been connected to
        // StreamSink, so with a sink given the work is done.
        if (sink || FAILED(hr)) return hr;
        // Preview: the demultiplexer's outputs go to the default renderers.
        hr = ConfigureDemux(StreamSink.Get());
        if (FAILED(hr)) return hr;
        hr = RenderDemuxOutput(MEDIATYPE_Video);
        if (FAILED(hr)) return hr;
        hr = RenderDemuxOutput(MEDIATYPE_Audio);
        // Success codes with a warning, such as a partial rendering, are folded into plain S_OK.
        return FAILED(hr) ? hr : S_OK;
    }
    return InnerBuilder ? InnerBuilder->RenderStream(category, type, source, intermediate, sink) : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::RenderVideoConverting(const GUID* category, const GUID* type, IBaseFilter* source,
                                                   IBaseFilter* intermediate, IBaseFilter* sink) {
    return InnerBuilder ? RenderStreamConverting(InnerBuilder.Get(), category, type, source, intermediate, sink)
                        : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::SetFiltergraph(IGraphBuilder* graph) {
    // EnsureGraph asks for this graph once and then keeps its pointer, so the graph must be set
    // before the first MPEG-2 call.
    return InnerBuilder ? InnerBuilder->SetFiltergraph(graph) : kNoBuilder;
}

HRESULT Mpeg2CaptureBuilder::SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                               IFileSinkFilter** sink) {
    if (!type || !file || !mux || !sink) return E_INVALIDARG;
    // In this branch no multiplexer is handed out, and *mux keeps whatever value the caller gave
    // it. One may still be inserted later, by ConnectToSink.
    if (IsEqualGUID(*type, Mpeg2StreamSubtype)) {
        HRESULT hr = EnsureGraph();
        if (FAILED(hr)) return hr;
        ComPtr<IFileSinkFilter> writer;
        // Platforms without the stream writer class get ours.
        if (FAILED(CreateObject(kStreamWriterClass, writer))) {
            hr = CreateStreamWriter(writer);
            if (FAILED(hr)) return hr;
        }
        // The file name is set before the writer joins the graph, so a refused name leaves the
        // graph unchanged.
        hr = writer->SetFileName(file, nullptr);
        if (FAILED(hr)) return hr;
        ComPtr<IBaseFilter> filter;
        hr = writer.As(filter);
        if (FAILED(hr)) return hr;
        // RenderMpeg2Source will find the writer here and connect the stream to it instead of
        // creating a demultiplexer. If the graph refuses the filter, the reference is dropped
        // again so that no later call connects to a writer outside the graph.
        StreamSink = filter;
        hr = Graph->AddFilter(StreamSink.Get(), L"Dump");
        if (FAILED(hr)) {
            StreamSink = nullptr;
            return hr;
        }
        *sink = writer.Detach();
        return S_OK;
    }
    if (!InnerBuilder) return kNoBuilder;
    // The platform builder goes first; its E_NOTIMPL is answered only for AVI, and for other types
    // it is returned to the caller.
    HRESULT hr = InnerBuilder->SetOutputFileName(type, file, mux, sink);
    // Some platform builders leave this out; the same multiplexer and a writer of ours stand in.
    if (hr == E_NOTIMPL && IsEqualGUID(*type, MEDIASUBTYPE_Avi)) hr = AddAviFileOutput(InnerBuilder.Get(), file, mux, sink);
    return hr;
}

// ---- the MPEG-2 segment ----

HRESULT Mpeg2CaptureBuilder::EnsureGraph() {
    if (Graph) return S_OK;
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = GetFiltergraph(graph.Put());
    if (FAILED(hr)) return hr;
    // A builder that reports success without a graph is treated as an error, so that S_OK from
    // this method guarantees a usable Graph.
    if (!graph) return E_UNEXPECTED;
    Graph = graph;
    return S_OK;
}

HRESULT Mpeg2CaptureBuilder::RenderMpeg2Source(IBaseFilter* source) {
    if (!source) return E_FAIL;
    HRESULT hr = EnsureGraph();
    if (FAILED(hr)) return hr;
    // A StreamSink already set is either the file writer or a demultiplexer from an earlier call,
    // and it is used as it is.
    if (!StreamSink) {
        ComPtr<IBaseFilter> demux;
        // Platforms without the demultiplexer class get ours.
        if (FAILED(CreateObject(kMpeg2DemultiplexerClass, demux))) {
            hr = CreateMpeg2Demultiplexer(demux);
            if (FAILED(hr)) return hr;
        }
        hr = Graph->AddFilter(demux.Get(), L"MPEG2 Demux");
        if (FAILED(hr)) return hr;
        // Stored only once the graph has accepted the filter, so a failed AddFilter leaves
        // StreamSink empty and the next call tries again.
        StreamSink = demux;
    }

    // A source that delivers MPEG-2 itself needs no encoder. Its stream goes straight to the sink,
    // and the separate audio step below is skipped.
    ComPtr<IPin> mpeg2 = FindMpeg2OutputPin(source);
    if (mpeg2) {
        if (FAILED(ConnectPinToFilter(mpeg2.Get(), StreamSink.Get()))) {
            Graph->RemoveFilter(StreamSink.Get());
            return E_FAIL;
        }
        return S_OK;
    }

    // Plain video: through an encoder (and a multiplexer when the encoder cannot feed the sink).
    ComPtr<IPin> video = FirstPinOffering(source, MEDIATYPE_Video);
    hr = video ? ConnectVideoEncoder(video.Get()) : E_FAIL;
    if (FAILED(hr)) {
        Graph->RemoveFilter(StreamSink.Get());
        return hr;
    }

    // Audio is a bonus: the video segment stands without it.
    ComPtr<IPin> audio = FirstPinOffering(source, MEDIATYPE_Audio);
    // The video encoder is tried first because it may take audio on an input of its own. Otherwise
    // the sound gets a separate encoder that feeds the multiplexer. The result is deliberately not
    // checked, so S_OK here does not promise sound.
    if (audio && FAILED(ConnectToInputs(Graph.Get(), audio.Get(), VideoEncoder.Get()))) {
        ConnectAudioEncoder(audio.Get(), Multiplexer.Get());
    }
    return S_OK;
}

// The filter must already be in the graph. If the connection is tried and fails, the filter is
// taken out of the graph again; the two early refusals leave it where it is. Callers must
// therefore not go on using the filter after a failure.
HRESULT Mpeg2CaptureBuilder::ConnectPinToFilter(IPin* pin, IBaseFilter* filter) {
    if (!pin || !filter || !Graph) return E_FAIL;
    if (!IsOutputPin(pin)) return E_FAIL;
    if (SUCCEEDED(ConnectToInputs(Graph.Get(), pin, filter))) return S_OK;
    Graph->RemoveFilter(filter);
    return E_FAIL;
}

HRESULT Mpeg2CaptureBuilder::ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream) {
    // The leading :: is needed: without it the name would find this three-line member, whose
    // parameters differ, and not the free function that does the work.
    return Graph ? ::ConnectFilters(Graph.Get(), upstream, downstream) : E_FAIL;
}

// Gives the first medium of the pin that is neither empty nor of the standard set, which stands
// for ordinary software connections. S_OK with an empty medium means that the pin listed nothing
// more specific, so callers have to test the medium as well as the result.
HRESULT Mpeg2CaptureBuilder::PinMedium(IPin* pin, KsMedium* medium) {
    if (!pin || !medium) return E_POINTER;
    *medium = KsMedium{};
    ComPtr<IKsPinTable> ks;
    HRESULT hr = pin->QueryInterface(kIID_IKsPin, ks.PutVoid());
    if (FAILED(hr)) return hr;
    KsMultipleItem* list = nullptr;
    hr = ks->KsQueryMediums(&list);
    if (FAILED(hr)) return hr;
    if (!list) return S_OK;
    // Count and Size both bound the walk: a short list is never read past its end.
    const KsMedium* items = reinterpret_cast<const KsMedium*>(list + 1);
    // With an 8-byte header and 24-byte entries, a Size of 56 has room for two mediums, even if
    // Count says five. A Size no larger than the header gives zero, which also keeps the unsigned
    // subtraction from wrapping round.
    const ULONG fit = list->Size > sizeof(KsMultipleItem)
                          ? static_cast<ULONG>((list->Size - sizeof(KsMultipleItem)) / sizeof(KsMedium))
                          : 0;
    const ULONG count = list->Count < fit ? list->Count : fit;
    for (ULONG i = 0; i < count; ++i) {
        if (IsEqualGUID(items[i].Set, GUID_NULL) || IsEqualGUID(items[i].Set, kKsMediumSetStandard)) continue;
        *medium = items[i];
        break;
    }
    // The list was allocated for the caller by KsQueryMediums. The loop leaves by break and not by
    // return so that this line is reached.
    CoTaskMemFree(list);
    return S_OK;
}

HRESULT Mpeg2CaptureBuilder::FindFilterByMedium(IEnumMoniker* monikers, const KsMedium& medium,
                                                ComPtr<IBaseFilter>& out) {
    // Cleared first, so that any failure leaves the caller with an empty pointer and not with an
    // earlier filter.
    out.Reset();
    // An empty medium would match every video input that has none, and the standard one could
    // match nothing because PinMedium leaves it out. Neither identifies a hardware connection.
    if (IsEmptyMedium(medium) || IsEqualGUID(medium.Set, kKsMediumSetStandard)) return E_INVALIDARG;
    if (!monikers) return E_POINTER;
    ComPtr<IMoniker> moniker;
    while (NextMoniker(monikers, moniker) == S_OK) {
        ComPtr<IBaseFilter> filter;
        // A device that is registered but cannot be opened is passed over, and the search goes on.
        if (FAILED(BindToFilter(moniker.Get(), filter)) || !filter) continue;
        std::vector<ComPtr<IPin>> pins;
        ListPins(filter.Get(), pins);
        for (ComPtr<IPin>& p : pins) {
            if (!PinHasDirection(p.Get(), PINDIR_INPUT)) continue;
            KsMedium m{};
            if (FAILED(PinMedium(p.Get(), &m))) continue;
            // Set and Id together name the physical connection; Flags is not compared. The pin
            // must also offer video, since a filter may have other inputs on the same medium.
            if (!IsEqualGUID(m.Set, medium.Set) || m.Id != medium.Id) continue;
            if (!PinOffersMajor(p.Get(), MEDIATYPE_Video)) continue;
            out = filter;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT Mpeg2CaptureBuilder::FindEncoderByMedium(const KsMedium& medium, ComPtr<IBaseFilter>& out) {
    out.Reset();
    ComPtr<IEnumMoniker> monikers;
    HRESULT hr = EnumerateCategory(kEncoderCategory, monikers);
    // The result is compared with S_OK because the system's device enumerator answers an empty
    // category with S_FALSE, a success code that comes without an enumerator.
    if (hr == S_OK && SUCCEEDED(FindFilterByMedium(monikers.Get(), medium, out))) return S_OK;

    // Any registered filter whose input pin has the medium.
    ComPtr<IFilterMapper2> mapper;
    hr = CreateObject(CLSID_FilterMapper2, mapper);
    if (FAILED(hr)) return hr;
    REGPINMEDIUM wanted = {medium.Set, medium.Id, medium.Flags};
    monikers.Reset();
    // Asks for filters with an input on the wanted medium and at least one output, of whatever
    // media types and merit. An input alone would also let in renderers, which cannot pass the
    // stream on.
    hr = mapper->EnumMatchingFilters(monikers.Put(), 0, FALSE, 0, TRUE, 0, nullptr, &wanted, nullptr, FALSE, TRUE, 0,
                                     nullptr, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    if (!monikers) return E_FAIL;
    ComPtr<IMoniker> moniker;
    // Only the first match is tried: if it cannot be bound, the search fails without looking at
    // the next.
    if (NextMoniker(monikers.Get(), moniker) != S_OK) return E_FAIL;
    hr = BindToFilter(moniker.Get(), out);
    if (FAILED(hr)) return hr;
    return out ? S_OK : E_FAIL;
}

// Puts an encoder behind the pin and lets `onward` connect its output: a pin without a medium
// takes the first encoder of the category that connects, a pin with one the encoder wired to it.
HRESULT Mpeg2CaptureBuilder::InsertEncoder(IPin* pin, const wchar_t* name, const EncoderOnward& onward,
                                           ComPtr<IBaseFilter>& chosen) {
    KsMedium medium{};
    HRESULT hr = PinMedium(pin, &medium);
    if (FAILED(hr)) return hr;
    // Without a medium nothing tells which encoder belongs to the pin, so they are tried in turn
    // until one connects on both sides.
    if (IsEmptyMedium(medium)) {
        ComPtr<IEnumMoniker> monikers;
        if (EnumerateCategory(kEncoderCategory, monikers) != S_OK) return E_FAIL;
        ComPtr<IMoniker> moniker;
        while (NextMoniker(monikers.Get(), moniker) == S_OK) {
            ComPtr<IBaseFilter> encoder;
            if (FAILED(BindToFilter(moniker.Get(), encoder)) || !encoder) continue;
            if (FAILED(Graph->AddFilter(encoder.Get(), name))) continue;
            if (FAILED(ConnectPinToFilter(pin, encoder.Get()))) continue;
            // The encoder counts only if its output can be connected too. If not, removing it also
            // breaks its link to the pin, which leaves the pin free for the next candidate.
            if (SUCCEEDED(onward(encoder.Get(), medium))) {
                chosen = encoder;
                return S_OK;
            }
            Graph->RemoveFilter(encoder.Get());
        }
        return E_FAIL;
    }

    ComPtr<IBaseFilter> encoder;
    // A medium means fixed wiring between the devices, so a single encoder is looked up and there
    // is no second candidate if it fails.
    hr = FindEncoderByMedium(medium, encoder);
    if (FAILED(hr)) return hr;
    hr = Graph->AddFilter(encoder.Get(), name);
    if (FAILED(hr)) return hr;
    hr = ConnectPinToFilter(pin, encoder.Get());
    if (SUCCEEDED(hr)) hr = onward(encoder.Get(), medium);
    if (FAILED(hr)) {
        Graph->RemoveFilter(encoder.Get());
        return hr;
    }
    chosen = encoder;
    return S_OK;
}

HRESULT Mpeg2CaptureBuilder::ConnectVideoEncoder(IPin* pin) {
    // VideoEncoder is assigned only when the whole chain stands. Along the way ConnectToSink may
    // also set Multiplexer, which RenderMpeg2Source later needs for the audio.
    return InsertEncoder(
        pin, L"Encoder",
        [this](IBaseFilter* encoder, const KsMedium& medium) { return ConnectToSink(encoder, medium); },
        VideoEncoder);
}

HRESULT Mpeg2CaptureBuilder::ConnectAudioEncoder(IPin* pin, IBaseFilter* downstream) {
    // With no multiplexer in the chain downstream is null, and the audio is refused here before
    // any encoder is opened.
    if (!pin || !downstream) return E_INVALIDARG;
    // This local reference ends with the call; the graph's own reference keeps the audio encoder
    // alive.
    ComPtr<IBaseFilter> encoder;
    return InsertEncoder(
        pin, L"Audio Encoder",
        [this, downstream](IBaseFilter* e, const KsMedium&) { return ConnectFilters(e, downstream); }, encoder);
}

HRESULT Mpeg2CaptureBuilder::ConnectToSink(IBaseFilter* filter, const KsMedium& medium) {
    // The direct connection comes first, so a multiplexer is added only for an encoder whose
    // output the sink does not take.
    if (SUCCEEDED(ConnectFilters(filter, StreamSink.Get()))) return S_OK;
    ComPtr<IEnumMoniker> monikers;
    if (EnumerateCategory(CLSID_MediaMultiplexerCategory, monikers) == S_OK) {
        ComPtr<IMoniker> moniker;
        while (NextMoniker(monikers.Get(), moniker) == S_OK) {
            ComPtr<IBaseFilter> mux;
            if (FAILED(BindToFilter(moniker.Get(), mux)) || !mux) continue;
            if (FAILED(Graph->AddFilter(mux.Get(), nullptr))) continue;
            // Both sides must connect before the multiplexer is kept. If only the first does,
            // removing the filter undoes that link, so the encoder's output is free for the next
            // one.
            if (SUCCEEDED(ConnectFilters(filter, mux.Get())) && SUCCEEDED(ConnectFilters(mux.Get(), StreamSink.Get()))) {
                Multiplexer = mux;
                return S_OK;
            }
            Graph->RemoveFilter(mux.Get());
        }
    }
    // Either code is a failure to InsertEncoder; they differ only in telling an encoder found by
    // trial from one wired to the pin by a medium.
    return IsEmptyMedium(medium) ? E_FAIL : E_NOTIMPL;
}

HRESULT Mpeg2CaptureBuilder::ConfigureDemux(IBaseFilter* demultiplexer) {
    if (!demultiplexer) return E_POINTER;
    ComPtr<IMpeg2Demultiplexer> demux;
    HRESULT hr = demultiplexer->QueryInterface(IID_IMpeg2Demultiplexer, demux.PutVoid());
    if (FAILED(hr)) return hr;
    // The format blocks live in this array, so they last through the whole loop in which the media
    // types made from them are used.
    struct Output {
        const wchar_t* name;
        std::vector<BYTE> block;
        bool video;
        DWORD streamId;
    } outputs[] = {{kVideoPinName, Mpeg2VideoFormatBlock(), true, VideoStreamId},
                   {kAudioPinName, Mpeg1AudioFormatBlock(), false, AudioStreamId}};
    for (Output& o : outputs) {
        AM_MEDIA_TYPE mt = o.video ? DemuxVideoType(o.block) : DemuxAudioType(o.block);
        // CreateOutputPin takes a writable string, so the constant name is copied into a local
        // buffer first.
        wchar_t name[32] = {};
        lstrcpynW(name, o.name, 32);
        ComPtr<IPin> pin;
        hr = demux->CreateOutputPin(&mt, name, pin.Put());
        if (FAILED(hr)) return hr;
        ComPtr<IMPEG2StreamIdMap> map;
        hr = pin->QueryInterface(IID_IMPEG2StreamIdMap, map.PutVoid());
        if (FAILED(hr)) return hr;
        // A new output pin delivers nothing until a stream id is mapped to it. The mapping asks
        // for the elementary stream inside the program stream, which is what a decoder expects.
        hr = map->MapStreamId(o.streamId, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0, 0);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The platform renders the output; where it has no decoder for it (Wine has no MPEG-2 video
// decoder, and no audio device in our test prefixes), the output ends in a null renderer so the
// rest of the preview still runs.
HRESULT Mpeg2CaptureBuilder::RenderDemuxOutput(const GUID& majorType) {
    // The filters present before the attempt are recorded so that those added by a failed
    // rendering can be told apart afterwards.
    std::vector<ComPtr<IBaseFilter>> before;
    ListFilters(Graph.Get(), before);
    // The major type is video or audio here, so this call does not enter the MPEG-2 branch again
    // but goes on to the platform builder.
    HRESULT hr = RenderStream(nullptr, &majorType, StreamSink.Get(), nullptr, nullptr);
    if (SUCCEEDED(hr)) return hr;
    // A failed rendering may leave a renderer behind (Wine's builder does): it goes again.
    std::vector<ComPtr<IBaseFilter>> after;
    ListFilters(Graph.Get(), after);
    for (ComPtr<IBaseFilter>& f : after) {
        // Filters are compared as COM objects, because two interface pointers to one object need
        // not be equal.
        const bool old = std::any_of(before.begin(), before.end(), [&](const ComPtr<IBaseFilter>& b) {
            return IsSameObject(b, f);
        });
        if (!old) Graph->RemoveFilter(f.Get());
    }
    // The search is limited to an unconnected output of this major type, so an output already in
    // use is not picked.
    PinQuery query;
    query.direction = PINDIR_OUTPUT;
    query.majorType = &majorType;
    query.connection = PinConnection::Unconnected;
    ComPtr<IPin> pin;
    // From here on each failure returns hr, the error of the original rendering, which tells the
    // caller more than a failed fallback would.
    if (::FindPin(StreamSink.Get(), query, 0, pin) != S_OK) return hr;
    ComPtr<IBaseFilter> nullRenderer;
    if (FAILED(CreateObject(CLSID_NullRenderer, nullRenderer))) return hr;
    const wchar_t* name = IsEqualGUID(majorType, MEDIATYPE_Video) ? L"MpegVideo Null Renderer" : L"MpegAudio Null Renderer";
    if (FAILED(Graph->AddFilter(nullRenderer.Get(), name))) return hr;
    // If this connection attempt fails, ConnectPinToFilter takes the null renderer out of the
    // graph again, so no cleanup is needed here.
    if (FAILED(ConnectPinToFilter(pin.Get(), nullRenderer.Get()))) return hr;
    return S_OK;
}
