#include "app/stills/still_frame.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct StillFrameStore {
    std::unique_ptr<uint8_t[]> Frame{new uint8_t[kStillFrameBufferSize]};
    // A conversion is written here first, so that a frame that turns out damaged halfway never
    // touches the picture on show; a whole one changes places with Frame.
    std::unique_ptr<uint8_t[]> Spare{new uint8_t[kStillFrameBufferSize]};
    std::atomic<size_t> Length{0};
    std::mutex Lock;
    std::mutex FormLock;
    StillFrameForm Form;
};

StillFrameStore& Store() {
    static StillFrameStore store;
    return store;
}

size_t KeepAsDelivered(StillFrameStore& store, const uint8_t* pixels, size_t length) {
    size_t n = pixels ? length : 0;
    if (n > kStillFrameBufferSize) n = kStillFrameBufferSize;
    // Held only for the copy: a save or a paint reading the frame never sees half of one
    // frame and half of the next.
    std::lock_guard<std::mutex> hold(store.Lock);
    store.Length.store(n);
    if (n) std::memcpy(store.Frame.get(), pixels, n);
    return n;
}

StillFrameOutcome KeepConverted(StillFrameStore& store, const imaging::FrameLayout& layout, const uint8_t* frame,
                                size_t length, long width, long height) {
    StillFrameOutcome outcome;
    if (!frame || length == 0) {
        outcome.Status = imaging::ConvertStatus::TooShort;
        return outcome;
    }
    const size_t bytes = imaging::Bgr24PictureBytes(layout.Width, layout.Height);
    if (bytes == 0 || bytes > kStillFrameBufferSize) {
        outcome.Status = imaging::ConvertStatus::Unsupported;
        return outcome;
    }
    // The window and the files are made for the still size; a frame of another size (a
    // format the camera did not take) would be shown and written wrongly.
    if (layout.Width != width || layout.Height != std::labs(height)) {
        outcome.WrongSize = true;
        return outcome;
    }
    // Only this thread writes the spare buffer: the conversion needs no lock.
    outcome.Status = imaging::ConvertToBgr24(layout, frame, length, store.Spare.get(), kStillFrameBufferSize);
    if (outcome.Status != imaging::ConvertStatus::Ok) return outcome;
    std::lock_guard<std::mutex> hold(store.Lock);
    store.Frame.swap(store.Spare);
    store.Length.store(bytes);
    outcome.Kept = true;
    outcome.Length = bytes;
    outcome.Picture = store.Frame.get();
    return outcome;
}

}  // namespace

void SetStillFrameForm(const StillFrameForm& form) {
    StillFrameStore& store = Store();
    std::lock_guard<std::mutex> hold(store.FormLock);
    store.Form = form;
}

StillFrameForm CurrentStillFrameForm() {
    StillFrameStore& store = Store();
    std::lock_guard<std::mutex> hold(store.FormLock);
    return store.Form;
}

long StillPictureHeight(long formatHeight) {
    return CurrentStillFrameForm().Kind == StillFrameKind::Converted ? std::labs(formatHeight) : formatHeight;
}

StillFrameOutcome StoreStillFrame(const uint8_t* frame, size_t length, long width, long height) {
    StillFrameStore& store = Store();
    const StillFrameForm form = CurrentStillFrameForm();
    StillFrameOutcome outcome;
    switch (form.Kind) {
    case StillFrameKind::AsDelivered:
        outcome.Kept = true;
        outcome.Length = KeepAsDelivered(store, frame, length);
        outcome.Picture = frame;
        return outcome;
    case StillFrameKind::Converted:
        return KeepConverted(store, form.Layout, frame, length, width, height);
    case StillFrameKind::Unreadable:
        break;
    }
    outcome.Status = imaging::ConvertStatus::Unsupported;
    return outcome;
}

const uint8_t* StillFrameBuffer() {
    StillFrameStore& store = Store();
    std::lock_guard<std::mutex> hold(store.Lock);
    return store.Frame.get();
}

size_t StillFrameLength() { return Store().Length.load(); }

void ReadStillFrame(const std::function<void(const uint8_t*, size_t)>& use) {
    StillFrameStore& store = Store();
    std::lock_guard<std::mutex> hold(store.Lock);
    use(store.Frame.get(), store.Length.load());
}
