/*
 * Puts an installed video encoder into the finished capture graph. InsertVideoCompressor finds an
 * encoder, then the smart tee fed by the camera, and finally splits the link from the tee's
 * capture output to place the encoder in it. Without an encoder or a tee the graph's links stay as
 * they were. If a connection fails, InsertCompressor tries to restore the direct link, so that the
 * recording can go on uncompressed.
 */
#include "app/graph/video_compressor.h"

#include <cstring>
#include <vector>

#include "app/graph/filter_links.h"
#include "app/shell/app_state.h"
#include "media/device_enumeration.h"
#include "media/filters.h"
#include "media/pins.h"

namespace {

constexpr int kEncoderNameChars = 127;

// Matches capitals only; FindVideoCompressor turns the name into upper case first.
bool IsFirstSearchName(const char* name) {
    return strstr(name, "MICROSOFT MPEG-4") != nullptr || strstr(name, "MPEG4 ENC") != nullptr;
}

bool IsSecondSearchName(const char* name) { return strstr(name, "VIDEO 5") != nullptr; }

// The first compressor of the first search's names that binds, else the first of the second's.
// Both searches share one pass: every pass through the category leaves registry keys open in
// the platform's device enumerator under Wine, a few at every recording.
bool FindVideoCompressor(ComPtr<IBaseFilter>& out) {
    out = nullptr;
    ComPtr<IEnumMoniker> monikers;
    if (EnumerateCategory(CLSID_VideoCompressorCategory, monikers) != S_OK) return false;
    std::vector<ComPtr<IMoniker>> secondChoices;
    ComPtr<IMoniker> moniker;
    while (NextMoniker(monikers.Get(), moniker) == S_OK) {
        char name[kEncoderNameChars + 1] = {};
        ReadFriendlyName(moniker.Get(), name, sizeof name);
        CharUpperA(name);
        if (IsFirstSearchName(name)) {
            // A match that cannot be bound is passed over and the search goes on. Success ends the
            // pass early.
            if (BindToFilter(moniker.Get(), out) == S_OK && out) return true;
        } else if (IsSecondSearchName(name)) {
            // Only remembered here, because a name of the first search may still come later and
            // must win. With a second-search name listed first and a first-search name after it,
            // the latter is used if it binds.
            secondChoices.push_back(moniker);
        }
    }
    for (const ComPtr<IMoniker>& choice : secondChoices) {
        if (BindToFilter(choice.Get(), out) == S_OK && out) return true;
    }
    out = nullptr;
    return false;
}

// Looks one link upstream only: true when an input pin of the filter is connected directly to a
// pin of upstream. Pins that are unconnected or whose owner cannot be found are skipped.
bool IsFedBy(IBaseFilter* filter, IBaseFilter* upstream) {
    std::vector<ComPtr<IPin>> pins;
    if (FAILED(ListPins(filter, pins))) return false;
    ComPtr<IBaseFilter> up = ComPtr<IBaseFilter>::Share(upstream);
    for (const ComPtr<IPin>& pin : pins) {
        if (!PinHasDirection(pin.Get(), PINDIR_INPUT)) continue;
        ComPtr<IPin> partner;
        ComPtr<IBaseFilter> owner;
        if (ConnectedPin(pin.Get(), partner) != S_OK || FAILED(OwningFilter(partner.Get(), owner))) continue;
        if (IsSameObject(owner, up)) return true;
    }
    return false;
}

// The graph's filter of class c fed by upstream (any, when upstream is none). The answer is not
// owned: the graph keeps the filter alive.
HRESULT FindTeeOnCapture(REFCLSID c, IBaseFilter** out, IBaseFilter* upstream) {
    std::vector<ComPtr<IBaseFilter>> filters;
    HRESULT hr = ListFilters(App.FilterGraph.Get(), filters);
    if (FAILED(hr)) return hr;
    for (const ComPtr<IBaseFilter>& filter : filters) {
        CLSID cls = GUID_NULL;
        if (FAILED(filter->GetClassID(&cls)) || !IsEqualGUID(cls, c)) continue;
        if (!upstream || IsFedBy(filter.Get(), upstream)) {
            *out = filter.Get();
            return S_OK;
        }
    }
    return E_FAIL;
}

bool PinIdIs(IPin* pin, const wchar_t* id) {
    LPWSTR pinId = nullptr;
    // QueryId allocates the string and the caller must free it, hence the CoTaskMemFree after the
    // comparison.
    if (FAILED(pin->QueryId(&pinId)) || !pinId) return false;
    const bool same = _wcsicmp(pinId, id) == 0;
    CoTaskMemFree(pinId);
    return same;
}

// Breaks the link at the output pin with this id and gives back the filter that was behind it, so
// the caller can reconnect it. With no id, all connected outputs are detached and downstream ends
// as the last one's filter. S_OK does not tell whether a pin matched.
HRESULT DetachOutputPin(IBaseFilter* filter, ComPtr<IBaseFilter>& downstream, const wchar_t* id) {
    std::vector<ComPtr<IPin>> pins;
    HRESULT hr = ListPins(filter, pins);
    if (FAILED(hr)) return hr;
    for (const ComPtr<IPin>& pin : pins) {
        if (!PinHasDirection(pin.Get(), PINDIR_OUTPUT)) continue;
        ComPtr<IPin> partner;
        if (ConnectedPin(pin.Get(), partner) != S_OK || !PinHasDirection(partner.Get(), PINDIR_INPUT)) continue;
        if (id && !PinIdIs(pin.Get(), id)) continue;
        OwningFilter(partner.Get(), downstream);
        // Disconnect frees only the pin it is given, so a link takes two calls, one for each end.
        App.FilterGraph->Disconnect(partner.Get());
        App.FilterGraph->Disconnect(pin.Get());
        if (id) break;
    }
    return S_OK;
}

HRESULT ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream) {
    // The :: names the shared function, which takes the graph as its first argument; this wrapper
    // supplies App.FilterGraph.
    return ::ConnectFilters(App.FilterGraph.Get(), upstream, downstream);
}

// Turns tee to downstream into tee to compressor to downstream. The compressor has to be in the
// graph before its pins can be connected there.
HRESULT InsertCompressor(IBaseFilter* tee, IBaseFilter* compressor, const wchar_t* name, const wchar_t* id) {
    App.FilterGraph->AddFilter(compressor, name);
    ComPtr<IBaseFilter> downstream;
    DetachOutputPin(tee, downstream, id);
    HRESULT hr = ConnectFilters(tee, compressor);
    if (FAILED(hr)) {
        // The compressor did not take the tee's output, so that pin is still free for the old
        // link.
        ConnectFilters(tee, downstream.Get());
        return hr;
    }
    hr = ConnectFilters(compressor, downstream.Get());
    if (FAILED(hr)) {
        // The tee's output is held by the compressor: free it, or the file gets no video at all.
        ComPtr<IBaseFilter> unused;
        DetachOutputPin(tee, unused, id);
        ConnectFilters(tee, downstream.Get());
        return hr;
    }
    return S_OK;
}

}  // namespace

void InsertVideoCompressor() {
    // Drops the encoder of an earlier recording. FindVideoCompressor leaves the pointer empty when
    // it finds none, and the test below relies on that.
    App.CompressorFilter = nullptr;
    FindVideoCompressor(App.CompressorFilter);
    if (App.CompressorFilter &&
        FindTeeOnCapture(CLSID_SmartTee, &App.SmartTeeFilter, App.VideoCaptureFilter.Get()) == S_OK) {
        InsertCompressor(App.SmartTeeFilter, App.CompressorFilter.Get(), L"Video Compress Filter", L"Capture");
    }
}
