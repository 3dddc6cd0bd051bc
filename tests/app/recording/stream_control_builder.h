// A capture graph builder that answers ControlStream as the builders of Windows do, around the
// platform's builder (which lacks it here): every other call goes to the platform's builder.
// ControlStream finds the output pins of the category (and type) on the filter given, or on every
// filter of the graph, and sets their IAMStreamControl; it fails when no pin has one. Each call
// is recorded with the graph's state at the time.
#pragma once

#include <dshow.h>

#include <mutex>
#include <vector>

#include "media/com_ptr.h"
#include "tests/app/recording/forwarding_builder.h"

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

class StreamControlBuilder final : public ForwardingBuilder {
public:
    explicit StreamControlBuilder(ComPtr<ICaptureGraphBuilder2> platform);

    std::vector<StreamControlCall> Calls() const;

    STDMETHODIMP ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                               REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) override;

private:
    ~StreamControlBuilder() override = default;

    mutable std::mutex lock_;
    std::vector<StreamControlCall> calls_;
};
