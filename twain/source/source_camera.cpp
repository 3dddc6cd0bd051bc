/*
 * Runs one camera through DirectShow: it binds the device by its display name, builds a filter
 * graph, shows the live picture in the owner's window and fetches stills. BuildCameraGraph has to
 * succeed before StartCameraPreview, which sets the still format, renders the preview and adds the
 * still branch before the graph runs. Grabbed frames reach the callback on the graph's side and
 * are counted there, so a waiting caller can tell a new frame from an old one. Changing the still
 * size or the camera's format takes down the filters behind the capture filter, which the next
 * preview start renders again.
 */
#include "twain/source/source_camera.h"

#include <olectl.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "imaging/raw_still.h"
#include "media/device_enumeration.h"
#include "media/dshow_uuids.h"
#include "media/filters.h"
#include "media/standins/frame_converter.h"
#include "media/frame_layout.h"
#include "media/media_types.h"
#include "media/object_creation.h"

const IID IID_KsObjectHandle = {0x423c13a2, 0x2070, 0x11d0, {0x9e, 0xf7, 0x00, 0xaa, 0x00, 0xa2, 0x16, 0xa1}};
const IID IID_CameraDriverControl = {0x69b8f950, 0x5ac2, 0x11d8, {0xad, 0xaf, 0x00, 0x06, 0x5b, 0x37, 0xcf, 0x9a}};

namespace {

constexpr DWORD kDriverWriteDelayMs = 100;  // after the trigger, before the path is built
constexpr DWORD kDriverFileDelayMs = 500;   // before the raw file is opened

}  // namespace

// ---- frame callback ----

StillFrameCallback::StillFrameCallback()
    : frame_(new (std::nothrow) BYTE[kFrameBufferBytes]), arrived_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

StillFrameCallback::~StillFrameCallback() {
    if (arrived_) CloseHandle(arrived_);
}

// The pointer is handed out without counting a reference. The callback lives with its camera,
// which is why ReleaseCameraGraph detaches it from the grabber first.
STDMETHODIMP StillFrameCallback::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_ISampleGrabberCB) || IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP StillFrameCallback::BufferCB(double, BYTE* buffer, long length) {
    if (!frame_ || !buffer || length < 0) return 0;
    // The exchange clears the request as it reads it, so one request costs one copy and the
    // preview frames in between pass uncopied.
    if (CopyOnlyWhenAsked && !asked_.exchange(false)) return 0;
    // A frame larger than the buffer is cut to fit, and length_ records what was really kept.
    const long copied = length > static_cast<long>(kFrameBufferBytes) ? static_cast<long>(kFrameBufferBytes) : length;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::memcpy(frame_.get(), buffer, static_cast<size_t>(copied));
        length_ = copied;
        // The count rises only when the bytes and length are in place, and the event follows it,
        // so a woken waiter finds the count already changed.
        ++frames_;
    }
    if (arrived_) SetEvent(arrived_);
    return 0;
}

unsigned long StillFrameCallback::AskForFrame() {
    // The count is read before the request is made. In the other order a frame arriving between
    // the two steps would already be in the count, and the wait would not recognise it as new.
    const unsigned long before = frames_;
    asked_ = true;
    return before;
}

// The frame count decides, not the event. The event resets itself when a wait takes it, but it may
// still be set from a frame nobody waited for; such a signal only causes another turn of the loop.
bool StillFrameCallback::WaitForFrame(unsigned long after, DWORD timeoutMs) {
    if (!arrived_) return false;
    const DWORD start = GetTickCount();
    while (frames_ == after) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return false;
        // Only messages sent from other threads (the renderer's) are let through: a posted
        // click must not start a second picture inside this one.
        const DWORD woke = MsgWaitForMultipleObjects(1, &arrived_, FALSE, timeoutMs - spent, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0 + 1) {
            MSG msg;
            // The peek is made for its side effect, which is to deliver pending sent messages.
            // Without it a thread sending to this one would stay blocked, and the frame might not
            // come before the timeout.
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        } else if (woke != WAIT_OBJECT_0) {
            // The wait timed out or failed, but a frame that arrived at the last moment still
            // counts.
            return frames_ != after;
        }
    }
    return true;
}

// ---- camera ----

SourceCamera::SourceCamera(const wchar_t* displayName) {
    const HRESULT init = CoInitialize(nullptr);
    // COM already started on this thread answers S_FALSE, which is a success and needs its own
    // CoUninitialize. A failed start must not be balanced by one.
    comInitialised_ = SUCCEEDED(init);
    comThread_ = GetCurrentThreadId();
    if (!displayName || !FrameCallback.HasBuffer()) return;
    if (FAILED(CreateBindCtx(0, BindContext.Put()))) return;
    ULONG eaten = 0;
    if (FAILED(MkParseDisplayName(BindContext.Get(), displayName, &eaten, Moniker.Put())) || !Moniker) return;
    if (FAILED(Moniker->BindToObject(BindContext.Get(), nullptr, IID_KsObjectHandle, KsObject.PutVoid())) || !KsObject)
        return;
    KsHandle = KsObject->KsGetObjectHandle();
    // Valid is decided only here, after the name was parsed and the device bound, so a camera that
    // failed at an earlier step does not get this far.
    Valid = KsHandle != nullptr;
}

SourceCamera::~SourceCamera() {
    // This returns without releasing when the graph never got its media control or video window,
    // as after a build that failed early. The resets below cover that case.
    ReleaseCameraGraph();
    // Whatever a failed build left behind goes before the moniker and the callback.
    Grabber.Reset();
    NullRenderer.Reset();
    GrabberFilter.Reset();
    CaptureFilter.Reset();
    VideoWindow.Reset();
    MediaControl.Reset();
    Builder.Reset();
    Graph.Reset();
    KsObject.Reset();
    Moniker.Reset();
    BindContext.Reset();
    // COM is ended only on the thread that started it for this camera.
    if (comInitialised_ && EndComAtDestruction && GetCurrentThreadId() == comThread_) CoUninitialize();
}

// Prepares the graph and the table of still sizes, but renders nothing; that is left to
// StartCameraPreview. After a failure the parts already made stay in their members.
bool SourceCamera::BuildCameraGraph(HWND window) {
    // A graph still standing is taken down first: releasing a running graph can hang.
    if (Graph) ReleaseCameraGraph();
    if (!Moniker) return false;
    if (FAILED(CreateObject(CLSID_FilterGraph, Graph))) return false;
    if (FAILED(CreateObject(CLSID_CaptureGraphBuilder2, Builder))) return false;
    if (FAILED(Graph.As(MediaControl)) || FAILED(Graph.As(VideoWindow))) return false;
    if (FAILED(Builder->SetFiltergraph(Graph.Get()))) return false;
    if (FAILED(BindToFilter(Moniker.Get(), CaptureFilter))) return false;
    if (FAILED(Graph->AddFilter(CaptureFilter.Get(), L"Video Capture"))) {
        // A filter the graph refused is dropped, so the later checks of CaptureFilter stop any
        // attempt to render from it.
        CaptureFilter.Reset();
        return false;
    }
    if (!ReadStillFormats()) return false;
    OwnerWindow = window;
    return true;
}

namespace {

// A negative height marks a top-down picture, not another size, so 640 by 480 and 640 by -480 are
// the same.
bool SameStillSize(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    return a.biWidth == b.biWidth && (a.biHeight < 0 ? -a.biHeight : a.biHeight) == (b.biHeight < 0 ? -b.biHeight : b.biHeight);
}

}  // namespace

bool SourceCamera::ReadStillFormats() {
    ComPtr<IPin> pin;
    StillFormatCount = 0;
    if (!Builder || !CaptureFilter ||
        FAILED(Builder->FindPin(CaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE, 0, pin.Put())) ||
        !pin) {
        // A camera without a still pin is no failure: the table stays empty, and pictures come
        // from the driver or the preview.
        StillPinPresent = false;
        return true;
    }
    StillPinPresent = true;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types) return false;
    types->Reset();
    MediaType type;
    while (NextMediaType(types.Get(), type)) {
        const AM_MEDIA_TYPE& mt = type.Get();
        // Only whole video information headers go into the table: a shorter block would be
        // read past its end here and written past its end when the still format is set.
        if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const auto* offered = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
            // A size offered in several formats is listed once, where it was first offered.
            int entry = 0;
            while (entry < StillFormatCount && !SameStillSize(StillFormats[entry].bmiHeader, offered->bmiHeader)) ++entry;
            // The lower preference value wins, and on a tie the format offered first stays. A full
            // table takes no new size, but a size already listed can still change to a preferred
            // format.
            bool take = false;
            if (entry < StillFormatCount) {
                take = SubtypePreference(mt.subtype) < SubtypePreference(StillSubtypes[entry]);
            } else if (StillFormatCount < kMaxStillFormats) {
                ++StillFormatCount;
                take = true;
            }
            if (take) {
                // Header and subtype are stored together, since ApplyStillFormat later sets them
                // on the pin as a pair.
                std::memcpy(&StillFormats[entry], offered, sizeof(VIDEOINFOHEADER));
                StillSubtypes[entry] = mt.subtype;
            }
        }
    }
    // The table may have become shorter than the selection made earlier, which then returns to the
    // first entry. With an empty table the index is 0 as well, so users of it must check
    // StillFormatCount first.
    if (SelectedStillFormat >= StillFormatCount) SelectedStillFormat = 0;
    return true;
}

bool SourceCamera::ApplyStillFormat() {
    if (!StillPinPresent || StillFormatCount == 0 || !Builder || !CaptureFilter) return false;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(Builder->FindInterface(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, CaptureFilter.Get(), IID_IAMStreamConfig,
                                      config.PutVoid())) ||
        !config)
        return false;
    // The pin's own type is fetched and changed in place. Its format block is then checked to be
    // large enough for the header copied over it.
    MediaType type;
    if (FAILED(config->GetFormat(type.Put()))) return false;
    AM_MEDIA_TYPE& current = type.Get();
    if (!IsEqualGUID(current.formattype, FORMAT_VideoInfo) || !current.pbFormat ||
        current.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    // The size goes with the format it was listed in: a header of one format under the
    // subtype of another is refused by the pin.
    const VIDEOINFOHEADER& chosen = StillFormats[SelectedStillFormat];
    std::memcpy(current.pbFormat, &chosen, sizeof(VIDEOINFOHEADER));
    current.subtype = StillSubtypes[SelectedStillFormat];
    // MJPG frames differ in length, so no fixed sample size is declared for them. Other formats
    // take the image size of the chosen header; where that is zero, the size the pin reported
    // stays.
    const bool compressed = IsEqualGUID(current.subtype, MEDIASUBTYPE_MJPG);
    current.bFixedSizeSamples = compressed ? FALSE : TRUE;
    current.bTemporalCompression = FALSE;
    if (compressed) current.lSampleSize = 0;
    else if (chosen.bmiHeader.biSizeImage) current.lSampleSize = chosen.bmiHeader.biSizeImage;
    return SUCCEEDED(config->SetFormat(&current));
}

// The branch can only be added to a stopped graph whose preview is rendered. A second call with
// the branch in place changes nothing and answers true.
bool SourceCamera::AddStillBranch() {
    if (!StillPinPresent || !PreviewRendered) return false;
    if (StillBranchBuilt) return true;
    if (Running || !CaptureFilter || !Graph || !Builder) return false;
    if (FAILED(AddFilterByClass(Graph.Get(), CLSID_SampleGrabber, L"SampleGrab", GrabberFilter))) return false;
    if (FAILED(AddFilterByClass(Graph.Get(), CLSID_NullRenderer, L"NullRender", NullRenderer))) return false;
    // The grabber takes the still pin's frames in whatever format it delivers them.
    Builder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, CaptureFilter.Get(), GrabberFilter.Get(),
                          NullRenderer.Get());
    StillBranchBuilt = true;
    return true;
}

// The live picture, converted where the camera's format is one the renderer does not take.
// A camera that neither writes stills through its driver nor has a still pin gives its
// pictures from the preview: its frames then pass a grabber on the way.
bool SourceCamera::RenderPreview() {
    ComPtr<IBaseFilter> grabber;
    if (!StillPinPresent && !HasDriverControl()) {
        if (FAILED(AddFilterByClass(Graph.Get(), CLSID_SampleGrabber, L"SampleGrab", GrabberFilter))) return false;
        grabber = GrabberFilter;
    }
    // A grabber in the preview sees a steady stream, so it copies on request only. Without one
    // there, the callback serves the still branch and keeps each frame it is given.
    FrameCallback.CopyOnlyWhenAsked = static_cast<bool>(grabber);
    return SUCCEEDED(RenderStreamConverting(Builder.Get(), &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, CaptureFilter.Get(),
                                            grabber.Get(), nullptr));
}

bool SourceCamera::StartCameraPreview() {
    if (!Builder || !CaptureFilter || !MediaControl || !VideoWindow) return false;
    // The chosen still size holds whether or not the preview renders.
    ApplyStillFormat();
    if (!RenderPreview()) return false;
    PreviewRendered = true;
    // A false answer is ordinary here, as for a camera without a still pin, and the preview goes
    // on without the branch. The call has to come before Run, because AddStillBranch refuses a
    // running graph.
    AddStillBranch();
    if (FAILED(VideoWindow->put_Owner(reinterpret_cast<OAHWND>(OwnerWindow)))) return false;
    if (FAILED(VideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPCHILDREN))) return false;
    RECT client = {};
    if (OwnerWindow) GetClientRect(OwnerWindow, &client);
    VideoWindow->SetWindowPosition(0, 0, client.right, client.bottom);
    if (FAILED(VideoWindow->put_Visible(OATRUE))) return false;
    if (FAILED(MediaControl->Run())) {
        // Run can fail with some filters already started, so the failure is not simply returned.
        StopFailedGraph(MediaControl.Get(), Graph.Get());
        return false;
    }
    // GrabberFilter is the one in the preview or the one on the still branch, whichever was built.
    // The 1 makes the grabber call BufferCB rather than SampleCB.
    if (GrabberFilter && SUCCEEDED(GrabberFilter.As(Grabber))) Grabber->SetCallback(&FrameCallback, 1);
    PreviewShown = true;
    Running = true;
    return true;
}

bool SourceCamera::StopCameraPreview() {
    if (!MediaControl || !VideoWindow) return false;
    // The graph must really be stopped before its filters are taken apart.
    if (FAILED(MediaControl->StopWhenReady())) MediaControl->Stop();
    // The window is hidden before it loses its owner, or it could appear for a moment as a window
    // of the desktop.
    VideoWindow->put_Visible(OAFALSE);
    VideoWindow->put_Owner(0);
    PreviewShown = false;
    Running = false;
    return true;
}

// The flags are cleared even without a graph. If StillBranchBuilt stayed true, AddStillBranch
// would answer at once and the next preview would run without its still filters.
void SourceCamera::RemoveFiltersBehind(IBaseFilter* filter) {
    if (Graph && filter) RemoveDownstreamFilters(Graph.Get(), filter);
    StillBranchBuilt = false;
    PreviewRendered = false;
}

void SourceCamera::ReleaseCameraGraph() {
    if (!StopCameraPreview()) return;
    // The grabber must let go of the callback while its interface is still held; after the resets
    // below there would be no way to tell it.
    if (Grabber) Grabber->SetCallback(nullptr, 1);
    CaptureFilter.Reset();
    MediaControl.Reset();
    VideoWindow.Reset();
    Builder.Reset();
    Graph.Reset();
    NullRenderer.Reset();
    GrabberFilter.Reset();
    Grabber.Reset();
    OwnerWindow = nullptr;
    PreviewShown = false;
    StillBranchBuilt = false;
    Running = false;
    PreviewRendered = false;
}

bool SourceCamera::GetStillSizes(BITMAPINFOHEADER (&headers)[kMaxStillFormats], int* count) const {
    // Sizes are given only while the preview is rendered; on false neither the headers nor the
    // count is touched.
    if (!StillPinPresent || !PreviewRendered || !count) return false;
    *count = StillFormatCount;
    for (int i = 0; i < StillFormatCount; ++i) headers[i] = StillFormats[i].bmiHeader;
    return true;
}

bool SourceCamera::SelectStillFormat(int index) {
    // Only a size of the table can be chosen: the still branch copies the chosen entry.
    if (index < 0 || index >= StillFormatCount) return false;
    // The selection is stored before the restart, because StartCameraPreview applies the entry it
    // names. The true returned below says that the index was accepted, not that the preview came
    // back.
    SelectedStillFormat = index;
    if (Running) StopCameraPreview();
    RemoveFiltersBehind(CaptureFilter.Get());
    StartCameraPreview();
    return true;
}

bool SourceCamera::ShowPages(IUnknown* object) {
    ComPtr<ISpecifyPropertyPages> specify;
    if (!object || FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid())) || !specify)
        return false;
    CAUUID pages = {};
    if (FAILED(specify->GetPages(&pages))) return false;
    IUnknown* objects[] = {object};
    // The frame is modal, so the object and the page list are in use until it closes. GetPages
    // allocated the list for the caller, who frees it afterwards.
    OleCreatePropertyFrame(OwnerWindow, 30, 30, nullptr, 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
    CoTaskMemFree(pages.pElems);
    return true;
}

bool SourceCamera::ShowSettings() {
    if (!CaptureFilter) return false;
    ComPtr<IUnknown> object;
    CaptureFilter.As(object);
    return ShowPages(object.Get());
}

// A connected pin generally refuses another format, so the preview is stopped and the filters
// behind the camera are removed before the pages open. The preview returns only if it was shown
// before, whether or not the pages could be opened.
bool SourceCamera::ShowFormat() {
    const bool wasShown = PreviewShown;
    if (wasShown) StopCameraPreview();
    RemoveFiltersBehind(CaptureFilter.Get());
    bool shown = false;
    ComPtr<IAMStreamConfig> config;
    if (Builder && CaptureFilter &&
        SUCCEEDED(Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, CaptureFilter.Get(),
                                         IID_IAMStreamConfig, config.PutVoid())) &&
        config) {
        ComPtr<IUnknown> object;
        config.As(object);
        shown = ShowPages(object.Get());
    }
    if (wasShown) StartCameraPreview();
    return shown;
}

// The interface is queried afresh at each call and let go on return, so no reference to the
// driver's control is kept.
bool SourceCamera::HasDriverControl() const {
    ComPtr<ICameraDriverControl> driver;
    return CaptureFilter && SUCCEEDED(CaptureFilter->QueryInterface(IID_CameraDriverControl, driver.PutVoid())) &&
           driver;
}

bool SourceCamera::TakeStill(BYTE* buffer, DWORD* byteCount) {
    if (!buffer || !byteCount || !CaptureFilter) return false;
    // The driver's own still comes first where the camera has it.
    return HasDriverControl() ? TakeDriverStill(buffer, byteCount) : TakeFrameStill(buffer, byteCount);
}

// The driver leaves its still in a file instead of returning it, so the command is followed by
// waits and a read of RawStillPath. On entry byteCount is the buffer's capacity; on success it is
// the number of bytes read.
bool SourceCamera::TakeDriverStill(BYTE* buffer, DWORD* byteCount) {
    ComPtr<ICameraDriverControl> driver;
    if (FAILED(CaptureFilter->QueryInterface(IID_CameraDriverControl, driver.PutVoid())) || !driver) return false;
    const HRESULT hr = driver->Command(8, 1, 0, 0, 0);
    driver.Reset();
    if (FAILED(hr)) return false;
    Sleep(kDriverWriteDelayMs);
    wchar_t path[MAX_PATH];
    if (!RawStillPath(path, MAX_PATH)) return false;
    Sleep(kDriverFileDelayMs);
    // Sharing nothing makes the open fail while the file is still open elsewhere, so a picture
    // still being written is not read.
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD read = 0;
    const BOOL ok = ReadFile(file, buffer, *byteCount, &read, nullptr);
    CloseHandle(file);
    if (!ok) return false;
    *byteCount = read;
    // A file whose header does not match its pixels gives no picture at all.
    return imaging::ParseRawStill(buffer, read, nullptr) == imaging::RawStillCheck::Ok;
}

// With Windows in C:\Windows the path is C:\Windows\Temp\qvimg.raw. A path that does not fit gives
// false, so the caller never opens a shortened name.
bool RawStillPath(wchar_t* path, size_t count) {
    static const wchar_t kName[] = L"\\Temp\\qvimg.raw";
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !path || count == 0) return false;
    const int written = swprintf(path, count, L"%ls%ls", windows, kName);
    return written > 0 && static_cast<size_t>(written) < count;
}
