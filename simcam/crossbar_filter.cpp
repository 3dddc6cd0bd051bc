/*
 * Implements two filters that only present pins and control interfaces: a crossbar that switches
 * inputs to outputs and a TV tuner. Their common base owns the pins, which the constructors add in
 * a fixed order. The crossbar keeps its routes in memory and mirrors them, with a log of the
 * routing calls, into the current user's registry, where a test can read them. The tuner keeps its
 * settings in memory only. Both classes are local to this file, so other code gets them from the
 * two factory functions at the end.
 */
#include "simcam/crossbar_filter.h"

#include "simcam/guids.h"
#include "simcam/property_pages.h"
#include "simcam/source_filter.h"

#include <cstdio>

// ---- PassiveFilter ----

PassiveFilter::PassiveFilter(const CLSID& clsid) : StreamlessFilter(clsid) {}
PassiveFilter::~PassiveFilter() = default;

std::vector<ComPtr<IPin>> PassiveFilter::Pins() {
    std::vector<ComPtr<IPin>> pins;
    for (auto& p : pins_) pins.push_back(ComPtr<IPin>::Share(p.get()));
    return pins;
}

// The index counts only pins of the asked direction, because the decrement runs only once the
// direction matches. With three inputs followed by two outputs, output 1 is the fifth pin: the
// inputs leave the index alone, output 0 lowers it to 0 and the next pin is returned. An index
// past the end gives null.
AnalogPin* PassiveFilter::PinOf(PIN_DIRECTION dir, size_t index) const {
    for (auto& p : pins_)
        if (p->Direction() == dir && index-- == 0) return p.get();
    return nullptr;
}

// The returned pointer is not owning. It stays valid as later pins are added, since a growing
// vector moves the unique_ptrs and not the pins.
AnalogPin* PassiveFilter::AddPin(const std::wstring& name, PIN_DIRECTION dir, MediaType type) {
    pins_.push_back(std::make_unique<AnalogPin>(this, name, dir, GUID_NULL, std::move(type)));
    return pins_.back().get();
}

namespace {

const wchar_t* ConnectorName(long type) {
    switch (type) {
    case PhysConn_Video_Tuner: return L"Video Tuner In";
    case PhysConn_Video_Composite: return L"Video Composite In";
    case PhysConn_Video_SVideo: return L"Video SVideo In";
    case PhysConn_Video_SerialDigital: return L"Video Serial Digital In";
    case PhysConn_Video_VideoDecoder: return L"Video Decoder Out";
    case PhysConn_Audio_Tuner: return L"Audio Tuner In";
    case PhysConn_Audio_Line: return L"Audio Line In";
    case PhysConn_Audio_AudioDecoder: return L"Audio Decoder Out";
    default: return L"Connector";
    }
}

// The audio values of PhysicalConnectorType start at PhysConn_Audio_Tuner, above all video ones,
// so one comparison tells the kinds apart.
bool IsAudio(long type) { return type >= PhysConn_Audio_Tuner; }

// ---- Crossbar ----

class Crossbar : public PassiveFilter, public IAMCrossbar, public ISpecifyPropertyPages {
public:
    // The routes are sized from the member outputs_, not from the parameter, which has been moved
    // from by then. This relies on outputs_ being declared before routes_.
    Crossbar(std::wstring recordKey, std::vector<CrossbarPinSpec> inputs, std::vector<CrossbarPinSpec> outputs)
        : PassiveFilter(CLSID_SimCamCrossbar), key_(std::move(recordKey)), inputs_(std::move(inputs)),
          outputs_(std::move(outputs)), routes_(outputs_.size(), -1) {
        for (size_t i = 0; i < inputs_.size(); ++i) {
            wchar_t name[64];
            // The number is the pin's index on its own side, the same one the IAMCrossbar calls
            // take: a tuner and a composite input become "Video Tuner In 0" and "Video Composite
            // In 1".
            swprintf(name, 64, L"%ls %u", ConnectorName(inputs_[i].Type), static_cast<unsigned>(i));
            AddPin(name, PINDIR_INPUT, IsAudio(inputs_[i].Type) ? MakeAnalogAudio() : MakeAnalogVideo());
        }
        // Outputs count from 0 again. One that finds no input of its kind keeps the route -1,
        // meaning not connected.
        for (size_t o = 0; o < outputs_.size(); ++o) {
            wchar_t name[64];
            swprintf(name, 64, L"%ls %u", ConnectorName(outputs_[o].Type), static_cast<unsigned>(o));
            AddPin(name, PINDIR_OUTPUT, IsAudio(outputs_[o].Type) ? MakeAnalogAudio() : MakeAnalogVideo());
            // A crossbar powers up routing the first input of the output's kind.
            for (size_t i = 0; i < inputs_.size(); ++i)
                if (IsAudio(inputs_[i].Type) == IsAudio(outputs_[o].Type)) { routes_[o] = static_cast<long>(i); break; }
        }
        // Clears the routes and the log of an earlier crossbar with the same key. It must come
        // before the recording below, which creates the key anew.
        RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
        for (size_t o = 0; o < outputs_.size(); ++o) RecordRoute(static_cast<long>(o));
    }

    // IUnknown comes in through several bases. These overrides send every path to the one
    // reference count in PassiveFilter.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return PassiveFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return PassiveFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return PassiveFilter::Release(); }

    STDMETHODIMP get_PinCounts(LONG* outputs, LONG* inputs) override {
        if (!outputs || !inputs) return E_POINTER;
        *outputs = static_cast<LONG>(outputs_.size());
        *inputs = static_cast<LONG>(inputs_.size());
        return S_OK;
    }
    STDMETHODIMP CanRoute(LONG output, LONG input) override {
        // A video and audio mix gives S_FALSE here, while an index out of range gives
        // E_INVALIDARG.
        const HRESULT hr = Routable(output, input);
        Log(L"CanRoute", output, input, hr);
        return hr;
    }
    STDMETHODIMP Route(LONG output, LONG input) override {
        HRESULT hr = Routable(output, input);
        if (hr == S_OK) {
            // The lock ends with this block. Log and RecordRoute take the same mutex, which is not
            // recursive, so calling them from inside would deadlock.
            std::lock_guard<std::mutex> g(lock_);
            routes_[output] = input;
        } else if (hr == S_FALSE) {
            // S_FALSE counts as success to SUCCEEDED, so without this change the caller would
            // believe in a route that was not made, and the line below would record it.
            hr = E_INVALIDARG;
        }
        // Refused calls are logged too, with the result the caller gets.
        Log(L"Route", output, input, hr);
        if (SUCCEEDED(hr)) RecordRoute(output);
        return hr;
    }
    STDMETHODIMP get_IsRoutedTo(LONG output, LONG* input) override {
        if (!input) return E_POINTER;
        if (output < 0 || output >= static_cast<LONG>(outputs_.size())) return E_INVALIDARG;
        // The value handed out may be -1, for an output that has been disconnected or never had a
        // matching input.
        std::lock_guard<std::mutex> g(lock_);
        *input = routes_[output];
        return S_OK;
    }
    STDMETHODIMP get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type) override {
        if (!related || !type) return E_POINTER;
        // The flag picks the side first, so the index is checked against that side's own count.
        const std::vector<CrossbarPinSpec>& side = isInput ? inputs_ : outputs_;
        if (index < 0 || index >= static_cast<LONG>(side.size())) return E_INVALIDARG;
        *related = side[index].Related;
        *type = side[index].Type;
        return S_OK;
    }

    STDMETHODIMP GetPages(CAUUID* pages) override { return ListPropertyPages(CLSID_SimCamCrossbarPage, pages); }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid == IID_IAMCrossbar) *out = static_cast<IAMCrossbar*>(this);
        else if (riid == IID_ISpecifyPropertyPages) *out = static_cast<ISpecifyPropertyPages*>(this);
        else return E_NOINTERFACE;
        // The caller receives a reference of its own and must release it.
        AddRef();
        return S_OK;
    }

private:
    // Video goes to video and audio to audio, any input to any output of its kind.
    HRESULT Routable(LONG output, LONG input) const {
        // Checked before the -1 case, so disconnecting an output that doesn't exist is still an
        // error. The pin lists don't change after construction, so they are read without the lock.
        if (output < 0 || output >= static_cast<LONG>(outputs_.size())) return E_INVALIDARG;
        if (input == -1) return S_OK;  // disconnects the output
        if (input < 0 || input >= static_cast<LONG>(inputs_.size())) return E_INVALIDARG;
        return IsAudio(inputs_[input].Type) == IsAudio(outputs_[output].Type) ? S_OK : S_FALSE;
    }

    // Writes the output's current route as a DWORD named after its index, such as Output0; a
    // disconnected output appears as 0xFFFFFFFF. If the key can't be opened the record is skipped,
    // and the route in memory still holds.
    void RecordRoute(LONG output) {
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return;
        wchar_t name[16];
        swprintf(name, 16, L"Output%ld", output);
        DWORD value;
        {
            // Only the read of the route needs the lock; the registry write works on the copy.
            std::lock_guard<std::mutex> g(lock_);
            value = static_cast<DWORD>(routes_[output]);
        }
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }

    // Adds an entry such as "Route(0,2)=0;" and rewrites the whole log value. The result is in
    // hex, so a refused route ends in "=80070057;".
    void Log(const wchar_t* what, LONG output, LONG input, HRESULT hr) {
        wchar_t entry[64];
        swprintf(entry, 64, L"%ls(%ld,%ld)=%lx;", what, output, input, static_cast<unsigned long>(hr));
        // Kept through the registry write, so that concurrent calls store their logs in the order
        // they were appended.
        std::lock_guard<std::mutex> g(lock_);
        log_ += entry;
        constexpr size_t kKeep = 4000;  // the newest calls are what a test reads
        // Cuts after the first semicolon within the last 4000 characters, so the log still starts
        // with a whole entry. At 4010 characters the search starts at position 10; a semicolon at
        // 15 drops 16 characters and leaves 3994. There is one to find, as each entry ends with
        // it.
        if (log_.size() > kKeep) log_.erase(0, log_.find(L';', log_.size() - kKeep) + 1);
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return;
        // The size is in bytes and includes the terminating zero, as REG_SZ data requires.
        RegSetValueExW(key, L"Log", 0, REG_SZ, reinterpret_cast<const BYTE*>(log_.c_str()),
                       static_cast<DWORD>((log_.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    std::wstring key_;
    std::vector<CrossbarPinSpec> inputs_, outputs_;
    // Guards routes_ and log_.
    std::mutex lock_;
    // The input routed to each output, by output index; -1 for none.
    std::vector<long> routes_;
    std::wstring log_;
};

// ---- TV tuner ----

class TvTuner : public PassiveFilter, public IAMTVTuner, public ISpecifyPropertyPages {
public:
    // Video is added first, so it is output 0 and audio output 1.
    TvTuner() : PassiveFilter(CLSID_SimCamTvTuner) {
        AddPin(L"Analog Video", PINDIR_OUTPUT, MakeAnalogVideo());
        AddPin(L"Analog Audio", PINDIR_OUTPUT, MakeAnalogAudio());
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return PassiveFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return PassiveFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return PassiveFilter::Release(); }

    // IAMTuner
    STDMETHODIMP put_Channel(LONG channel, LONG, LONG) override {
        // A channel out of range leaves the current one as it was. The two subchannel arguments
        // are ignored, and get_Channel reports 0 for both.
        if (channel < kMinChannel || channel > kMaxChannel) return E_INVALIDARG;
        channel_ = channel;
        return S_OK;
    }
    STDMETHODIMP get_Channel(LONG* channel, LONG* video, LONG* audio) override {
        if (!channel || !video || !audio) return E_POINTER;
        *channel = channel_;
        *video = *audio = 0;
        return S_OK;
    }
    STDMETHODIMP ChannelMinMax(LONG* min, LONG* max) override {
        if (!min || !max) return E_POINTER;
        *min = kMinChannel;
        *max = kMaxChannel;
        return S_OK;
    }
    STDMETHODIMP put_CountryCode(LONG country) override { country_ = country; return S_OK; }
    STDMETHODIMP get_CountryCode(LONG* country) override { return Out(country, country_); }
    STDMETHODIMP put_TuningSpace(LONG space) override { space_ = space; return S_OK; }
    STDMETHODIMP get_TuningSpace(LONG* space) override { return Out(space, space_); }
    STDMETHODIMP Logon(HANDLE) override { return S_OK; }
    STDMETHODIMP Logout() override { return S_OK; }
    // Reports a signal on any channel, whatever was tuned.
    STDMETHODIMP SignalPresent(LONG* strength) override { return Out(strength, AMTUNER_SIGNALPRESENT); }
    STDMETHODIMP put_Mode(AMTunerModeType mode) override { return mode == AMTUNER_MODE_TV ? S_OK : E_INVALIDARG; }
    STDMETHODIMP get_Mode(AMTunerModeType* mode) override {
        if (!mode) return E_POINTER;
        *mode = AMTUNER_MODE_TV;
        return S_OK;
    }
    STDMETHODIMP GetAvailableModes(LONG* modes) override { return Out(modes, AMTUNER_MODE_TV); }
    STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
    // IAMTVTuner
    STDMETHODIMP get_AvailableTVFormats(LONG* standard) override { return Out(standard, AnalogVideo_NTSC_M); }
    STDMETHODIMP get_TVFormat(LONG* standard) override { return Out(standard, AnalogVideo_NTSC_M); }
    // Tells whether the channel lies in the tuner's range, with 1 for a signal found, but doesn't
    // tune to it: channel_ stays as it is.
    STDMETHODIMP AutoTune(LONG channel, LONG* signal) override {
        if (!signal) return E_POINTER;
        *signal = (channel >= kMinChannel && channel <= kMaxChannel) ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP StoreAutoTune() override { return S_OK; }
    STDMETHODIMP get_NumInputConnections(LONG* number) override { return Out(number, 1); }
    STDMETHODIMP put_InputType(LONG index, TunerInputType type) override {
        // Index 0 is the only input, in line with the count from get_NumInputConnections.
        if (index != 0) return E_INVALIDARG;
        inputType_ = type;
        return S_OK;
    }
    STDMETHODIMP get_InputType(LONG index, TunerInputType* type) override {
        if (!type) return E_POINTER;
        if (index != 0) return E_INVALIDARG;
        *type = inputType_;
        return S_OK;
    }
    STDMETHODIMP put_ConnectInput(LONG index) override { return index == 0 ? S_OK : E_INVALIDARG; }
    STDMETHODIMP get_ConnectInput(LONG* index) override { return Out(index, 0); }
    // 55.25 MHz for channel 2, 6 MHz apart (broadcast NTSC, low band simplified).
    STDMETHODIMP get_VideoFrequency(LONG* freq) override { return Out(freq, 55250000 + (channel_ - 2) * 6000000); }
    // Sound lies 4.5 MHz above the picture. The initial channel 4 gives 59750000 + 2 * 6000000 =
    // 71750000 Hz, against 67250000 for video; even channel 69 stays well within a LONG.
    STDMETHODIMP get_AudioFrequency(LONG* freq) override { return Out(freq, 59750000 + (channel_ - 2) * 6000000); }

    STDMETHODIMP GetPages(CAUUID* pages) override { return ListPropertyPages(CLSID_SimCamTunerPage, pages); }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        // IAMTVTuner derives from IAMTuner, so one pointer serves both.
        if (riid == IID_IAMTVTuner || riid == IID_IAMTuner) *out = static_cast<IAMTVTuner*>(this);
        else if (riid == IID_ISpecifyPropertyPages) *out = static_cast<ISpecifyPropertyPages*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    // Shared by the getters with a single LONG result, so that a null pointer gives E_POINTER in
    // all of them.
    static HRESULT Out(LONG* p, LONG v) {
        if (!p) return E_POINTER;
        *p = v;
        return S_OK;
    }
    // Both bounds are inclusive. put_Channel, AutoTune and ChannelMinMax share them, so the range
    // announced is the one accepted.
    static constexpr LONG kMinChannel = 2, kMaxChannel = 69;
    // Atomic because the getters and setters use it without a lock. The initial value must lie
    // within the channel range, as only put_Channel checks it.
    std::atomic<LONG> channel_{4};
    std::atomic<LONG> country_{1};
    std::atomic<LONG> space_{0};
    TunerInputType inputType_ = TunerInputCable;
};

}  // namespace

// recordKey is a path below HKEY_CURRENT_USER whose content is deleted on creation, so it must
// belong to this crossbar alone; two with the same key would overwrite each other's record. The
// pin lists are copied, so the caller may change its own afterwards.
ComPtr<IBaseFilter> CreateCrossbar(const std::wstring& recordKey, const std::vector<CrossbarPinSpec>& inputs,
                                   const std::vector<CrossbarPinSpec>& outputs) {
    return ComPtr<IBaseFilter>::Adopt(new Crossbar(recordKey, inputs, outputs));
}

// Every tuner starts with the default settings, as nothing is carried over from an earlier one.
ComPtr<IBaseFilter> CreateTvTuner() { return ComPtr<IBaseFilter>::Adopt(new TvTuner()); }
