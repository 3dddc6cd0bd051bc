// A capture output whose writes fail when a test says so, as on a disk that fills up: a
// capture graph builder around the platform's whose SetOutputFileName adds our AVI multiplexer
// feeding a writer that keeps the bytes in memory. Every other call goes to the platform's builder.
#pragma once

#include <dshow.h>

#include <atomic>
#include <memory>

#include "media/com_ptr.h"

// When the writer's writes fail, and with what.
struct WriteFault {
    std::atomic<HRESULT> Code{S_OK};
    std::atomic<bool> Now{false};          // every write fails from now on
    std::atomic<bool> WhenStopped{false};  // writes that come after the writer stopped fail
    std::atomic<int> Failed{0};            // writes refused so far
    std::atomic<int> Written{0};           // writes taken so far
};

class FailingOutputBuilder final : public ICaptureGraphBuilder2 {
public:
    FailingOutputBuilder(ComPtr<ICaptureGraphBuilder2> platform, std::shared_ptr<WriteFault> fault);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    // ICaptureGraphBuilder2
    STDMETHODIMP SetFiltergraph(IGraphBuilder* graph) override { return platform_->SetFiltergraph(graph); }
    STDMETHODIMP GetFiltergraph(IGraphBuilder** graph) override { return platform_->GetFiltergraph(graph); }
    STDMETHODIMP SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                   IFileSinkFilter** sink) override;
    STDMETHODIMP FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                               void** out) override {
        return platform_->FindInterface(category, type, filter, riid, out);
    }
    STDMETHODIMP RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                              IBaseFilter* sink) override {
        return platform_->RenderStream(category, type, source, intermediate, sink);
    }
    STDMETHODIMP ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                               REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) override {
        return platform_->ControlStream(category, type, filter, start, stop, startCookie, stopCookie);
    }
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
    ~FailingOutputBuilder() = default;

    ComPtr<ICaptureGraphBuilder2> platform_;
    std::shared_ptr<WriteFault> fault_;
    std::atomic<ULONG> refs_{1};
};
