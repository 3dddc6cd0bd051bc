// A capture graph builder around the platform's that passes every call on; the test builders
// derive from it and take over the calls they are about.
#pragma once

#include <dshow.h>

#include <atomic>

#include "media/com_ptr.h"

// A COM object with its own reference count, separate from the platform builder's. A derived class
// overrides the calls it changes and can still reach the original through platform_.
class ForwardingBuilder : public ICaptureGraphBuilder2 {
public:
    // The platform builder must not be null: the forwarded calls use it unchecked.
    explicit ForwardingBuilder(ComPtr<ICaptureGraphBuilder2> platform) : platform_(platform) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Answered here and not passed on: a pointer from the platform builder would let later
        // calls bypass the overrides.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ICaptureGraphBuilder2)) return E_NOINTERFACE;
        *out = static_cast<ICaptureGraphBuilder2*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because the object may be gone by the return: 2 becomes 1
        // and it lives on, 1 becomes 0 and it is deleted.
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }
    // ICaptureGraphBuilder2
    STDMETHODIMP SetFiltergraph(IGraphBuilder* graph) override { return platform_->SetFiltergraph(graph); }
    // Hands out the platform builder's graph, which is how FailingOutputBuilder finds where to add
    // its filters.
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

protected:
    // Protected, so outside code has to let go through Release; virtual, so that the delete there
    // also runs the derived destructor and frees its members.
    virtual ~ForwardingBuilder() = default;

    ComPtr<ICaptureGraphBuilder2> platform_;

private:
    // Starts at 1 for the creator, who therefore adopts the new pointer without another AddRef.
    std::atomic<ULONG> refs_{1};
};
