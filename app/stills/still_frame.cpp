#include "app/stills/still_frame.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct StillFrameStore {
    std::unique_ptr<uint8_t[]> Frame{new uint8_t[kStillFrameBufferSize]};
    std::atomic<size_t> Length{0};
    std::mutex Lock;
};

StillFrameStore& Store() {
    static StillFrameStore store;
    return store;
}

}  // namespace

size_t StoreStillFrame(const uint8_t* pixels, size_t length) {
    size_t n = pixels ? length : 0;
    if (n > kStillFrameBufferSize) n = kStillFrameBufferSize;
    StillFrameStore& store = Store();
    // Held only for the copy: a save or a paint reading the frame never sees half of one
    // frame and half of the next.
    std::lock_guard<std::mutex> hold(store.Lock);
    store.Length.store(n);
    if (n) std::memcpy(store.Frame.get(), pixels, n);
    return n;
}

const uint8_t* StillFrameBuffer() { return Store().Frame.get(); }
size_t StillFrameLength() { return Store().Length.load(); }

void ReadStillFrame(const std::function<void(const uint8_t*, size_t)>& use) {
    StillFrameStore& store = Store();
    std::lock_guard<std::mutex> hold(store.Lock);
    use(store.Frame.get(), store.Length.load());
}
