// Shared pieces of the simulated-device tests: COM set-up, a watchdog that ends a hung
// test, device look-up through the platform's enumerator, and a frame collector for
// the platform's Sample Grabber.
#pragma once

#include "media/com_ptr.h"
#include "simcam/frame_stamp.h"

#include <dshow.h>
#include <qedit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

static const CLSID kClsidSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
static const CLSID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Ends the process when a step does not finish in time, so a hang fails instead of stalling.
class Watchdog {
public:
    Watchdog(const char* what, DWORD ms) : what_(what) {
        thread_ = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_);
            if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) {
                fprintf(stderr, "watchdog: '%s' did not finish within %lu ms\n", what_, ms);
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 99);
            }
        });
    }
    ~Watchdog() {
        { std::lock_guard<std::mutex> g(m_); done_ = true; }
        cv_.notify_all();
        thread_.join();
    }

private:
    const char* what_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

struct ComApartment {
    ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComApartment() { CoUninitialize(); }
};

std::string Narrow(const wchar_t* w);
// Friendly names of a device category, in enumeration order.
std::vector<std::string> DeviceNames(const GUID& category);
// The moniker of the first device of the category with that friendly name.
ComPtr<IMoniker> FindDevice(const GUID& category, const std::string& friendlyName);
ComPtr<IBaseFilter> BindDevice(const GUID& category, const std::string& friendlyName, HRESULT* bindResult = nullptr);
ComPtr<IPin> FindPinByCategory(IBaseFilter* filter, const GUID& category);
// Makes this camera the only simulated device and binds it; null when either failed.
ComPtr<IBaseFilter> BindOnlyCamera(const std::string& friendlyName, unsigned long flags);
template <typename T>
ComPtr<T> CreateObject(const CLSID& clsid) {
    ComPtr<T> out;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), out.PutVoid());
    return out;
}

struct Frame {
    uint32_t Number = 0;
    bool Stamped = false;
    long Length = 0;
    double SampleTime = 0;
    DWORD ArrivalMs = 0;
};

// Records what the Sample Grabber hands over (buffer callback).
class FrameCollector : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    STDMETHODIMP BufferCB(double time, BYTE* buffer, long length) override;

    std::vector<Frame> Frames() const;
    std::vector<BYTE> LastBuffer() const;
    // Makes the streaming thread wait this long inside the callback of one frame.
    void StallOnFrame(size_t index, DWORD ms) { stallIndex_ = index; stallMs_ = ms; }
    // Waits until at least count frames arrived; false on timeout.
    bool WaitForFrames(size_t count, DWORD timeoutMs) const;

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::vector<Frame> frames_;
    std::vector<BYTE> last_;
    std::atomic<size_t> stallIndex_{static_cast<size_t>(-1)};
    std::atomic<DWORD> stallMs_{0};
};

// One rendered pin: Sample Grabber -> Null Renderer.
struct GrabberBranch {
    ComPtr<IBaseFilter> Grabber;
    ComPtr<IBaseFilter> Sink;
    FrameCollector Collector;
};

// A graph of a device filter whose pins are rendered into grabber branches by the
// platform's capture graph builder.
struct GrabberGraph {
    ComPtr<IGraphBuilder> Graph;
    ComPtr<ICaptureGraphBuilder2> Builder;
    ComPtr<IMediaControl> Control;
    GrabberBranch Capture;
    GrabberBranch Still;

    // Adds the device (once) and renders its pin of this category into the branch.
    HRESULT Build(IBaseFilter* device, const GUID& pinCategory, const GUID& majorType, GrabberBranch& branch);
    // Adds the device (once) and the branch's filters, leaving the rendering to the caller.
    HRESULT AddBranch(IBaseFilter* device, GrabberBranch& branch);
    HRESULT Run();
    HRESULT Stop();
};
