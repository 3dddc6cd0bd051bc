// A capture graph builder that answers ControlStream as the builders of Windows do, around the
// platform's builder (which lacks it here): every other call goes to the platform's builder.
// ControlStream finds the output pins of the category (and type) on the filter given, or on every
// filter of the graph, and sets their IAMStreamControl; it fails when no pin has one. Each call
// is recorded with the graph's state at the time.
#pragma once

#include <dshow.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "media/com_ptr.h"

struct StreamControlCall {
    GUID Category = GUID_NULL;  // GUID_NULL: none given
    GUID Type = GUID_NULL;
    bool HasFilter = false;
    bool HasStart = false, HasStop = false;
    REFERENCE_TIME Start = 0, Stop = 0;
    WORD StartCookie = 0, StopCookie = 0;
    FILTER_STATE GraphState = State_Stopped;
    int PinsControlled = 0;
    HRESULT Result = S_OK;
};

class StreamControlBuilder final : public ICaptureGraphBuilder2 {
public:
    explicit StreamControlBuilder(ComPtr<ICaptureGraphBuilder2> platform);

    std::vector<StreamControlCall> Calls() const;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    // ICaptureGraphBuilder2
    STDMETHODIMP SetFiltergraph(IGraphBuilder* graph) override { return platform_->SetFiltergraph(graph); }
    STDMETHODIMP GetFiltergraph(IGraphBuilder** graph) override { return platform_->GetFiltergraph(graph); }
    STDMETHODIMP SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                   IFileSinkFilter** sink) override {
        return platform_->SetOutputFileName(type, file, mux, sink);
    }
    STDMETHODIMP FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                               void** out) override {
        return platform_->FindInterface(category, type, filter, riid, out);
    }
    STDMETHODIMP RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                              IBaseFilter* sink) override {
        return platform_->RenderStream(category, type, source, intermediate, sink);
    }
    STDMETHODIMP ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                               REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) override;
    STDMETHODIMP AllocCapFile(LPCOLESTR file, DWORDLONG size) override { return platform_->AllocCapFile(file, size); }
    STDMETHODIMP CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                 IAMCopyCaptureFileProgress* callback) override {
        return platform_->CopyCaptureFile(oldFile, newFile, allowEscAbort, callback);
    }
    STDMETHODIMP FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                         BOOL unconnected, int index, IPin** pin) override {
        return platform_->FindPin(source, direction, category, type, unconnected, index, pin);
    }

private:
    ~StreamControlBuilder() = default;

    ComPtr<ICaptureGraphBuilder2> platform_;
    std::atomic<ULONG> refs_{1};
    mutable std::mutex lock_;
    std::vector<StreamControlCall> calls_;
};
