// Pictures of a camera without the driver's private control interface: the next frame of its
// still pin (triggered as any still pin is) or, without one, of its preview, described by the
// type its grabber was connected with and turned into the raw still's layout, so that it
// becomes the same picture file as a driver's still.
#include <cstring>

#include "imaging/frame_convert.h"
#include "imaging/little_endian.h"
#include "imaging/raw_still.h"
#include "media/filters.h"
#include "media/frame_layout.h"
#include "media/media_types.h"
#include "twain/source/source_camera.h"

namespace {

// Long enough for a still pin's frame on a busy machine; a camera that sends nothing in that
// time is told as such.
constexpr DWORD kFrameWaitMs = 3000;

// The frame as a raw still into out (capacity *outBytes): 24 header bytes with the size at 16
// and 20, then the bottom-up blue-green-red rows. *outBytes becomes the bytes used.
bool FrameToRawStill(const AM_MEDIA_TYPE& type, const BYTE* frame, size_t frameBytes, BYTE* out, DWORD* outBytes) {
    imaging::FrameLayout layout;
    if (!FrameLayoutOf(type, &layout)) return false;
    const size_t pictureBytes = imaging::Bgr24PictureBytes(layout.Width, layout.Height);
    const size_t header = imaging::kRawStillHeaderSize;
    if (pictureBytes == 0 || *outBytes < header || pictureBytes > *outBytes - header) return false;
    if (imaging::ConvertToBgr24(layout, frame, frameBytes, out + header, pictureBytes) != imaging::ConvertStatus::Ok)
        return false;
    std::memset(out, 0, header);
    imaging::PutLe32(out + 16, static_cast<uint32_t>(layout.Width));
    imaging::PutLe32(out + 20, static_cast<uint32_t>(layout.Height));
    *outBytes = static_cast<DWORD>(header + pictureBytes);
    return true;
}

}  // namespace

bool SourceCamera::TakeFrameStill(BYTE* buffer, DWORD* byteCount) {
    if (!Running || !Grabber || !Builder) return false;
    if (StillPinPresent && !StillBranchBuilt) return false;
    const unsigned long before = FrameCallback.AskForFrame();
    if (StillPinPresent && !TriggerStillPin(Builder.Get(), CaptureFilter.Get())) return false;
    if (!FrameCallback.WaitForFrame(before, kFrameWaitMs)) return false;
    AM_MEDIA_TYPE type = {};
    if (FAILED(Grabber->GetConnectedMediaType(&type))) return false;
    const bool taken = FrameCallback.UseFrame([&](const BYTE* frame, size_t bytes) {
        return FrameToRawStill(type, frame, bytes, buffer, byteCount);
    });
    FreeMediaType(type);
    return taken;
}
