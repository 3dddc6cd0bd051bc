/*
 * Draws the test picture and delivers it in the format of the requested media type. RGB24 is drawn
 * straight into the caller's buffer, while the other formats go through a shared RGB picture that
 * is then encoded. Damage, if the device flags ask for it, comes last and works on the finished
 * bytes.
 */
#include "simcam/camera_frames.h"

#include "simcam/camera_formats.h"
#include "simcam/device_config.h"
#include "simcam/frame_damage.h"
#include "simcam/jpeg_frame.h"
#include "simcam/media_type.h"
#include "simcam/test_picture.h"
#include "simcam/yuv_encoder.h"

#include <cstdlib>

namespace simcam {

long CameraFrameWriter::Write(const AM_MEDIA_TYPE& mt, uint32_t picture, int brightness, uint64_t sequence,
                              BYTE* data, long capacity) {
    const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
    // A negative capacity has to stop here, since the later cast to size_t would turn it into a
    // huge one.
    if (!vih || capacity <= 0) return 0;
    const VideoFormat format = VideoFormatOf(mt);
    const int width = vih->bmiHeader.biWidth, height = std::abs(vih->bmiHeader.biHeight);
    const long rgbBytes = LargestFrameBytes(VideoFormat::Rgb24, width, height);
    long length = 0;
    if (format == VideoFormat::Rgb24) {
        if (capacity < rgbBytes) return 0;
        DrawTestPicture(data, static_cast<size_t>(rgbBytes), width, height, picture, brightness);
        length = rgbBytes;
    } else {
        // Held from the resize to the end of the encoding, because picture_ is both filled and
        // read in between. The RGB24 path doesn't touch picture_ and needs no lock.
        std::lock_guard<std::mutex> g(lock_);
        picture_.resize(static_cast<size_t>(rgbBytes));
        DrawTestPicture(picture_.data(), picture_.size(), width, height, picture, brightness);
        if (format == VideoFormat::Mjpg) {
            length = static_cast<long>(EncodeJpegFrame(picture_.data(), width, height, !(flags_ & kMjpgNoHuffman), data,
                                                       static_cast<size_t>(capacity)));
        } else {
            length = LargestFrameBytes(format, width, height);
            // Checked before the converters run, as they are not told the capacity; the JPEG
            // encoder is.
            if (capacity < length) return 0;
            if (format == VideoFormat::Yuy2) RgbToYuy2(picture_.data(), width, height, true, data);
            else RgbToNv12(picture_.data(), width, height, true, data);
        }
    }
    // The damage may change the length, so its result replaces the one computed above. It goes by
    // the sample's sequence number, not by the picture number.
    if (flags_ & kDamagedFrames)
        length = static_cast<long>(DamageFrame(sequence, format == VideoFormat::Mjpg, data, static_cast<size_t>(length)));
    return length;
}

}  // namespace simcam
