#include "simcam/program_stream.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace simcam {
namespace {

class BitWriter {
public:
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            cur_ = static_cast<uint8_t>((cur_ << 1) | ((value >> i) & 1u));
            if (++used_ == 8) { bytes_.push_back(cur_); cur_ = 0; used_ = 0; }
        }
    }
    void Bytes(const uint8_t* p, size_t n) { for (size_t i = 0; i < n; ++i) Put(p[i], 8); }
    // Start codes sit on byte boundaries (zero bits fill up to them).
    void StartCode(uint8_t code) { AlignZero(); Put(0x000001, 24); Put(code, 8); }
    void AlignZero() { while (used_) Put(0, 1); }
    std::vector<uint8_t>& Data() { AlignZero(); return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint8_t cur_ = 0;
    int used_ = 0;
};

constexpr uint64_t kClock90k = 90000;
constexpr uint64_t kFrameTicks = kClock90k / 30;
constexpr uint32_t kMuxRate = 2048 * 30 / 50 + 1;  // units of 50 bytes a second
constexpr int kGopLength = 15;

void PackHeader(BitWriter& w, uint64_t scr) {
    w.StartCode(0xBA);
    w.Put(1, 2);
    w.Put(scr >> 30, 3); w.Put(1, 1);
    w.Put(scr >> 15, 15); w.Put(1, 1);
    w.Put(scr, 15); w.Put(1, 1);
    w.Put(0, 9); w.Put(1, 1);  // SCR extension
    w.Put(kMuxRate, 22); w.Put(3, 2);
    w.Put(0x1F, 5); w.Put(0, 3);  // no stuffing
}

void SystemHeader(BitWriter& w) {
    w.StartCode(0xBB);
    w.Put(9, 16);  // header length: 6 fixed bytes and one stream entry
    w.Put(1, 1); w.Put(kMuxRate, 22); w.Put(1, 1);
    w.Put(0, 6); w.Put(0, 1); w.Put(0, 1);  // no audio, variable rate, not constrained
    w.Put(0, 1); w.Put(0, 1); w.Put(1, 1); w.Put(1, 5);  // one video stream
    w.Put(0, 1); w.Put(0x7F, 7);
    w.Put(0xE0, 8); w.Put(3, 2); w.Put(1, 1); w.Put(232, 13);  // 232 KiB video buffer
}

// The elementary stream of one frame.
std::vector<uint8_t> VideoFrame(uint64_t frame) {
    BitWriter w;
    const bool gopStart = frame % kGopLength == 0;
    if (gopStart) {
        w.StartCode(0xB3);  // sequence header
        w.Put(kProgramStreamWidth, 12); w.Put(kProgramStreamHeight, 12);
        w.Put(1, 4); w.Put(5, 4);  // square pixels, 30 frames a second
        w.Put(5000000 / 400, 18); w.Put(1, 1); w.Put(112, 10);
        w.Put(0, 1); w.Put(0, 1); w.Put(0, 1);
        w.StartCode(0xB5);  // sequence extension: Main profile at Main level, progressive 4:2:0
        w.Put(1, 4); w.Put(0x48, 8); w.Put(1, 1); w.Put(1, 2);
        w.Put(0, 2); w.Put(0, 2); w.Put(0, 12); w.Put(1, 1); w.Put(0, 8); w.Put(0, 1); w.Put(0, 2); w.Put(0, 5);
        const uint64_t seconds = frame / 30;
        w.StartCode(0xB8);  // GOP header with its time code
        w.Put(0, 1); w.Put(seconds / 3600 % 24, 5); w.Put(seconds / 60 % 60, 6); w.Put(1, 1);
        w.Put(seconds % 60, 6); w.Put(frame % 30, 6); w.Put(1, 1); w.Put(0, 1);
    }
    w.StartCode(0x00);  // picture header
    w.Put(frame % kGopLength, 10);
    w.Put(gopStart ? 1 : 2, 3);  // I then P pictures
    w.Put(0xFFFF, 16);
    if (!gopStart) { w.Put(0, 1); w.Put(7, 3); }
    w.Put(0, 1);
    w.StartCode(0xB5);  // picture coding extension
    w.Put(8, 4); w.Put(gopStart ? 0xFFFF : 0x11FF, 16);  // f_codes: forward 1 for P, unused otherwise
    w.Put(0, 2); w.Put(3, 2);                            // 8-bit DC, frame picture
    w.Put(0, 1); w.Put(1, 1); w.Put(0, 1); w.Put(0, 1); w.Put(0, 1); w.Put(0, 1); w.Put(0, 1);
    w.Put(1, 1); w.Put(1, 1); w.Put(0, 1);               // 4:2:0, progressive, no composite
    w.StartCode(0x01);  // the first slice: quantiser scale only, no coded macroblocks
    w.Put(8, 5); w.Put(0, 1);
    w.StartCode(0xB2);  // user data: the frame number
    char text[32];
    const int n = snprintf(text, sizeof text, "SIMCAM FRAME %llu", static_cast<unsigned long long>(frame));
    w.Bytes(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n > 0 ? n : 0));
    return w.Data();
}

void Pes(BitWriter& w, uint8_t streamId, uint64_t pts, const std::vector<uint8_t>& payload) {
    w.StartCode(streamId);
    w.Put(payload.size() + 8, 16);
    w.Put(2, 2); w.Put(0, 2); w.Put(0, 1); w.Put(1, 1); w.Put(0, 1); w.Put(0, 1);
    w.Put(2, 2); w.Put(0, 6);  // PTS only
    w.Put(5, 8);
    w.Put(2, 4); w.Put(pts >> 30, 3); w.Put(1, 1);
    w.Put(pts >> 15, 15); w.Put(1, 1);
    w.Put(pts, 15); w.Put(1, 1);
    w.Bytes(payload.data(), payload.size());
}

}  // namespace

long WriteVideoElementaryFrame(uint8_t* out, long capacity, uint64_t frame) {
    const std::vector<uint8_t> bytes = VideoFrame(frame);
    if (!out || capacity < static_cast<long>(bytes.size())) return 0;
    memcpy(out, bytes.data(), bytes.size());
    return static_cast<long>(bytes.size());
}

long WriteMpegAudioFrame(uint8_t* out, long capacity) {
    if (!out || capacity < kMpegAudioFrameBytes) return 0;
    memset(out, 0, static_cast<size_t>(kMpegAudioFrameBytes));
    // Sync, MPEG-1 layer II without CRC; 256 kbit/s at 48 kHz; stereo.
    out[0] = 0xFF; out[1] = 0xFD; out[2] = 0xC4; out[3] = 0x00;
    return kMpegAudioFrameBytes;
}

long WriteProgramStreamPayload(uint8_t* out, long capacity, uint8_t streamId, uint64_t scr, const uint8_t* payload,
                               long size) {
    if (!out || (!payload && size > 0) || size < 0) return 0;
    BitWriter w;
    PackHeader(w, scr);
    constexpr long kMaxChunk = 60000;
    long done = 0;
    while (done < size) {
        const long n = size - done < kMaxChunk ? size - done : kMaxChunk;
        Pes(w, streamId, scr + kFrameTicks, std::vector<uint8_t>(payload + done, payload + done + n));
        done += n;
    }
    const std::vector<uint8_t>& bytes = w.Data();
    if (capacity < static_cast<long>(bytes.size())) return 0;
    memcpy(out, bytes.data(), bytes.size());
    return static_cast<long>(bytes.size());
}

long WriteProgramStreamPack(uint8_t* out, long capacity, uint64_t frame) {
    if (!out || capacity < kProgramStreamPackBytes) return 0;
    BitWriter w;
    const uint64_t scr = frame * kFrameTicks;
    PackHeader(w, scr);
    SystemHeader(w);
    Pes(w, 0xE0, scr + kFrameTicks, VideoFrame(frame));
    std::vector<uint8_t>& bytes = w.Data();
    // A padding packet fills the pack to its fixed size.
    const long used = static_cast<long>(bytes.size());
    const long padding = kProgramStreamPackBytes - used - 6;
    if (padding < 0) return 0;
    memcpy(out, bytes.data(), bytes.size());
    uint8_t* p = out + used;
    p[0] = 0; p[1] = 0; p[2] = 1; p[3] = 0xBE;
    p[4] = static_cast<uint8_t>(padding >> 8);
    p[5] = static_cast<uint8_t>(padding);
    memset(p + 6, 0xFF, static_cast<size_t>(padding));
    return kProgramStreamPackBytes;
}

}  // namespace simcam
