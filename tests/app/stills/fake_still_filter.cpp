#include "tests/app/stills/fake_still_filter.h"

#include <memory>

#include "media/enumerators.h"
#include "media/filter_base.h"
#include "media/media_types.h"
#include "media/pin_base.h"

namespace {

MediaType RgbType(long width, long height) {
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3);
    return MakeVideoType(MEDIASUBTYPE_RGB24, vih);
}

// A still pin that lists its sizes and never connects.
class StillPin final : public PinBase, public IKsPropertySet {
public:
    StillPin(FilterBase* filter, const std::vector<std::pair<long, long>>& sizes)
        : PinBase(filter, PINDIR_OUTPUT, L"Still") {
        for (const auto& size : sizes) types_.push_back(RgbType(size.first, size.second));
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return PinBase::QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return PinBase::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return PinBase::Release(); }

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override { return CreateKeptTypeEnumerator(types_, out); }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    STDMETHODIMP Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
        return GetPinCategoryProperty(PIN_CATEGORY_STILL, set, id, data, size, returned);
    }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        return QueryPinCategorySupport(set, id, support);
    }

protected:
    HRESULT QueryExtra(REFIID iid, void** out) override {
        return iid == IID_IKsPropertySet ? OfferInterface(static_cast<IKsPropertySet*>(this), out) : E_NOINTERFACE;
    }

private:
    std::vector<MediaType> types_;
};

// Only ever listed and asked for its still sizes: it does not stream.
class StillFilter final : public StreamlessFilter {
public:
    explicit StillFilter(const std::vector<std::pair<long, long>>& sizes)
        : StreamlessFilter(GUID_NULL), pin_(this, sizes) {}

protected:
    std::vector<ComPtr<IPin>> Pins() override { return {ComPtr<IPin>::Share(&pin_)}; }

private:
    StillPin pin_;
};

}  // namespace

// The filter is created with a count of one, and that reference is what Adopt receives. One more
// without a matching Release would keep the filter from being deleted.
ComPtr<IBaseFilter> MakeFakeStillFilter(const std::vector<std::pair<long, long>>& sizes) {
    return ComPtr<IBaseFilter>::Adopt(new StillFilter(sizes));
}
