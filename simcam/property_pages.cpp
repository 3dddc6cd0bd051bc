#include "simcam/property_pages.h"

#include "simcam/camera_formats.h"
#include "simcam/guids.h"
#include "simcam/media_type.h"
#include "simcam/module.h"
#include "simcam/source_filter.h"
#include "media/com_object.h"
#include "media/com_ptr.h"

#include <dshow.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

enum class PageKind { Picture, Format, Crossbar, Tuner };

// Decides both which control BuildTemplate emits and how TakeValue reads it, so the two agree for
// every kind. Edit pages hold a number, the others a list position.
bool UsesEdit(PageKind kind) { return kind == PageKind::Picture || kind == PageKind::Tuner; }

const wchar_t* Label(PageKind kind) {
    switch (kind) {
    case PageKind::Picture: return L"Brightness:";
    case PageKind::Format: return L"Output size:";
    case PageKind::Crossbar: return L"Video input:";
    default: return L"Channel:";
    }
}

const wchar_t* Title(PageKind kind) {
    switch (kind) {
    case PageKind::Picture: return L"Picture";
    case PageKind::Format: return L"Format";
    case PageKind::Crossbar: return L"Crossbar";
    default: return L"TV Tuner";
    }
}
// The edit box and the drop-down list share this id, so DialogProc and Fill can address the
// control without knowing which one the page has.
constexpr int kValueControl = 100;
constexpr int kPageWidth = 200, kPageHeight = 60;  // dialog units

// An in-memory dialog template: a label and either an edit box or a drop-down list.
std::vector<WORD> BuildTemplate(PageKind kind) {
    // The template is a packed run of 16-bit words in the order the dialog manager expects, so
    // neither the fields nor their order can be changed freely.
    std::vector<WORD> t;
    // An even count of words is a DWORD boundary. With "Output size:" the label item ends at word
    // 51 and one zero pads it to 52; with "Brightness:" it ends at 50 and needs none.
    auto align = [&t] { if (t.size() % 2) t.push_back(0); };  // items start on DWORD boundaries
    auto dword = [&t](DWORD v) { t.push_back(LOWORD(v)); t.push_back(HIWORD(v)); };
    auto text = [&t](const wchar_t* s) { while (*s) t.push_back(*s++); t.push_back(0); };
    // DS_SETFONT obliges the header to carry the point size and face name pushed below. WS_VISIBLE
    // is left out, so the page stays hidden until Show.
    dword(WS_CHILD | DS_CONTROL | DS_SETFONT);
    dword(0);
    // Has to equal the number of item blocks that follow: the label and one value control.
    t.push_back(2);  // items
    t.push_back(0); t.push_back(0); t.push_back(kPageWidth); t.push_back(kPageHeight);
    t.push_back(0); t.push_back(0); t.push_back(0);  // no menu, default class, no title
    t.push_back(8);
    text(L"MS Shell Dlg");
    align();
    dword(WS_CHILD | WS_VISIBLE | SS_LEFT); dword(0);
    t.push_back(7); t.push_back(10); t.push_back(60); t.push_back(10); t.push_back(0xFFFF);
    // 0xFFFF announces that a predefined window class number follows instead of a class name.
    t.push_back(0xFFFF); t.push_back(0x0082);  // static
    text(Label(kind));
    t.push_back(0);
    align();
    if (UsesEdit(kind)) {
        dword(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT); dword(0);
        t.push_back(70); t.push_back(8); t.push_back(60); t.push_back(12); t.push_back(kValueControl);
        t.push_back(0xFFFF); t.push_back(0x0081);  // edit
    } else {
        // Without CBS_SORT the entries stay in the order they were added, which FillCrossbar needs
        // to keep choices_ in step with the list. The height of 80 below includes the dropped-down
        // part.
        dword(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST); dword(0);
        t.push_back(70); t.push_back(8); t.push_back(100); t.push_back(80); t.push_back(kValueControl);
        t.push_back(0xFFFF); t.push_back(0x0085);  // combo box
    }
    // An empty title, then a zero count of creation data bytes, ends the item.
    t.push_back(0);
    t.push_back(0);
    return t;
}

class PropertyPage : public SingleInterfaceObject<IPropertyPage> {
public:
    explicit PropertyPage(PageKind kind) : kind_(kind) {}

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
        site_ = ComPtr<IPropertyPageSite>::Share(site);
        return S_OK;
    }
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override {
        const std::vector<WORD> tmpl = BuildTemplate(kind_);
        // The page passes itself as the creation parameter, which arrives in DialogProc as the
        // lParam of WM_INITDIALOG.
        dialog_ = CreateDialogIndirectParamW(g_module, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), parent,
                                             DialogProc, reinterpret_cast<LPARAM>(this));
        if (!dialog_) return E_FAIL;
        // Runs after dialog_ is assigned because Fill finds its control through that member.
        Fill();
        if (rect) Move(rect);
        return S_OK;
    }
    // Only the window goes. The pending value and the interfaces stay, so a later Apply still
    // works, and a second call does nothing.
    STDMETHODIMP Deactivate() override {
        if (dialog_) DestroyWindow(dialog_);
        dialog_ = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
        if (!info) return E_POINTER;
        const wchar_t* title = Title(kind_);
        // Counts the terminator, so "Format" takes 7 characters or 14 bytes. The copy comes from
        // the COM task allocator because the caller frees it.
        const size_t bytes = (wcslen(title) + 1) * sizeof(wchar_t);
        info->cb = sizeof *info;
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!info->pszTitle) return E_OUTOFMEMORY;
        memcpy(info->pszTitle, title, bytes);
        // The caller expects pixels while the constants are dialog units, so the doubled figures,
        // 400 by 120, are an approximation.
        info->size = SIZE{kPageWidth * 2, kPageHeight * 2};
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override {
        // All four are dropped first, so a call with no objects leaves the page holding none of
        // them.
        picture_.Reset();
        config_.Reset();
        crossbar_.Reset();
        tuner_.Reset();
        // The first object that supports the page's interface wins; later ones are not asked.
        // Finding none is not an error here, but the matching Apply method then returns
        // E_UNEXPECTED.
        for (ULONG i = 0; i < count && objects; ++i) {
            if (!objects[i]) continue;
            if (kind_ == PageKind::Picture && !picture_)
                objects[i]->QueryInterface(IID_CameraPictureControl, picture_.PutVoid());
            if (kind_ == PageKind::Format && !config_)
                objects[i]->QueryInterface(IID_IAMStreamConfig, config_.PutVoid());
            if (kind_ == PageKind::Crossbar && !crossbar_)
                objects[i]->QueryInterface(IID_IAMCrossbar, crossbar_.PutVoid());
            if (kind_ == PageKind::Tuner && !tuner_)
                objects[i]->QueryInterface(IID_IAMTVTuner, tuner_.PutVoid());
        }
        return S_OK;
    }
    STDMETHODIMP Show(UINT cmd) override {
        if (dialog_) ShowWindow(dialog_, cmd);
        return S_OK;
    }
    STDMETHODIMP Move(LPCRECT rect) override {
        if (!rect) return E_POINTER;
        if (dialog_)
            MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
    STDMETHODIMP Apply() override {
        // After a change was applied from DialogProc, a further call ends here. If that attempt
        // failed, dirty_ is still set and the stored value is tried again.
        if (!dirty_) return S_OK;
        if (!pendingValid_) return E_INVALIDARG;
        HRESULT hr = kind_ == PageKind::Picture    ? ApplyPicture()
                     : kind_ == PageKind::Format   ? ApplyFormat()
                     : kind_ == PageKind::Crossbar ? ApplyCrossbar()
                                                   : ApplyTuner();
        if (SUCCEEDED(hr)) dirty_ = false;
        return hr;
    }
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_INITDIALOG) {
            // Keeps the page pointer with the window, since this static callback has no other way
            // to its object. Messages that arrive before WM_INITDIALOG find null and fall through.
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            return TRUE;
        }
        auto* self = reinterpret_cast<PropertyPage*>(GetWindowLongPtrW(dlg, DWLP_USER));
        // An edit box reports each edit, so typing 1 and then 2 into an empty channel box applies
        // channel 1 and then channel 12. The filling_ test stops Fill's own writes from being
        // taken for user input.
        if (self && msg == WM_COMMAND && LOWORD(wp) == kValueControl &&
            (HIWORD(wp) == EN_CHANGE || HIWORD(wp) == CBN_SELCHANGE) && !self->filling_) {
            self->dirty_ = true;
            self->TakeValue();
            if (self->site_) self->site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
            // The platform's frame never calls Apply, so a change takes effect at once, as
            // a camera's picture controls do.
            self->Apply();
            return TRUE;
        }
        return FALSE;
    }

    void Fill() {
        filling_ = true;
        HWND control = GetDlgItem(dialog_, kValueControl);
        if (kind_ == PageKind::Picture && picture_) {
            SetDlgItemInt(dialog_, kValueControl, static_cast<UINT>(picture_->Brightness()), TRUE);
        } else if (kind_ == PageKind::Format && config_) {
            int count = 0, size = 0;
            config_->GetNumberOfCapabilities(&count, &size);
            AM_MEDIA_TYPE* current = nullptr;
            config_->GetFormat(&current);
            std::vector<BYTE> caps(size > 0 ? size : 1);
            for (int i = 0; i < count; ++i) {
                AM_MEDIA_TYPE* mt = nullptr;
                if (config_->GetStreamCaps(i, &mt, caps.data()) != S_OK || !mt) continue;
                SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(simcam::FormatLabel(*mt).c_str()));
                if (current && simcam::SameListedFormat(*current, *mt)) SendMessageW(control, CB_SETCURSEL, i, 0);
                DeleteMediaType(mt);
            }
            DeleteMediaType(current);
        } else if (kind_ == PageKind::Crossbar && crossbar_) {
            FillCrossbar(control);
        } else if (kind_ == PageKind::Tuner && tuner_) {
            LONG channel = 0, video = 0, audio = 0;
            tuner_->get_Channel(&channel, &video, &audio);
            SetDlgItemInt(dialog_, kValueControl, static_cast<UINT>(channel), TRUE);
        }
        filling_ = false;
    }

    // The video inputs that can reach the first video output, by their connector names.
    void FillCrossbar(HWND control) {
        LONG outputs = 0, inputs = 0;
        crossbar_->get_PinCounts(&outputs, &inputs);
        videoOutput_ = -1;
        // Stops at the first output that is a video connector. Video connector types are numbered
        // below PhysConn_Audio_Tuner and audio types from it upwards.
        for (LONG o = 0; o < outputs && videoOutput_ < 0; ++o) {
            LONG related = 0, type = 0;
            if (SUCCEEDED(crossbar_->get_CrossbarPinInfo(FALSE, o, &related, &type)) && type < PhysConn_Audio_Tuner)
                videoOutput_ = o;
        }
        choices_.clear();
        LONG routed = -1;
        crossbar_->get_IsRoutedTo(videoOutput_, &routed);
        for (LONG i = 0; i < inputs && videoOutput_ >= 0; ++i) {
            LONG related = 0, type = 0;
            if (FAILED(crossbar_->get_CrossbarPinInfo(TRUE, i, &related, &type)) || type >= PhysConn_Audio_Tuner ||
                crossbar_->CanRoute(videoOutput_, i) != S_OK)
                continue;
            wchar_t label[40];
            swprintf(label, 40, L"%ld: %ls", i, type == PhysConn_Video_Tuner ? L"Tuner" : type == PhysConn_Video_Composite ? L"Composite" : type == PhysConn_Video_SVideo ? L"S-Video" : L"Video");
            const LRESULT item = SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
            // Records the input number behind the entry just added, because skipped inputs make
            // the two differ. If inputs 0 and 2 are usable and 1 is audio, choices_ is {0, 2} and
            // picking the second entry routes input 2.
            choices_.push_back(i);
            if (i == routed) SendMessageW(control, CB_SETCURSEL, item, 0);
        }
    }

    // The platform's frame may deactivate a page before it applies it, so the value is
    // taken from the control when it changes.
    void TakeValue() {
        if (UsesEdit(kind_)) {
            BOOL ok = FALSE;
            pendingValue_ = static_cast<int>(GetDlgItemInt(dialog_, kValueControl, &ok, TRUE));
            // Text that is not a number, such as an emptied box, clears the flag, and Apply then
            // returns E_INVALIDARG and leaves the device alone.
            pendingValid_ = ok != FALSE;
        } else {
            const LRESULT sel = SendDlgItemMessageW(dialog_, kValueControl, CB_GETCURSEL, 0, 0);
            pendingValue_ = static_cast<int>(sel);
            // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected.
            pendingValid_ = sel >= 0;
        }
    }

    HRESULT ApplyPicture() {
        if (!picture_) return E_UNEXPECTED;
        picture_->SetBrightness(pendingValue_);
        return S_OK;
    }

    HRESULT ApplyFormat() {
        if (!config_) return E_UNEXPECTED;
        const LRESULT sel = pendingValue_;
        int count = 0, size = 0;
        config_->GetNumberOfCapabilities(&count, &size);
        std::vector<BYTE> caps(size > 0 ? size : 1);
        AM_MEDIA_TYPE* mt = nullptr;
        HRESULT hr = config_->GetStreamCaps(static_cast<int>(sel), &mt, caps.data());
        if (hr != S_OK || !mt) return FAILED(hr) ? hr : E_FAIL;
        hr = config_->SetFormat(mt);
        DeleteMediaType(mt);
        return hr;
    }

    HRESULT ApplyCrossbar() {
        if (!crossbar_) return E_UNEXPECTED;
        const LRESULT sel = pendingValue_;
        if (sel < 0 || static_cast<size_t>(sel) >= choices_.size()) return E_INVALIDARG;
        // Only the video output is switched; no audio route is requested here.
        return crossbar_->Route(videoOutput_, choices_[sel]);
    }

    HRESULT ApplyTuner() {
        if (!tuner_) return E_UNEXPECTED;
        return tuner_->put_Channel(pendingValue_, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
    }

    PageKind kind_;
    ComPtr<IAMCrossbar> crossbar_;
    ComPtr<IAMTVTuner> tuner_;
    // -1 while no video output has been found.
    LONG videoOutput_ = -1;
    std::vector<LONG> choices_;  // crossbar input of each list entry
    HWND dialog_ = nullptr;
    // Set by a user change and cleared only by a successful Apply.
    bool dirty_ = false;
    int pendingValue_ = 0;
    bool pendingValid_ = false;
    // True only while Fill writes to the control.
    bool filling_ = false;
    ComPtr<IPropertyPageSite> site_;
    ComPtr<CameraPictureControl> picture_;
    ComPtr<IAMStreamConfig> config_;
};

HRESULT CreatePage(PageKind kind, REFIID riid, void** out) {
    auto* page = new PropertyPage(kind);
    // The query gives the caller its own reference, so the one held here can be released whatever
    // the result.
    const HRESULT hr = page->QueryInterface(riid, out);
    page->Release();
    return hr;
}

}  // namespace

HRESULT ListPropertyPages(const CLSID& page, CAUUID* pages) {
    if (!pages) return E_POINTER;
    // The caller owns the array and frees it with CoTaskMemFree. On failure the count is set to 0
    // so the list reads as empty.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) { pages->cElems = 0; return E_OUTOFMEMORY; }
    pages->cElems = 1;
    pages->pElems[0] = page;
    return S_OK;
}

HRESULT CreatePicturePage(REFIID riid, void** out) { return CreatePage(PageKind::Picture, riid, out); }
HRESULT CreateFormatPage(REFIID riid, void** out) { return CreatePage(PageKind::Format, riid, out); }
HRESULT CreateCrossbarPage(REFIID riid, void** out) { return CreatePage(PageKind::Crossbar, riid, out); }
HRESULT CreateTunerPage(REFIID riid, void** out) { return CreatePage(PageKind::Tuner, riid, out); }
