#include "simcam/stream_pin.h"

#include "simcam/property_pages.h"
#include "simcam/source_filter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr REFERENCE_TIME kAudioChunk = 500000;  // 50 ms of sound a sample
}

StreamPin::StreamPin(SourceFilter* filter, PinSpec spec)
    : OutputPinBase(filter, spec.Name), owner_(filter), spec_(std::move(spec)),
      ks_(static_cast<IPin*>(this), spec_.MediumSet) {
    if (spec_.DefaultType < spec_.Types.size()) current_ = spec_.Types[spec_.DefaultType];
    triggerSemaphore_ = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
    QueryPerformanceFrequency(&qpcFrequency_);
    QueryPerformanceCounter(&qpcOrigin_);
    ResetStreamControl();
}

StreamPin::~StreamPin() {
    Deactivate();
    if (triggerSemaphore_) CloseHandle(triggerSemaphore_);
}

HRESULT StreamPin::QueryExtra(REFIID riid, void** out) {
    if (riid == IID_IAMStreamConfig) *out = static_cast<IAMStreamConfig*>(this);
    else if (riid == IID_IKsPropertySet) *out = static_cast<IKsPropertySet*>(this);
    else if (riid == IID_IAMDroppedFrames && !spec_.Triggered) *out = static_cast<IAMDroppedFrames*>(this);
    else if ((riid == IID_IAMPushSource || riid == IID_IAMLatency) && !spec_.Triggered)
        *out = static_cast<IAMPushSource*>(this);
    else if (riid == IID_IAMStreamControl && !spec_.Triggered) *out = static_cast<IAMStreamControl*>(this);
    else if (riid == IID_ISpecifyPropertyPages && spec_.PropertyPage != GUID_NULL)
        *out = static_cast<ISpecifyPropertyPages*>(this);
    else if (riid == kIID_IKsPin) *out = static_cast<IKsPinTable*>(&ks_);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}
bool StreamPin::MayReconnect() { return owner_->State() == State_Stopped; }

MediaType StreamPin::CurrentType() {
    std::lock_guard<std::mutex> g(lock_);
    return current_;
}

long StreamPin::SampleSize(const AM_MEDIA_TYPE& mt) const {
    if (const VIDEOINFOHEADER* vih = VideoInfoOf(mt)) return static_cast<long>(vih->bmiHeader.biSizeImage);
    if (const WAVEFORMATEX* wfx = WaveFormatOf(mt)) {
        const long block = std::max<long>(1, wfx->nBlockAlign);
        return static_cast<long>(wfx->nAvgBytesPerSec / (10000000 / kAudioChunk)) / block * block;
    }
    if (spec_.BufferSize > 0) return spec_.BufferSize;
    return static_cast<long>(mt.lSampleSize);
}

REFERENCE_TIME StreamPin::CurrentInterval() {
    std::lock_guard<std::mutex> g(lock_);
    if (const VIDEOINFOHEADER* vih = VideoInfoOf(current_.Get()))
        return vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : 333333;
    if (spec_.Interval > 0) return spec_.Interval;
    return kAudioChunk;
}

int StreamPin::FindTableEntry(const AM_MEDIA_TYPE& mt) const {
    for (size_t i = 0; i < spec_.Types.size(); ++i) {
        const AM_MEDIA_TYPE& t = spec_.Types[i].Get();
        if (t.majortype != mt.majortype || t.subtype != mt.subtype || t.formattype != mt.formattype) continue;
        if (!VideoInfoOf(t) && !WaveFormatOf(t)) return static_cast<int>(i);  // one format per subtype
        const VIDEOINFOHEADER* a = VideoInfoOf(t);
        const VIDEOINFOHEADER* b = VideoInfoOf(mt);
        if (a && b && a->bmiHeader.biWidth == b->bmiHeader.biWidth &&
            std::abs(a->bmiHeader.biHeight) == std::abs(b->bmiHeader.biHeight) &&
            a->bmiHeader.biBitCount == b->bmiHeader.biBitCount)
            return static_cast<int>(i);
        const WAVEFORMATEX* wa = WaveFormatOf(t);
        const WAVEFORMATEX* wb = WaveFormatOf(mt);
        if (wa && wb && wa->nSamplesPerSec == wb->nSamplesPerSec && wa->nChannels == wb->nChannels &&
            wa->wBitsPerSample == wb->wBitsPerSample)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- pin category ----

STDMETHODIMP StreamPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) {
    return GetPinCategoryProperty(spec_.Category, set, id, data, size, returned);
}

STDMETHODIMP StreamPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    return QueryPinCategorySupport(set, id, support);
}

// ---- dropped frames ----

STDMETHODIMP StreamPin::GetNumDropped(long* count) {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *count = dropped_;
    return S_OK;
}

STDMETHODIMP StreamPin::GetNumNotDropped(long* count) {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *count = delivered_;
    return S_OK;
}

STDMETHODIMP StreamPin::GetDroppedInfo(long size, long* frames, long* copied) {
    if (!frames || !copied) return E_POINTER;
    if (size <= 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    const long kept = std::min<long>(dropped_, 64);
    *copied = std::min(size, kept);
    for (long i = 0; i < *copied; ++i) frames[i] = droppedFrames_[i];
    return S_OK;
}

STDMETHODIMP StreamPin::GetAverageFrameSize(long* size) {
    if (!size) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *size = runFrames_ ? static_cast<long>(runBytes_ / runFrames_) : 0;
    return S_OK;
}

void StreamPin::RecordDrop(uint64_t sequence) {
    std::lock_guard<std::mutex> g(lock_);
    if (dropped_ < 64) droppedFrames_[dropped_] = static_cast<long>(sequence);
    ++dropped_;
}

STDMETHODIMP StreamPin::GetLatency(REFERENCE_TIME* latency) {
    if (!latency) return E_POINTER;
    *latency = CurrentInterval();
    return S_OK;
}

STDMETHODIMP StreamPin::GetPushSourceFlags(ULONG* flags) {
    if (!flags) return E_POINTER;
    *flags = 0;  // timestamps are stream times of the graph clock
    return S_OK;
}

// ---- stream control ----

namespace {
constexpr REFERENCE_TIME kNow = -MAXLONGLONG - 1;
}

void StreamPin::ResetStreamControl() {
    std::lock_guard<std::mutex> g(lock_);
    controlStart_ = kNow;
    controlStop_ = MAXLONGLONG;
    startCookie_ = stopCookie_ = 0;
    discarding_ = false;
}

// A null time means now; MAXLONGLONG as a start means none is pending, as a stop never.
STDMETHODIMP StreamPin::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
    std::lock_guard<std::mutex> g(lock_);
    controlStart_ = start ? *start : kNow;
    startCookie_ = cookie;
    return S_OK;
}

STDMETHODIMP StreamPin::StopAt(const REFERENCE_TIME* stop, BOOL, DWORD cookie) {
    std::lock_guard<std::mutex> g(lock_);
    controlStop_ = stop ? *stop : kNow;
    stopCookie_ = cookie;
    return S_OK;
}

STDMETHODIMP StreamPin::GetInfo(AM_STREAM_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *info = AM_STREAM_INFO{};
    info->tStart = controlStart_;
    info->tStop = controlStop_;
    info->dwStartCookie = startCookie_;
    info->dwStopCookie = stopCookie_;
    if (controlStart_ != kNow) info->dwFlags |= AM_STREAM_INFO_START_DEFINED;
    if (controlStop_ != MAXLONGLONG) info->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    if (discarding_) info->dwFlags |= AM_STREAM_INFO_DISCARDING;
    return S_OK;
}

bool StreamPin::StreamControlPasses(REFERENCE_TIME t0) {
    std::lock_guard<std::mutex> g(lock_);
    discarding_ = !(t0 >= controlStart_ && controlStart_ != MAXLONGLONG && t0 < controlStop_);
    return !discarding_;
}

// ---- streaming ----

HRESULT StreamPin::Activate() {
    std::lock_guard<std::mutex> g(lock_);
    return allocator_ ? allocator_->Commit() : S_OK;
}

// One run of the push thread. The thread holds the run and a reference on the filter,
// so a thread that outlives a bounded wait (stuck in a downstream Receive) stays safe.
struct StreamPin::Run {
    StreamPin* Pin;
    REFERENCE_TIME Start;
    ComPtr<IReferenceClock> Clock;
    HANDLE Stop;
    Run(StreamPin* pin, REFERENCE_TIME start, IReferenceClock* clock)
        : Pin(pin), Start(start), Clock(ComPtr<IReferenceClock>::Share(clock)),
          Stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Run() { if (Stop) CloseHandle(Stop); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
};

namespace {
constexpr DWORD kJoinMs = 5000;     // a push thread ends within this once stopped and decommitted
constexpr DWORD kRestartMs = 1000;  // how long Run waits for the previous run's thread

struct ThreadStart {
    std::shared_ptr<StreamPin::Run> RunState;
    FilterBase* Filter;
};
}  // namespace

DWORD WINAPI StreamPin::ThreadMain(void* param) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Run& run = *start->RunState;
    if (run.Pin->spec_.Triggered) run.Pin->TriggeredLoop(run);
    else run.Pin->PacedLoop(run);
    CoUninitialize();
    FilterBase* filter = start->Filter;
    start.reset();
    filter->Release();  // may be the last reference: the pin then sees its own thread
    return 0;
}

HRESULT StreamPin::StartStreaming(REFERENCE_TIME start, IReferenceClock* clock) {
    if (!peerInput_ || run_) return S_OK;
    ReleaseThread(kRestartMs);
    while (WaitForSingleObject(triggerSemaphore_, 0) == WAIT_OBJECT_0) {}
    auto run = std::make_shared<Run>(this, start, clock);
    if (!run->Stop) return E_OUTOFMEMORY;
    {
        std::lock_guard<std::mutex> g(lock_);
        runFrames_ = 0;
        runBytes_ = 0;
    }
    auto* ts = new ThreadStart{run, filter_};
    filter_->AddRef();
    streaming_ = true;
    thread_ = CreateThread(nullptr, 0, &StreamPin::ThreadMain, ts, 0, &threadId_);
    if (!thread_) {
        streaming_ = false;
        delete ts;
        filter_->Release();
        return E_OUTOFMEMORY;
    }
    run_ = run;
    return S_OK;
}

// Waits at most ms for the push thread, then lets it go: it ends by itself once its
// downstream call returns, and never touches a later run.
void StreamPin::ReleaseThread(DWORD ms) {
    if (!thread_) return;
    if (GetCurrentThreadId() != threadId_) WaitForSingleObject(thread_, ms);
    CloseHandle(thread_);
    thread_ = nullptr;
    threadId_ = 0;
}

// Running -> paused: no wait here, since a paused renderer downstream may hold the thread
// inside Receive until the graph runs or stops again.
void StreamPin::StopStreaming() {
    streaming_ = false;
    if (run_) SetEvent(run_->Stop);
    run_.reset();
}

void StreamPin::Deactivate() {
    StopStreaming();
    ResetStreamControl();
    ComPtr<IMemAllocator> alloc;
    {
        std::lock_guard<std::mutex> g(lock_);
        alloc = allocator_;
    }
    // Decommitting releases a thread waiting for a buffer.
    if (alloc) alloc->Decommit();
    ReleaseThread(kJoinMs);
}

HRESULT StreamPin::Trigger() {
    if (!streaming_) return VFW_E_NOT_RUNNING;
    ReleaseSemaphore(triggerSemaphore_, 1, nullptr);
    return S_OK;
}

REFERENCE_TIME StreamPin::Now(const Run& run) {
    REFERENCE_TIME t = 0;
    if (run.Clock && SUCCEEDED(run.Clock->GetTime(&t))) return t - run.Start;
    // Without a graph clock the pin keeps its own time from its creation.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<REFERENCE_TIME>((now.QuadPart - qpcOrigin_.QuadPart) * 10000000.0 / qpcFrequency_.QuadPart) -
           run.Start;
}

// False when stopped while waiting.
bool StreamPin::WaitUntil(const Run& run, REFERENCE_TIME streamTime) {
    for (;;) {
        const REFERENCE_TIME left = streamTime - Now(run);
        if (left <= 0) return WaitForSingleObject(run.Stop, 0) != WAIT_OBJECT_0;
        const DWORD ms = static_cast<DWORD>(std::min<REFERENCE_TIME>(left / 10000 + 1, 100));
        if (WaitForSingleObject(run.Stop, ms) == WAIT_OBJECT_0) return false;
    }
}

HRESULT StreamPin::DeliverOne(uint64_t sequence, REFERENCE_TIME t0, REFERENCE_TIME t1, bool discontinuity,
                              bool* offered) {
    *offered = false;
    ComPtr<IMemAllocator> alloc;
    ComPtr<IMemInputPin> input;
    MediaType mt;
    {
        std::lock_guard<std::mutex> g(lock_);
        alloc = allocator_;
        input = peerInput_;
        mt = type_;
    }
    if (!alloc || !input) return VFW_E_NOT_CONNECTED;
    ComPtr<IMediaSample> sample;
    HRESULT hr = alloc->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long filled = spec_.Fill ? spec_.Fill(mt.Get(), data, sample->GetSize(), sequence) : 0;
    sample->SetActualDataLength(filled);
    sample->SetTime(&t0, &t1);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    *offered = true;
    hr = input->Receive(sample.Get());
    if (hr == S_OK) {
        std::lock_guard<std::mutex> g(lock_);
        ++delivered_;
        ++runFrames_;
        runBytes_ += filled;
    }
    return hr;
}

void StreamPin::GiveBack(uint64_t number) {
    uint64_t next = number + 1;
    sequence_.compare_exchange_strong(next, number);
}

void StreamPin::PacedLoop(const Run& run) {
    const REFERENCE_TIME interval = CurrentInterval() * 100 / (100 + spec_.ClockPercent);
    uint64_t slot = 0;  // sample slots since this run began
    bool first = true;
    while (WaitUntil(run, static_cast<REFERENCE_TIME>(slot) * interval)) {
        // A sample whose slot has passed by a whole interval is dropped, as a camera would.
        const REFERENCE_TIME late = Now(run) - static_cast<REFERENCE_TIME>(slot) * interval;
        if (late > interval) {
            const uint64_t missed = static_cast<uint64_t>(late / interval);
            const uint64_t firstMissed = sequence_.fetch_add(missed);
            for (uint64_t i = 0; i < missed; ++i) RecordDrop(firstMissed + i);
            slot += missed;
        }
        const REFERENCE_TIME t0 = static_cast<REFERENCE_TIME>(slot) * interval;
        const uint64_t number = sequence_.fetch_add(1);
        if (!StreamControlPasses(t0)) {
            ++slot;
            continue;
        }
        bool offered = false;
        const HRESULT hr = DeliverOne(number, t0, t0 + interval, first, &offered);
        if (hr != S_OK) {
            if (WaitForSingleObject(run.Stop, 0) == WAIT_OBJECT_0 || hr == VFW_E_NOT_COMMITTED) {
                // The run ended. A sample that never went downstream gives its number to the next
                // run, unless that has started and taken later ones already; one that went may
                // have been seen by a filter before being refused, so its number stays used.
                if (!offered) GiveBack(number);
                break;
            }
            if (FAILED(hr)) {
                filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
                break;
            }
            RecordDrop(number);  // downstream refused this one (S_FALSE): stop pushing
            break;
        }
        first = false;
        ++slot;
    }
}

void StreamPin::TriggeredLoop(const Run& run) {
    HANDLE waits[2] = {run.Stop, triggerSemaphore_};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // A trigger before the stream starts (stream time runs some 200 ms behind Run)
        // is delivered when it starts: a frame stamped ahead of the stream makes the
        // renderer wait on the graph clock, and the platform's clock can then hang when
        // the graph is released.
        if (!WaitUntil(run, 0)) break;
        const REFERENCE_TIME t0 = std::max<REFERENCE_TIME>(0, Now(run));
        const uint64_t number = sequence_.fetch_add(1);
        bool offered = false;
        const HRESULT hr = DeliverOne(number, t0, t0 + CurrentInterval(), true, &offered);
        if (hr == VFW_E_NOT_COMMITTED) {
            if (!offered) GiveBack(number);
            break;
        }
    }
}

STDMETHODIMP StreamPin::GetPages(CAUUID* pages) { return ListPropertyPages(spec_.PropertyPage, pages); }
