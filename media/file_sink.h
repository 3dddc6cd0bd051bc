// What our file-writing filters share: the file name they are given through IFileSinkFilter.
#pragma once

#include <dshow.h>

#include <string>

#include "media/stream_filter.h"

// Whether a file can be made under the name: a writer refuses such a name when it is set, while
// the caller can still say so, not when the graph starts. A file this call created is removed.
HRESULT CheckFileCanBeMade(const wchar_t* name);

// A renderer of ours that writes the file named through IFileSinkFilter, whatever the type of
// its input. The name is taken only while stopped; the type given with it is kept and handed
// back when keepsType is set.
class FileSinkFilter : public StreamFilter, public IFileSinkFilter {
public:
    FileSinkFilter(const CLSID& clsid, bool keepsType) : StreamFilter(clsid), keepsType_(keepsType) {}
    ~FileSinkFilter() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return StreamFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return StreamFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StreamFilter::Release(); }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;

    // A writer stores whatever it is given.
    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE&) override { return S_OK; }

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override;
    bool IsRenderer() const override { return true; }
    // A new name is about to be taken (stopped, with filterLock_ held).
    virtual void OnNewFileName() {}
    std::wstring FileName();

    std::wstring fileName_;  // under filterLock_

private:
    const bool keepsType_;
    AM_MEDIA_TYPE fileType_{};  // under filterLock_
};
