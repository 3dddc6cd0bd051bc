// An output pin of a simulated device: its media types come from a table, it pushes
// samples from its own thread (paced on the graph clock, or one per trigger), and it
// carries the stream configuration, pin category, dropped-frame and stream-control
// interfaces.
#pragma once

#include "simcam/ks_pin.h"
#include "simcam/media_type.h"
#include "media/com_ptr.h"
#include "media/pin_base.h"

#include <ocidl.h>

#include <dshow.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <memory>

class SourceFilter;

struct PinSpec {
    std::wstring Name;
    GUID Category = GUID_NULL;
    bool Triggered = false;  // one sample per Trigger() instead of a paced stream
    MediaTypeTable Types;    // in enumeration order
    size_t DefaultType = 0;
    CLSID PropertyPage = GUID_NULL;  // offered through ISpecifyPropertyPages when set
    GUID MediumSet = GUID_NULL;      // the wiring medium IKsPin reports (the standard one when null)
    // For types without a video or wave format block: sample pacing and buffer size.
    REFERENCE_TIME Interval = 0;
    LONG ClockPercent = 0;  // the device's clock runs this many percent fast: samples come more often
    long BufferSize = 0;
    bool RefusesConnections = false;  // a broken driver's pin: every connection fails
    // Fills one sample of the given type; returns the number of bytes written.
    std::function<long(const AM_MEDIA_TYPE& mt, BYTE* data, long capacity, uint64_t sequence)> Fill;
};

class StreamPin : public OutputPinBase,
                  public IAMStreamConfig,
                  public IKsPropertySet,
                  public IAMDroppedFrames,
                  public IAMPushSource,
                  public IAMStreamControl,
                  public ISpecifyPropertyPages {
public:
    StreamPin(SourceFilter* filter, PinSpec spec);
    ~StreamPin();

    const PinSpec& Spec() const { return spec_; }
    MediaType CurrentType();
    REFERENCE_TIME CurrentInterval();

    // Filter state changes (called with the filter's lock held).
    HRESULT Activate();                                   // stopped -> paused
    HRESULT StartStreaming(REFERENCE_TIME start, IReferenceClock* clock);  // -> running
    void StopStreaming();                                 // running -> paused
    void Deactivate();                                    // -> stopped
    HRESULT Trigger();
    struct Run;

    // IUnknown (the filter's count)
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return PinBase::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return PinBase::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return PinBase::Release(); }

    // IPin, beyond what every pin shares
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** pmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) override;

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IAMDroppedFrames
    STDMETHODIMP GetNumDropped(long* count) override;
    STDMETHODIMP GetNumNotDropped(long* count) override;
    STDMETHODIMP GetDroppedInfo(long size, long* frames, long* copied) override;
    STDMETHODIMP GetAverageFrameSize(long* size) override;

    // IAMPushSource (live source: its latency is one sample)
    STDMETHODIMP GetLatency(REFERENCE_TIME* latency) override;
    STDMETHODIMP GetPushSourceFlags(ULONG* flags) override;
    STDMETHODIMP SetPushSourceFlags(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetStreamOffset(REFERENCE_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamOffset(REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMaxStreamOffset(REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMaxStreamOffset(REFERENCE_TIME) override { return E_NOTIMPL; }

    // IAMStreamControl (paced pins): samples outside [start, stop) of stream time are
    // discarded, neither delivered nor counted. The settings last until the filter stops.
    STDMETHODIMP StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    STDMETHODIMP StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    STDMETHODIMP GetInfo(AM_STREAM_INFO* info) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override;
    bool MayReconnect() override;
    void OnDisconnect() override;

private:
    HRESULT TryConnection(IPin* receivePin, const AM_MEDIA_TYPE& mt);
    HRESULT DecideAllocator(IMemInputPin* input, const AM_MEDIA_TYPE& mt);
    long SampleSize(const AM_MEDIA_TYPE& mt) const;
    int FindTableEntry(const AM_MEDIA_TYPE& mt) const;
    static DWORD WINAPI ThreadMain(void* param);
    void ReleaseThread(DWORD ms);
    REFERENCE_TIME Now(const Run& run);
    bool WaitUntil(const Run& run, REFERENCE_TIME streamTime);
    // offered: the sample reached the downstream pin's Receive.
    HRESULT DeliverOne(uint64_t sequence, REFERENCE_TIME t0, REFERENCE_TIME t1, bool discontinuity, bool* offered);
    // Hands an unused number back to the next run.
    void GiveBack(uint64_t number);
    void PacedLoop(const Run& run);
    void TriggeredLoop(const Run& run);
    void RecordDrop(uint64_t sequence);
    // Whether a sample stamped t0 passes stream control; sends the cookies' events.
    bool StreamControlPasses(REFERENCE_TIME t0);
    void ResetStreamControl();

    SourceFilter* const owner_;
    PinSpec spec_;
    KsPinMediums ks_;
    // Under lock_, beside the connection: the format, the counters and these.
    MediaType current_;
    ComPtr<IMemInputPin> peerInput_;
    ComPtr<IMemAllocator> allocator_;

    std::shared_ptr<Run> run_;  // the current run, absent unless running
    HANDLE thread_ = nullptr;   // the latest push thread, until waited for
    DWORD threadId_ = 0;
    HANDLE triggerSemaphore_ = nullptr;
    std::atomic<bool> streaming_{false};
    // The frame number of the next sample, kept across runs. Taken one number at a time: the
    // thread of a run that was just paused may still be delivering while the next run starts.
    std::atomic<uint64_t> sequence_{0};
    long delivered_ = 0;
    long dropped_ = 0;
    // The average frame size covers the frames of the latest run, all in its one format.
    long runFrames_ = 0;
    long long runBytes_ = 0;
    long droppedFrames_[64] = {};
    LARGE_INTEGER qpcFrequency_{}, qpcOrigin_{};

    // Stream control, under lock_: the window of stream time that is delivered.
    REFERENCE_TIME controlStart_ = 0;
    REFERENCE_TIME controlStop_ = 0;
    DWORD startCookie_ = 0, stopCookie_ = 0;
    bool startNotified_ = true, stopNotified_ = true;
    bool discarding_ = false;
};
