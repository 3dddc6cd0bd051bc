// A capture output whose writes fail when a test says so, as on a disk that fills up: a
// capture graph builder around the platform's whose SetOutputFileName adds our AVI multiplexer
// feeding a writer that keeps the bytes in memory. Every other call goes to the platform's builder.
#pragma once

#include <dshow.h>

#include <atomic>
#include <memory>

#include "media/com_ptr.h"
#include "tests/app/recording/forwarding_builder.h"

// When the writer's writes fail, and with what.
struct WriteFault {
    std::atomic<HRESULT> Code{S_OK};
    std::atomic<bool> Now{false};          // every write fails from now on
    std::atomic<bool> WhenStopped{false};  // writes that come after the writer stopped fail
    std::atomic<int> Failed{0};            // writes refused so far
    std::atomic<int> Written{0};           // writes taken so far
};

class FailingOutputBuilder final : public ForwardingBuilder {
public:
    FailingOutputBuilder(ComPtr<ICaptureGraphBuilder2> platform, std::shared_ptr<WriteFault> fault);

    STDMETHODIMP SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                   IFileSinkFilter** sink) override;

private:
    ~FailingOutputBuilder() override = default;

    std::shared_ptr<WriteFault> fault_;
};
