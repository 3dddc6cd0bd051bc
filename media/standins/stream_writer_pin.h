// The input pin of a file writer that a multiplexer writes through both as samples and as an
// IStream (its headers and index go by Write and Seek). The platform's multiplexer writes its
// headers as samples in its own Stop, which comes after the writer's, so samples are taken in
// any state. Each writer gives what it does with the bytes; what no writer does is answered here.
#pragma once

#include <dshow.h>

#include <string>

#include "media/stream_filter.h"

class StreamWriterPin : public StreamInputPin, public IStream {
public:
    StreamWriterPin(StreamFilter* filter, std::wstring name) : StreamInputPin(filter, 0, std::move(name)) {
        ReceiveInAnyState();
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return StreamInputPin::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return StreamInputPin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StreamInputPin::Release(); }

    // IStream: neither copied, locked, transacted nor cloned
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return S_OK; }  // not transacted: nothing to undo
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Clone(IStream** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid == IID_IStream || riid == IID_ISequentialStream) return OfferInterface(static_cast<IStream*>(this), out);
        return StreamInputPin::QueryExtra(riid, out);
    }
};
