/*
 * Serialises AVI headers and indexes into a Bytes buffer; it does no file access and keeps no
 * state between calls. Sizes and offsets come from the caller, which in Writer rebuilds the header
 * block at each refresh and writes it over the old one. RIFF and movi sizes are set from the
 * caller's figures because their chunks are not in the buffer.
 */
#include "avi/avi_layout.h"

#include <algorithm>

namespace avi {
namespace {

constexpr uint32_t kIdx1KeyFrame = 0x10;
constexpr uint32_t kNotKeyFrame = 0x80000000u;  // in a standard index
constexpr uint32_t kHasIndex = 0x10, kIsInterleaved = 0x100;
constexpr uint32_t kMainHeaderSize = 56, kStreamHeaderSize = 56, kExtendedHeaderSize = 248;

}  // namespace

// Stream 7 gives "07dc" for video and "07wb" for sound. Only two digits fit, so 100 would come out
// as "00", which kMaxStreams rules out.
uint32_t ChunkName(unsigned number, bool video) {
    const char name[5] = {static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10),
                          video ? 'd' : 'w', video ? 'c' : 'b', 0};
    return Fcc(name);
}

uint32_t IndexName(unsigned number) {
    const char name[5] = {'i', 'x', static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10), 0};
    return Fcc(name);
}

// The 32 bytes are the 8-byte chunk header and 24 fixed bytes; 10 chunks take 112. This must match
// what BuildStandardIndex writes, since Writer reserves room by it.
size_t StandardIndexSize(size_t count) { return 32 + 8 * count; }

void BuildStandardIndex(Bytes& b, uint32_t indexId, uint32_t chunkId, uint64_t base, const ChunkEntry* chunks,
                        size_t count) {
    b.U32(indexId);
    b.U32(static_cast<uint32_t>(24 + 8 * count));
    b.U16(2);  // longs per entry
    b.U8(0);   // sub-type
    b.U8(1);   // an index of chunks
    b.U32(static_cast<uint32_t>(count));
    b.U32(chunkId);
    b.U64(base);
    b.U32(0);
    for (size_t i = 0; i < count; ++i) {
        // Entries point at the data, past the 8-byte chunk header: a chunk at base + 2048 is
        // stored as 2056. The result is cut to 32 bits, so chunks must lie within 4 GiB of the
        // base.
        b.U32(static_cast<uint32_t>(chunks[i].Offset + 8 - base));
        // The top bit marks a chunk that is not a key frame, so sizes must stay below 2^31.
        b.U32(chunks[i].Size | (chunks[i].Key ? 0 : kNotKeyFrame));
    }
}

void BuildPartStart(Bytes& b, uint32_t riffSize, uint32_t moviSize) {
    const size_t riff = b.Open(Fcc("RIFF"), Fcc("AVIX"));
    const size_t movi = b.Open(Fcc("LIST"), Fcc("movi"));
    b.Set32(riff, riffSize);
    b.Set32(movi, moviSize);
}

void BuildOldIndex(Bytes& b, const std::vector<OldIndexEntry>& entries) {
    b.U32(Fcc("idx1"));
    b.U32(static_cast<uint32_t>(16 * entries.size()));
    for (const OldIndexEntry& e : entries) {
        b.U32(e.ChunkId);
        b.U32(e.Key ? kIdx1KeyFrame : 0);
        // Written as given; Writer counts from the 'movi' name, which puts the first chunk at 4.
        b.U32(e.Offset);
        b.U32(e.Size);
    }
}

// Euclid's algorithm; the result is 0 only when both arguments are 0, so a caller may divide by it
// if either is not.
uint64_t Gcd(uint64_t a, uint64_t b) {
    while (b) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void RateOf(int64_t frameTime, uint32_t* rate, uint32_t* scale) {
    // The clamp avoids a division by zero and keeps the scale within 32 bits.
    const int64_t t = std::min<int64_t>(std::max<int64_t>(frameTime, 1), 0x7FFFFFFF);
    const int64_t n = (kSecond + t / 2) / t;
    // Rounding a frame time to 100 ns units can add up to n units over n frames, so that much
    // error still counts as a whole rate. 333333 gives n = 30 and an error of 10, hence 30/1;
    // 333667 misses by 10010 and becomes 10000000/333667.
    if (n > 0 && (n * t > kSecond ? n * t - kSecond : kSecond - n * t) <= n) {
        *rate = static_cast<uint32_t>(n);
        *scale = 1;
        return;
    }
    const int64_t g = static_cast<int64_t>(Gcd(kSecond, static_cast<uint64_t>(t)));
    *rate = static_cast<uint32_t>(kSecond / g);
    *scale = static_cast<uint32_t>(t / g);
}

void BuildHeaders(Bytes& b, const std::vector<StreamFormat>& formats, const std::vector<StreamCounts>& counts,
                  const HeaderState& state, uint32_t indexSlots) {
    // The first video stream fills the main header's picture fields; formats.size() stands for
    // none.
    size_t video = formats.size();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].Video) {
            video = i;
            break;
        }
    const bool hasVideo = video < formats.size();
    uint64_t perSecond = 0;
    uint32_t largest = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        const StreamFormat& f = formats[i];
        const StreamCounts& c = counts[i];
        // Video is estimated as if every frame were the largest, so its FrameTime must not be 0:
        // 100000 bytes at 333333 gives 3000003 a second.
        perSecond += f.Video ? static_cast<uint64_t>(c.Largest) * kSecond / static_cast<uint64_t>(c.FrameTime)
                             : f.BytesPerSec;
        largest = std::max(largest, c.Largest);
    }

    const size_t riff = b.Open(Fcc("RIFF"), Fcc("AVI "));
    b.Set32(riff, state.RiffSize);
    const size_t hdrl = b.Open(Fcc("LIST"), Fcc("hdrl"));
    b.U32(Fcc("avih"));
    b.U32(kMainHeaderSize);
    // From 100 ns units to microseconds: 333333 becomes 33333.
    b.U32(hasVideo ? static_cast<uint32_t>(counts[video].FrameTime / 10) : 0);
    b.U32(static_cast<uint32_t>(std::min<uint64_t>(perSecond, 0xFFFFFFFF)));
    b.U32(0);  // padding granularity
    b.U32((state.OldIndex ? kHasIndex : 0) | (formats.size() > 1 ? kIsInterleaved : 0));
    // This field counts only the first RIFF part; the total over all parts goes into dmlh below.
    b.U32(hasVideo ? static_cast<uint32_t>(counts[video].FirstPartChunks) : 0);
    b.U32(0);  // initial frames
    b.U32(static_cast<uint32_t>(formats.size()));
    b.U32(largest ? largest + 8 : 0);
    b.U32(hasVideo ? static_cast<uint32_t>(formats[video].Width) : 0);
    b.U32(hasVideo ? static_cast<uint32_t>(formats[video].Height) : 0);
    b.Zeros(16);

    for (size_t i = 0; i < formats.size(); ++i) {
        const StreamFormat& f = formats[i];
        const StreamCounts& c = counts[i];
        const size_t strl = b.Open(Fcc("LIST"), Fcc("strl"));
        b.U32(Fcc("strh"));
        b.U32(kStreamHeaderSize);
        b.U32(f.Video ? Fcc("vids") : Fcc("auds"));
        b.U32(f.Handler);
        b.U32(0);  // flags
        b.U16(0);  // priority
        b.U16(0);  // language
        b.U32(0);  // initial frames
        // Sound is counted in blocks: 176400 bytes a second over a block of 4 is 44100 blocks a
        // second. The length below uses the same unit, so BlockAlign must not be 0, which
        // Writer::Begin checks.
        b.U32(f.Video ? c.Scale : f.BlockAlign);
        b.U32(f.Video ? c.Rate : f.BytesPerSec);
        b.U32(0);  // start
        b.U32(static_cast<uint32_t>(f.Video ? c.Chunks : c.Bytes / f.BlockAlign));
        b.U32(c.Largest);
        b.U32(0xFFFFFFFF);  // quality: default
        b.U32(f.Video ? 0 : f.BlockAlign);
        b.U16(0);
        b.U16(0);
        b.U16(static_cast<uint16_t>(f.Width));
        b.U16(static_cast<uint16_t>(f.Height));

        b.U32(Fcc("strf"));
        b.U32(static_cast<uint32_t>(f.Format.size()));
        b.Raw(f.Format.data(), f.Format.size());
        // Chunks start on even offsets; the pad byte is not part of the size written above.
        if (f.Format.size() & 1) b.U8(0);

        // The super index, its room set aside for all its entries.
        const size_t used = std::min<size_t>(c.Entries.size(), indexSlots);
        b.U32(Fcc("indx"));
        b.U32(24 + 16 * indexSlots);
        b.U16(4);  // longs per entry
        b.U8(0);   // sub-type
        b.U8(0);   // an index of indexes
        b.U32(static_cast<uint32_t>(used));
        b.U32(ChunkName(static_cast<unsigned>(i), f.Video));
        b.Zeros(12);
        for (size_t e = 0; e < used; ++e) {
            // File offsets here are absolute, unlike the base-relative ones in a standard index.
            b.U64(c.Entries[e].Offset);
            b.U32(c.Entries[e].Size);
            b.U32(c.Entries[e].Duration);
        }
        // Zeroing the unused slots keeps the block's length constant, so a rewrite never reaches
        // the first chunk; 2 of 4 slots used leaves 32 zero bytes.
        b.Zeros(16 * (indexSlots - used));
        b.Close(strl);
    }

    const size_t odml = b.Open(Fcc("LIST"), Fcc("odml"));
    b.U32(Fcc("dmlh"));
    b.U32(kExtendedHeaderSize);
    b.U32(hasVideo ? static_cast<uint32_t>(counts[video].Chunks) : 0);
    b.Zeros(kExtendedHeaderSize - 4);
    b.Close(odml);
    b.Close(hdrl);

    // Must stay last: Writer finds the movi list by stepping back 12 bytes from the block's end.
    const size_t movi = b.Open(Fcc("LIST"), Fcc("movi"));
    b.Set32(movi, state.MoviSize);
}

}  // namespace avi
