// A small frame for filters of our own that take samples on input pins and push bytes out of
// output pins on the same thread: the file and stream writers, the AVI and simulated
// multiplexers, the MPEG-2 demultiplexer and the simulated encoder. The filter owns its pins;
// the pins share its reference count.
#pragma once

#include <dshow.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "media/com_ptr.h"
#include "media/filter_base.h"
#include "media/media_types.h"
#include "media/pin_base.h"

class StreamFilter;

class StreamInputPin : public PinBase, public IMemInputPin {
public:
    StreamInputPin(StreamFilter* filter, size_t index, std::wstring name);

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return PinBase::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return PinBase::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return PinBase::Release(); }

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** out) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

    // One more interface of the pin (IKsPin of a simulated encoder); the object's reference
    // count must be the filter's.
    void SetExtraInterface(REFIID iid, IUnknown* object);
    // The types the pin lists (it takes what CheckInput accepts); set before it is used.
    void SetOfferedTypes(std::vector<MediaType> types);
    // Makes the pin hand upstream an allocator of its own (a memory allocator, or the one
    // upstream settled on); otherwise upstream brings its own.
    void OfferAllocator() { offersAllocator_ = true; }
    // Makes the pin take samples in any state, for writers that a multiplexer feeds its
    // headers in its own Stop, which comes after the writer's.
    void ReceiveInAnyState() { anyState_ = true; }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override;
    bool MayReconnect() override;
    void OnDisconnect() override;

    StreamFilter* const owner_;
    size_t index_;

private:
    std::vector<MediaType> offered_;
    bool offersAllocator_ = false;
    bool anyState_ = false;
    ComPtr<IMemAllocator> allocator_;  // under lock_
    IID extraIid_ = GUID_NULL;
    IUnknown* extra_ = nullptr;  // lives as long as the filter
};

class StreamOutputPin : public OutputPinBase {
public:
    StreamOutputPin(StreamFilter* filter, std::wstring name, std::vector<MediaType> types, long bufferSize);

    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;

    // Replaces the offered types (only while unconnected); a bufferSize above 0 replaces the
    // size the allocator's buffers must have at least.
    HRESULT SetTypes(std::vector<MediaType> types, long bufferSize = 0);
    // Sends the bytes downstream in as many samples as the buffers need; S_FALSE when unconnected.
    HRESULT Deliver(const BYTE* data, long size, const REFERENCE_TIME* start, bool sync);
    // For filters that fill the downstream buffer themselves (no copy of their own): a free
    // sample of the connection's allocator (S_FALSE when unconnected), and its delivery.
    HRESULT GetDeliveryBuffer(ComPtr<IMediaSample>& sample);
    HRESULT DeliverSample(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    void DeliverBeginFlush();
    void DeliverEndFlush();
    // Commits or decommits the allocator with the filter's state.
    HRESULT Activate();
    void Deactivate();

protected:
    bool MayReconnect() override;
    void OnDisconnect() override;

    StreamFilter* const owner_;

private:
    HRESULT TryType(IPin* receivePin, const AM_MEDIA_TYPE& mt);
    HRESULT DecideAllocator(IMemInputPin* input);

    std::vector<MediaType> types_;
    long bufferSize_;
    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
};

class StreamFilter : public FilterBase, public IAMFilterMiscFlags {
public:
    explicit StreamFilter(const CLSID& clsid);
    virtual ~StreamFilter();
    StreamFilter(const StreamFilter&) = delete;
    StreamFilter& operator=(const StreamFilter&) = delete;

    // IUnknown, answered by the base for the misc flags as well
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return FilterBase::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return FilterBase::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return FilterBase::Release(); }
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override;
    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return IsRenderer() ? AM_FILTER_MISC_FLAGS_IS_RENDERER : 0; }

    // For the pins.
    FILTER_STATE State();
    // An input pin has just been connected.
    virtual void OnInputConnected(size_t /*pin*/) {}
    virtual HRESULT CheckInput(size_t pin, const AM_MEDIA_TYPE& mt) = 0;
    // Called on the upstream streaming thread while paused or running.
    virtual HRESULT ReceiveSample(size_t pin, IMediaSample* sample) = 0;
    virtual void EndOfInput(size_t pin);
    virtual void BeginFlush();
    virtual void EndFlush();

protected:
    HRESULT QueryKind(REFIID riid, void** out) override;
    std::vector<ComPtr<IPin>> Pins() override;
    // State changes: a failure keeps the old state.
    virtual HRESULT OnPause(FILTER_STATE /*from*/) { return S_OK; }
    virtual void OnStop() {}
    // Renderers end the stream with EC_COMPLETE; other filters pass it on.
    virtual bool IsRenderer() const { return false; }
    // Whether the filter answers IAMFilterMiscFlags at all.
    virtual bool OffersMiscFlags() const { return true; }
    // The state, with filterLock_ held.
    FILTER_STATE LockedState() const { return state_; }

    StreamInputPin* AddInput(const std::wstring& name);
    StreamInputPin* AddInput(std::unique_ptr<StreamInputPin> pin);
    StreamOutputPin* AddOutput(const std::wstring& name, std::vector<MediaType> types, long bufferSize);
    StreamOutputPin* AddOutput(std::unique_ptr<StreamOutputPin> pin);
    HRESULT RemoveOutput(const std::wstring& name);
    std::vector<StreamOutputPin*> Outputs();
    StreamOutputPin* OutputByName(const std::wstring& name);

    std::mutex filterLock_;  // state and pins

private:
    FILTER_STATE state_ = State_Stopped;
    std::vector<std::unique_ptr<StreamInputPin>> inputs_;
    std::vector<std::unique_ptr<StreamOutputPin>> outputs_;
    std::vector<std::unique_ptr<StreamOutputPin>> removed_;  // kept while callers may hold them
};

// The bytes a sample carries; E_INVALIDARG for a length below zero.
HRESULT SampleBytes(IMediaSample* sample, BYTE** data, long* length);
// Makes one of our filters and hands out the interface asked for; a filter whose pins cannot
// be made either is no filter.
template <typename Filter, typename Iface>
HRESULT CreateOwnFilter(ComPtr<Iface>& out) {
    out.Reset();
    try {
        out = ComPtr<Iface>::Adopt(static_cast<Iface*>(new Filter));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
