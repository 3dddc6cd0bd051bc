/*
 * Finds capture devices through the system device enumerator, binds them to filters and renders
 * their pins into Sample Grabber branches whose buffers are recorded for the tests. Look-up goes
 * from category to monikers to friendly name, and binding builds on that look-up. A graph is
 * created by the first branch added and shared by later ones, so a branch must be added before the
 * graph can run. Frames arrive on a streaming thread while the test thread waits and reads, with
 * one mutex guarding the recorded data.
 */
#include "tests/simcam/simcam_fixture.h"

#include "tests/support/simcam_devices.h"

std::string Narrow(const wchar_t* w) {
    if (!w) return std::string();
    // The count includes the terminator: 0 means failure and 1 an empty string, and both yield an
    // empty result. Characters outside the ANSI code page are replaced, so such names may not
    // compare equal.
    const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

namespace {

// An empty result covers a moniker that cannot be bound, a missing property and a value that is
// not a string.
std::string FriendlyName(IMoniker* moniker) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) return std::string();
    VARIANT v;
    // Read looks at the variant's incoming type, so it must be initialised first. VariantClear
    // later frees the string, which is why Narrow copies it before that.
    VariantInit(&v);
    std::string name;
    if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) name = Narrow(v.bstrVal);
    VariantClear(&v);
    return name;
}

std::vector<ComPtr<IMoniker>> Monikers(const GUID& category) {
    std::vector<ComPtr<IMoniker>> out;
    auto devEnum = CreateObject<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    if (!devEnum) return out;
    ComPtr<IEnumMoniker> monikers;
    // An empty category returns S_FALSE with no enumerator. That is a success code, so a FAILED
    // test would let a null pointer through to Next.
    if (devEnum->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK) return out;
    ComPtr<IMoniker> m;
    while (monikers->Next(1, m.Put(), nullptr) == S_OK) out.push_back(m);
    return out;
}

}  // namespace

std::vector<std::string> DeviceNames(const GUID& category) {
    std::vector<std::string> names;
    for (auto& m : Monikers(category)) names.push_back(FriendlyName(m.Get()));
    return names;
}

ComPtr<IMoniker> FindDevice(const GUID& category, const std::string& friendlyName) {
    for (auto& m : Monikers(category))
        if (FriendlyName(m.Get()) == friendlyName) return m;
    return nullptr;
}

ComPtr<IBaseFilter> BindDevice(const GUID& category, const std::string& friendlyName, HRESULT* bindResult) {
    ComPtr<IBaseFilter> filter;
    ComPtr<IMoniker> m = FindDevice(category, friendlyName);
    // A name that is not found is reported as E_FAIL, the same way as a failed bind; the returned
    // filter is null then.
    const HRESULT hr = m ? m->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()) : E_FAIL;
    if (bindResult) *bindResult = hr;
    return filter;
}

// Replaces the whole simulated device list, so devices set up earlier are gone afterwards.
ComPtr<IBaseFilter> BindOnlyCamera(const std::string& friendlyName, unsigned long flags) {
    if (!UseSimulatedDevices({SimCamera(friendlyName, flags)})) return nullptr;
    return BindDevice(CLSID_VideoInputDeviceCategory, friendlyName);
}

// Asks each pin for its category property and returns the first match. Pins that lack the property
// interface or fail the query are passed over.
ComPtr<IPin> FindPinByCategory(IBaseFilter* filter, const GUID& category) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put()))) return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        ComPtr<IKsPropertySet> props;
        if (FAILED(pin.As(props))) continue;
        GUID cat = GUID_NULL;
        DWORD got = 0;
        if (SUCCEEDED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &cat, sizeof cat, &got)) &&
            cat == category)
            return pin;
    }
    return nullptr;
}

STDMETHODIMP FrameCollector::QueryInterface(REFIID riid, void** out) {
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *out = static_cast<ISampleGrabberCB*>(this);
        // No reference is added because the counts are constants: the collector belongs to its
        // branch and is never deleted through COM.
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Runs on the graph's streaming thread. The buffer is valid only during the call, so its bytes are
// copied.
STDMETHODIMP FrameCollector::BufferCB(double time, BYTE* buffer, long length) {
    Frame f;
    f.Length = length;
    f.SampleTime = time;
    f.ArrivalMs = GetTickCount();
    f.Stamped = simcam::ReadFrameStamp(buffer, static_cast<size_t>(length), &f.Number);
    size_t index;
    {
        // The lock ends before the stall below, so the test can still read and wait for frames
        // while the streaming thread sleeps.
        std::lock_guard<std::mutex> g(m_);
        index = frames_.size();
        frames_.push_back(f);
        last_.assign(buffer, buffer + length);
    }
    cv_.notify_all();
    // The index counts from 0. By default it is the largest size_t, which no frame reaches.
    if (index == stallIndex_) Sleep(stallMs_);
    return S_OK;
}

std::vector<Frame> FrameCollector::Frames() const {
    std::lock_guard<std::mutex> g(m_);
    return frames_;
}

std::vector<BYTE> FrameCollector::LastBuffer() const {
    std::lock_guard<std::mutex> g(m_);
    return last_;
}

bool FrameCollector::WaitForFrames(size_t count, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_);
    // The condition is tested before the first wait, so frames that came earlier count and the
    // call may return at once.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= count; });
}

HRESULT GrabberGraph::Build(IBaseFilter* device, const GUID& pinCategory, const GUID& majorType,
                            GrabberBranch& branch) {
    const HRESULT hr = AddBranch(device, branch);
    if (FAILED(hr)) return hr;
    // Connects the device's pin of this category through the grabber to the null renderer, adding
    // converters if the connection needs them.
    return Builder->RenderStream(&pinCategory, &majorType, device, branch.Grabber.Get(), branch.Sink.Get());
}

HRESULT GrabberGraph::AddBranch(IBaseFilter* device, GrabberBranch& branch) {
    HRESULT hr = S_OK;
    // Graph doubles as the mark that set-up was done. On later calls the device is not added
    // again, so all branches must pass the same one.
    if (!Graph) {
        Graph = CreateObject<IGraphBuilder>(CLSID_FilterGraph);
        Builder = CreateObject<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
        if (!Graph || !Builder) return E_FAIL;
        if (FAILED(hr = Builder->SetFiltergraph(Graph.Get()))) return hr;
        if (FAILED(hr = Graph->AddFilter(device, L"Device"))) return hr;
        Control = Graph.As<IMediaControl>();
    }
    branch.Grabber = CreateObject<IBaseFilter>(kClsidSampleGrabber);
    branch.Sink = CreateObject<IBaseFilter>(kClsidNullRenderer);
    if (!branch.Grabber || !branch.Sink) return E_FAIL;
    Graph->AddFilter(branch.Grabber.Get(), nullptr);
    Graph->AddFilter(branch.Sink.Get(), nullptr);
    auto grabber = branch.Grabber.As<ISampleGrabber>();
    grabber->SetBufferSamples(FALSE);
    // The 1 selects BufferCB rather than SampleCB. The grabber keeps this pointer, so the branch
    // must stay in place while the graph runs.
    grabber->SetCallback(&branch.Collector, 1);
    return S_OK;
}

// Control is set by the first AddBranch, so that or Build has to succeed before Run or Stop.
HRESULT GrabberGraph::Run() { return Control->Run(); }

HRESULT GrabberGraph::Stop() { return Control->Stop(); }
