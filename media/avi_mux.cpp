/*
 * Records the samples arriving on a filter's inputs into one AVI file, written through the IStream
 * of the downstream pin. Leaving the stopped state turns the connected inputs' media types into
 * numbered streams and begins a file; samples then become chunks in order of arrival, and stopping
 * writes the remaining indexes and the headers. A recording that outgrows one RIFF part continues
 * in further parts with standard indexes of their own, which the headers list. Settings are
 * guarded by filterLock_ and the file by writeLock_, taken in that order; the file code takes no
 * lock itself and relies on its caller.
 */
#include "media/avi_mux.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "media/stream_filter.h"

// {0D8C44E1-5B4F-4E5B-9C55-3E2AF6A0B1C7}
const CLSID CLSID_OrvantaAviMux = {0x0d8c44e1, 0x5b4f, 0x4e5b, {0x9c, 0x55, 0x3e, 0x2a, 0xf6, 0xa0, 0xb1, 0xc7}};

namespace {

// The first letter lands in the lowest byte, so Bytes::U32, which writes the low byte first, puts
// the letters into the file in reading order: "RIFF" becomes 0x46464952. An array of five chars is
// four letters and the terminating zero, so a literal of another length does not compile.
constexpr DWORD Fcc(const char (&s)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(s[0])) | static_cast<DWORD>(static_cast<BYTE>(s[1])) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(s[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(s[3])) << 24;
}

const wchar_t kOutputName[] = L"AVI Out";
constexpr size_t kMaxInputs = 99;               // chunk names carry the stream number in two digits
constexpr ULONGLONG kPartLimit = 1ull << 30;    // each RIFF part stays under 1 GB, as plain AVI readers expect
// With kPartLimit this caps a file at 256 GB. Each stream's header sets aside 16 bytes per slot,
// so raising the number makes even the shortest file larger.
constexpr DWORD kPartSlots = 256;               // RIFF parts a stream's index can list
constexpr LONGLONG kSecond = 10000000;          // reference time units
constexpr REFERENCE_TIME kDefaultFrameTime = 333333;
constexpr DWORD kIdx1KeyFrame = 0x10;
// Shares the 32-bit size field with the chunk size. Chunks stay below kPartLimit, which is 2^30,
// so a size never reaches this top bit.
constexpr DWORD kNotKeyFrame = 0x80000000u;     // in the standard index of a part
constexpr DWORD kHasIndex = 0x10, kIsInterleaved = 0x100;
// Payload sizes, without the 8 bytes of name and size that precede each payload.
constexpr DWORD kMainHeaderSize = 56, kStreamHeaderSize = 56, kExtendedHeaderSize = 248;

// Little-endian bytes of RIFF structures.
class Bytes {
public:
    void U8(BYTE v) { data_.push_back(v); }
    void U16(WORD v) {
        U8(static_cast<BYTE>(v & 0xFF));
        U8(static_cast<BYTE>(v >> 8));
    }
    void U32(DWORD v) {
        U16(LOWORD(v));
        U16(HIWORD(v));
    }
    void U64(ULONGLONG v) {
        U32(static_cast<DWORD>(v));
        U32(static_cast<DWORD>(v >> 32));
    }
    void Raw(const void* p, size_t n) { data_.insert(data_.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n); }
    void Zeros(size_t n) { data_.insert(data_.end(), n, 0); }
    // Opens a LIST (or RIFF) and returns where its size goes.
    size_t Open(DWORD kind, DWORD name) {
        U32(kind);
        const size_t at = data_.size();
        U32(0);
        U32(name);
        return at;
    }
    // Counts from just after the size field, so the list's name is included: a list opened in an
    // empty buffer has its size field at 4 and, closed with nothing added, gets 12 - 4 - 4 = 4.
    // Call it once all of the list's content has been appended.
    void Close(size_t at) { Set32(at, static_cast<DWORD>(data_.size() - at - 4)); }
    // Overwrites bytes that are already there; the four bytes from at on must lie inside the
    // buffer.
    void Set32(size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
    size_t Size() const { return data_.size(); }
    const BYTE* Data() const { return data_.data(); }

private:
    std::vector<BYTE> data_;
};

// Size is the payload alone, without the chunk's 8-byte header or its pad byte.
struct ChunkEntry {
    ULONGLONG Offset;  // of the chunk's header
    DWORD Size;
    bool Key;
};
// Size covers the whole index chunk including its header. Duration counts frames for video and
// blocks of BlockAlign bytes for sound, the same units as the length in the stream header.
struct PartEntry {
    ULONGLONG Offset;  // of the part's standard index chunk
    DWORD Size;
    DWORD Duration;
};

// One stream of the file: what its type says and what it received.
struct Stream {
    bool Video = false;
    bool AllKeys = false;
    // The two ids stay 0 until OnPause knows the stream's number.
    DWORD ChunkId = 0, IndexId = 0, Handler = 0;
    std::vector<BYTE> Format;  // the strf payload
    LONG Width = 0, Height = 0;
    REFERENCE_TIME FrameTime = 0;  // 0: the type names none
    WORD BlockAlign = 0;
    DWORD BytesPerSec = 0;

    // Totals for the whole file, except FirstPartChunks, which ClosePart takes from the first part
    // for the main header.
    ULONGLONG Chunks = 0, Bytes = 0, FirstPartChunks = 0;
    DWORD Largest = 0;
    // Counts only chunks that came with a start time; the two times below have no meaning while it
    // is 0.
    ULONGLONG Timed = 0;
    REFERENCE_TIME FirstStart = 0, LastStart = 0;
    std::vector<ChunkEntry> Part;  // chunks of the RIFF part being written
    ULONGLONG PartBytes = 0;
    // One entry for each finished RIFF part in which this stream had chunks; a part without any
    // adds none.
    std::vector<PartEntry> Parts;
};

// What a media type makes of a stream; false for a type the file cannot hold.
bool DescribeStream(const AM_MEDIA_TYPE& mt, Stream* s) {
    // Both branches test the whole type before they write to s, so a refused type leaves it
    // untouched. CheckInput and OnPause both come through here, so the type accepted at connection
    // is judged by the same rules when the file begins.
    if (!mt.pbFormat) return false;
    if (mt.majortype == MEDIATYPE_Video && mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        const BITMAPINFOHEADER& bmi = vih->bmiHeader;
        // The bitmap header with whatever follows it, such as a palette or codec data; all of it
        // becomes the strf payload. The size test above keeps this subtraction from wrapping.
        const size_t bitmapBytes = mt.cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader);
        // A negative height marks a top-down picture and is accepted. LONG_MIN is refused because
        // it has no positive counterpart, so the negation below would overflow.
        if (bmi.biSize < sizeof(BITMAPINFOHEADER) || bmi.biSize > bitmapBytes || bmi.biWidth <= 0 || bmi.biHeight == 0 ||
            bmi.biHeight == LONG_MIN)
            return false;
        s->Video = true;
        // Uncompressed pictures do not depend on one another, so each is a key frame whatever the
        // sample says. They also have no codec to name; for other video biCompression is the
        // codec's four-character code.
        s->AllKeys = bmi.biCompression == BI_RGB || bmi.biCompression == BI_BITFIELDS;
        s->Handler = s->AllKeys ? 0 : bmi.biCompression;
        s->Format.assign(reinterpret_cast<const BYTE*>(&bmi), reinterpret_cast<const BYTE*>(&bmi) + bitmapBytes);
        s->Width = bmi.biWidth;
        s->Height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
        s->FrameTime = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : 0;
        return true;
    }
    if (mt.majortype == MEDIATYPE_Audio && mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= 16) {
        WAVEFORMATEX wfx{};
        // A PCM format may be only 16 bytes long, ending before cbSize; the zeroed structure then
        // supplies that field. A longer one is cut to the structure, which is why cbSize is
        // cleared further down: no extra bytes follow it in strf.
        memcpy(&wfx, mt.pbFormat, std::min<size_t>(mt.cbFormat, sizeof wfx));
        // ClosePart and Headers divide by the block size of a sound stream, so a zero has to be
        // stopped here.
        if (wfx.wFormatTag != WAVE_FORMAT_PCM || !wfx.nChannels || !wfx.nSamplesPerSec || !wfx.wBitsPerSample ||
            !wfx.nBlockAlign || !wfx.nAvgBytesPerSec)
            return false;
        wfx.cbSize = 0;
        s->Video = false;
        s->AllKeys = true;
        s->Format.assign(reinterpret_cast<const BYTE*>(&wfx), reinterpret_cast<const BYTE*>(&wfx) + sizeof wfx);
        s->BlockAlign = wfx.nBlockAlign;
        s->BytesPerSec = wfx.nAvgBytesPerSec;
        return true;
    }
    return false;
}

// Video as stream 0 gives "00dc", sound as stream 1 gives "01wb". The remainder holds the number
// to two digits, so the name and its terminator exactly fill the buffer.
DWORD ChunkName(unsigned number, bool video) {
    char name[5] = {};
    snprintf(name, sizeof name, "%02u%s", number % 100, video ? "dc" : "wb");
    return Fcc(name);
}

// Stream 1 gives "ix01", the name of its standard index chunk in each part.
DWORD IndexName(unsigned number) {
    char name[5] = {};
    snprintf(name, sizeof name, "ix%02u", number % 100);
    return Fcc(name);
}

// Euclid's algorithm. RateOf passes two positive numbers, so the result is at least 1 and can be
// divided by.
LONGLONG Gcd(LONGLONG a, LONGLONG b) {
    while (b) {
        const LONGLONG t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// dwRate / dwScale for a frame duration: whole frames per second where it is one.
void RateOf(REFERENCE_TIME frameTime, DWORD* rate, DWORD* scale) {
    // The lower bound avoids a division by zero, the upper one lets the scale fit its DWORD.
    const LONGLONG t = std::min<LONGLONG>(std::max<LONGLONG>(frameTime, 1), 0x7FFFFFFF);
    const LONGLONG n = (kSecond + t / 2) / t;
    // Accepts the rounded rate when a frame differs from 1/n second by at most one time unit. For
    // 333333, n is 30 and 30 * 333333 = 9999990 misses a second by 10, which is within 30, so the
    // rate is 30/1. For 333667 the miss is 10010 and the exact fraction is used. Frames longer
    // than two seconds round to n = 0 and go that way too.
    if (n > 0 && (n * t > kSecond ? n * t - kSecond : kSecond - n * t) <= n) {
        *rate = static_cast<DWORD>(n);
        *scale = 1;
        return;
    }
    // For 333667 the divisor is 1, giving 10000000/333667, about 29.97 frames a second. For a
    // three-second frame it is 10000000, giving 1/3.
    const LONGLONG g = Gcd(kSecond, t);
    *rate = static_cast<DWORD>(kSecond / g);
    *scale = static_cast<DWORD>(t / g);
}

// The file being written: chunks as they come, indexes and headers when it is finished.
class AviFile {
public:
    // Resets all state for a new file but writes nothing. The headers are built only to learn
    // their length; chunks start right behind that space, and Finish fills it.
    void Begin(IStream* out, std::vector<Stream> streams, bool oldIndex) {
        out_ = ComPtr<IStream>::Share(out);
        streams_ = std::move(streams);
        oldIndex_ = oldIndex;
        first_.clear();
        part_ = 0;
        finished_ = false;
        firstRiffSize_ = firstMoviSize_ = 0;
        Bytes headers;
        Headers(headers);
        partStart_ = 0;
        // Headers ends with the 12 bytes of the movi list's opening: 'LIST', the size and 'movi'.
        moviList_ = headers.Size() - 12;
        pos_ = headers.Size();
        known_ = ~0ull;
    }

    // Appends one chunk, moving to a new RIFF part first if it would not fit. A null start means
    // the sample carried no time. An empty payload is legal: it writes the 8-byte header alone and
    // still counts as a frame.
    HRESULT Add(size_t index, const BYTE* data, DWORD size, bool key, const REFERENCE_TIME* start) {
        if (!out_ || finished_ || index >= streams_.size()) return E_UNEXPECTED;
        Stream& s = streams_[index];
        const ULONGLONG chunk = 8ull + size + (size & 1);
        // An empty part takes its first chunk without the test below, so one too large for any
        // part must be refused here. The 4096 bytes are kept for the lists and indexes around it.
        if (chunk + 4096 > kPartLimit) return E_INVALIDARG;
        // The indexes are written only when the part closes, so their space is reckoned in now,
        // including the entries this chunk will add.
        if (PartHasChunks() && pos_ + chunk + PendingIndexBytes(index) - partStart_ > kPartLimit) {
            if (part_ + 1 >= kPartSlots) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
            HRESULT hr = ClosePart();
            if (SUCCEEDED(hr)) hr = OpenPart();
            if (FAILED(hr)) return hr;
        }
        Bytes head;
        head.U32(s.ChunkId);
        head.U32(size);
        HRESULT hr = WriteAt(pos_, head.Data(), head.Size());
        if (SUCCEEDED(hr) && size) hr = Write(data, size);
        // Chunks start at even offsets, so an odd payload gets a pad byte that its size field does
        // not count: 5 bytes of data take 8 + 5 + 1 = 14 in the file.
        if (SUCCEEDED(hr) && (size & 1)) hr = Write("", 1);
        if (FAILED(hr)) return hr;

        key = key || s.AllKeys;
        // The chunk is recorded only once all its bytes are written. After a failure pos_ still
        // marks where it began, and no index lists it.
        s.Part.push_back(ChunkEntry{pos_, size, key});
        s.PartBytes += size;
        if (part_ == 0 && oldIndex_) first_.push_back(FirstEntry{static_cast<DWORD>(index), pos_, size, key});
        ++s.Chunks;
        s.Bytes += size;
        s.Largest = std::max(s.Largest, size);
        if (start) {
            if (s.Timed++ == 0) s.FirstStart = *start;
            s.LastStart = *start;
        }
        pos_ += chunk;
        return S_OK;
    }

    // Writes the indexes and the headers. The file is complete afterwards.
    HRESULT Finish() {
        // S_FALSE when no file was begun or it was already finished, which callers can treat as
        // success. The flag is set before the work, so a failed finish is not tried again.
        if (!out_ || finished_) return S_FALSE;
        finished_ = true;
        HRESULT hr = ClosePart();
        if (FAILED(hr)) return hr;
        // Only now are the sizes, counts and part lists known. The block is exactly as long as the
        // one measured in Begin, so it ends where the first chunk starts.
        Bytes headers;
        Headers(headers);
        hr = WriteAt(0, headers.Data(), headers.Size());
        out_.Reset();
        return hr;
    }

private:
    struct FirstEntry {
        DWORD Stream;
        ULONGLONG Offset;
        DWORD Size;
        bool Key;
    };

    HRESULT WriteAt(ULONGLONG at, const void* p, size_t n) {
        // Seeks only when the stream is not already at the wanted place, so chunks written one
        // after another need no seek. known_ is cleared first because a failed seek leaves the
        // position uncertain.
        if (at != known_) {
            LARGE_INTEGER to;
            to.QuadPart = static_cast<LONGLONG>(at);
            known_ = ~0ull;
            HRESULT hr = out_->Seek(to, STREAM_SEEK_SET, nullptr);
            if (FAILED(hr)) return hr;
            known_ = at;
        }
        return Write(p, n);
    }
    HRESULT Write(const void* p, size_t n) {
        ULONG done = 0;
        HRESULT hr = out_->Write(p, static_cast<ULONG>(n), &done);
        // A stream may report success after taking only part of the data; that is treated as a
        // full medium.
        if (SUCCEEDED(hr) && done != n) hr = STG_E_MEDIUMFULL;
        // After a failure the position is unknown, which makes the next WriteAt seek.
        known_ = SUCCEEDED(hr) ? known_ + n : ~0ull;
        return FAILED(hr) ? hr : S_OK;
    }

    bool PartHasChunks() const {
        for (const Stream& s : streams_)
            if (!s.Part.empty()) return true;
        return false;
    }
    // The indexes still to come in this part, with one more chunk of the stream given.
    ULONGLONG PendingIndexBytes(size_t index) const {
        // A standard index takes 32 bytes plus 8 per chunk, idx1 takes 8 plus 16 per chunk. With
        // 10 chunks in stream 0 and none in stream 1, adding one to stream 1 needs (32 + 80) + (32
        // + 8) = 152 bytes, and in the first part another 8 + 16 * 11 = 184 for idx1. These
        // figures must match what ClosePart writes.
        ULONGLONG bytes = 0;
        for (size_t i = 0; i < streams_.size(); ++i) {
            const ULONGLONG n = streams_[i].Part.size() + (i == index ? 1 : 0);
            if (n) bytes += 32 + 8 * n;
        }
        if (part_ == 0 && oldIndex_) bytes += 8 + 16 * (first_.size() + 1);
        return bytes;
    }

    // Ends the RIFF part: a standard index per stream at the end of its movi list, idx1 after
    // the first part's list, and the part's sizes.
    HRESULT ClosePart() {
        for (Stream& s : streams_) {
            // Has to come before the chunk list is cleared below.
            if (part_ == 0) s.FirstPartChunks = s.Part.size();
            if (s.Part.empty()) continue;
            const DWORD n = static_cast<DWORD>(s.Part.size());
            Bytes ix;
            ix.U32(s.IndexId);
            ix.U32(24 + 8 * n);
            ix.U16(2);  // longs per entry
            ix.U8(0);   // sub-type
            ix.U8(1);   // an index of chunks
            ix.U32(n);
            ix.U32(s.ChunkId);
            ix.U64(partStart_);
            ix.U32(0);
            for (const ChunkEntry& e : s.Part) {
                // Standard index entries point at the payload, past the 8-byte header, relative to
                // the base offset written above: in a part at 1000, a chunk header at 1024 gives
                // 32. The limit on part size keeps the difference within 32 bits.
                ix.U32(static_cast<DWORD>(e.Offset + 8 - partStart_));
                ix.U32(e.Size | (e.Key ? 0 : kNotKeyFrame));
            }
            HRESULT hr = WriteAt(pos_, ix.Data(), ix.Size());
            if (FAILED(hr)) return hr;
            // BlockAlign is 0 for video, so the division must stay in the sound branch.
            const DWORD duration = s.Video ? n : static_cast<DWORD>(s.PartBytes / s.BlockAlign);
            s.Parts.push_back(PartEntry{pos_, static_cast<DWORD>(ix.Size()), duration});
            pos_ += ix.Size();
            s.Part.clear();
            s.PartBytes = 0;
        }
        // Taken before idx1 is written, because idx1 lies inside the RIFF part but outside its
        // movi list.
        const DWORD moviSize = static_cast<DWORD>(pos_ - moviList_ - 8);
        if (part_ == 0) {
            // The first part's sizes are only remembered here; they sit in the header block that
            // Finish writes.
            firstMoviSize_ = moviSize;
            if (oldIndex_) {
                Bytes idx;
                idx.U32(Fcc("idx1"));
                idx.U32(static_cast<DWORD>(16 * first_.size()));
                for (const FirstEntry& e : first_) {
                    idx.U32(streams_[e.Stream].ChunkId);
                    idx.U32(e.Key ? kIdx1KeyFrame : 0);
                    // The first chunk follows the four letters of that name, so its offset is 4.
                    // Unlike the standard index, this one points at the chunk's header.
                    idx.U32(static_cast<DWORD>(e.Offset - (moviList_ + 8)));  // from the 'movi' name
                    idx.U32(e.Size);
                }
                HRESULT hr = WriteAt(pos_, idx.Data(), idx.Size());
                if (FAILED(hr)) return hr;
                pos_ += idx.Size();
                first_.clear();
                first_.shrink_to_fit();
            }
            firstRiffSize_ = static_cast<DWORD>(pos_ - 8);
            return S_OK;
        }
        // Later parts have no header block to be rewritten, so their two size fields are patched
        // in place. pos_ stays at the end of the part, where the next one starts.
        Bytes size;
        size.U32(static_cast<DWORD>(pos_ - partStart_ - 8));
        HRESULT hr = WriteAt(partStart_ + 4, size.Data(), 4);
        if (FAILED(hr)) return hr;
        Bytes movi;
        movi.U32(moviSize);
        return WriteAt(moviList_ + 4, movi.Data(), 4);
    }

    HRESULT OpenPart() {
        // The sizes written here are 0 until ClosePart patches them.
        ++part_;
        partStart_ = pos_;
        Bytes b;
        const size_t riff = b.Open(Fcc("RIFF"), Fcc("AVIX"));
        const size_t movi = b.Open(Fcc("LIST"), Fcc("movi"));
        b.Set32(riff, 0);
        b.Set32(movi, 0);
        HRESULT hr = WriteAt(pos_, b.Data(), b.Size());
        if (FAILED(hr)) return hr;
        // The list begins after 'RIFF', the size and 'AVIX', 12 bytes in; the chunks begin 24
        // bytes in.
        moviList_ = pos_ + 12;
        pos_ += b.Size();
        return S_OK;
    }

    // The frame duration written for a video stream: the type's, else what the time stamps show.
    REFERENCE_TIME FrameTimeOf(const Stream& s) const {
        // Stamps give an average: 61 stamped frames whose starts span 20000000 units have 60 gaps
        // of 333333 each. One stamp alone, or times that do not advance, leave the default.
        if (s.FrameTime > 0) return s.FrameTime;
        if (s.Timed >= 2 && s.LastStart > s.FirstStart)
            return (s.LastStart - s.FirstStart) / static_cast<REFERENCE_TIME>(s.Timed - 1);
        return kDefaultFrameTime;
    }

    // Runs twice for a file, in Begin to measure and in Finish to write, and must give the same
    // length both times. Only the number of streams and their formats affect it, and both are
    // fixed in Begin; anything added here that grows during recording would run over the first
    // chunks.
    void Headers(Bytes& b) const {
        const Stream* video = nullptr;
        for (const Stream& s : streams_)
            if (s.Video) {
                video = &s;
                break;
            }
        const REFERENCE_TIME videoFrame = video ? FrameTimeOf(*video) : 0;
        ULONGLONG perSecond = 0;
        DWORD largest = 0;
        for (const Stream& s : streams_) {
            // For video this is the worst case, the largest frame repeated at the frame rate; the
            // product is formed in 64 bits and capped when written.
            perSecond += s.Video ? static_cast<ULONGLONG>(s.Largest) * kSecond / FrameTimeOf(s) : s.BytesPerSec;
            largest = std::max(largest, s.Largest);
        }

        const size_t riff = b.Open(Fcc("RIFF"), Fcc("AVI "));
        b.Set32(riff, firstRiffSize_);
        const size_t hdrl = b.Open(Fcc("LIST"), Fcc("hdrl"));
        b.U32(Fcc("avih"));
        b.U32(kMainHeaderSize);
        // Microseconds, from units of 100 ns: 333333 becomes 33333.
        b.U32(static_cast<DWORD>(videoFrame / 10));
        b.U32(static_cast<DWORD>(std::min<ULONGLONG>(perSecond, 0xFFFFFFFF)));
        b.U32(0);  // padding granularity
        b.U32((oldIndex_ ? kHasIndex : 0) | (streams_.size() > 1 ? kIsInterleaved : 0));
        // Frames of the first RIFF part only; the total over all parts goes into dmlh below.
        b.U32(video ? static_cast<DWORD>(video->FirstPartChunks) : 0);
        b.U32(0);  // initial frames
        b.U32(static_cast<DWORD>(streams_.size()));
        b.U32(largest ? largest + 8 : 0);
        b.U32(video ? static_cast<DWORD>(video->Width) : 0);
        b.U32(video ? static_cast<DWORD>(video->Height) : 0);
        b.Zeros(16);

        for (const Stream& s : streams_) {
            const size_t strl = b.Open(Fcc("LIST"), Fcc("strl"));
            DWORD rate = 0, scale = 0;
            if (s.Video) RateOf(FrameTimeOf(s), &rate, &scale);
            b.U32(Fcc("strh"));
            b.U32(kStreamHeaderSize);
            b.U32(s.Video ? Fcc("vids") : Fcc("auds"));
            b.U32(s.Handler);
            b.U32(0);  // flags
            b.U16(0);  // priority
            b.U16(0);  // language
            b.U32(0);  // initial frames
            // Rate divided by scale is units per second. For sound the unit is a block: 4-byte
            // blocks at 176400 bytes a second give 44100, and the length below is counted in the
            // same blocks.
            b.U32(s.Video ? scale : s.BlockAlign);
            b.U32(s.Video ? rate : s.BytesPerSec);
            b.U32(0);  // start
            b.U32(static_cast<DWORD>(s.Video ? s.Chunks : s.Bytes / s.BlockAlign));
            b.U32(s.Largest);
            b.U32(0xFFFFFFFF);  // quality: default
            b.U32(s.Video ? 0 : s.BlockAlign);
            b.U16(0);
            b.U16(0);
            b.U16(static_cast<WORD>(s.Width));
            b.U16(static_cast<WORD>(s.Height));

            b.U32(Fcc("strf"));
            b.U32(static_cast<DWORD>(s.Format.size()));
            b.Raw(s.Format.data(), s.Format.size());
            // The pad byte is not part of the size written above.
            if (s.Format.size() & 1) b.U8(0);

            // The index of the stream's parts, room for all of them set aside now.
            b.U32(Fcc("indx"));
            // 24 + 16 * 256 = 4120 bytes however many parts there are; the zeros after the used
            // entries fill up the rest.
            b.U32(24 + 16 * kPartSlots);
            b.U16(4);  // longs per entry
            b.U8(0);   // sub-type
            b.U8(0);   // an index of indexes
            b.U32(static_cast<DWORD>(s.Parts.size()));
            b.U32(s.ChunkId);
            b.Zeros(12);
            for (const PartEntry& p : s.Parts) {
                b.U64(p.Offset);
                b.U32(p.Size);
                b.U32(p.Duration);
            }
            b.Zeros(16 * (kPartSlots - s.Parts.size()));
            b.Close(strl);
        }

        const size_t odml = b.Open(Fcc("LIST"), Fcc("odml"));
        b.U32(Fcc("dmlh"));
        b.U32(kExtendedHeaderSize);
        b.U32(video ? static_cast<DWORD>(video->Chunks) : 0);
        b.Zeros(kExtendedHeaderSize - 4);
        b.Close(odml);
        b.Close(hdrl);

        const size_t movi = b.Open(Fcc("LIST"), Fcc("movi"));
        // This list and the RIFF around it run on past the buffer, so their sizes come from
        // ClosePart instead of Close. In Begin both are still 0.
        b.Set32(movi, firstMoviSize_);
    }

    ComPtr<IStream> out_;
    std::vector<Stream> streams_;
    std::vector<FirstEntry> first_;  // the first part's chunks in file order, for idx1
    bool oldIndex_ = true;
    bool finished_ = false;
    unsigned part_ = 0;
    ULONGLONG pos_ = 0, partStart_ = 0, moviList_ = 0;
    ULONGLONG known_ = ~0ull;  // where the stream stands, when known
    DWORD firstRiffSize_ = 0, firstMoviSize_ = 0;
};

AM_MEDIA_TYPE OutputType() {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_Avi;
    mt.lSampleSize = 1;
    mt.formattype = FORMAT_None;
    return mt;
}

// GUID_NULL acts as a wildcard, as in the partial types that graph code passes.
bool IsOutputType(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == GUID_NULL || mt.majortype == MEDIATYPE_Stream) &&
           (mt.subtype == GUID_NULL || mt.subtype == MEDIASUBTYPE_Avi);
}

// The file is written through the downstream pin's IStream, so a pin without one is refused.
class MuxOutput final : public StreamOutputPin {
public:
    explicit MuxOutput(StreamFilter* filter) : StreamOutputPin(filter, kOutputName, {OwnedMediaType(OutputType())}, 0) {}

    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override {
        if (!mt) return E_POINTER;
        return IsOutputType(*mt) ? S_OK : S_FALSE;
    }

    // Empty while the pin is unconnected; OnPause then refuses to start.
    ComPtr<IStream> FileStream() {
        std::lock_guard<std::mutex> g(lock_);
        return stream_;
    }

protected:
    void OnDisconnect() override {
        {
            std::lock_guard<std::mutex> g(lock_);
            stream_.Reset();
        }
        StreamOutputPin::OnDisconnect();
    }

private:
    ComPtr<IStream> stream_;  // under lock_
};

STDMETHODIMP MuxOutput::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) {
    if (!receiver) return E_POINTER;
    // Checked early to avoid troubling the receiver, and again under lock_ at the end, since the
    // calls to the receiver are made without the lock.
    if (Connected()) return VFW_E_ALREADY_CONNECTED;
    if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (mt && !IsOutputType(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    PIN_DIRECTION dir = PINDIR_OUTPUT;
    if (FAILED(receiver->QueryDirection(&dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    ComPtr<IStream> stream;
    if (FAILED(receiver->QueryInterface(IID_IStream, stream.PutVoid())) || !stream) return VFW_E_NO_TRANSPORT;
    const AM_MEDIA_TYPE type = OutputType();
    HRESULT hr = receiver->ReceiveConnection(this, &type);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> g(lock_);
    // Another connection was completed in the meantime: the receiver has already accepted this
    // one, so it must be told to let go.
    if (peer_) {
        receiver->Disconnect();
        return VFW_E_ALREADY_CONNECTED;
    }
    peer_ = ComPtr<IPin>::Share(receiver);
    type_ = OwnedMediaType(type);
    stream_ = stream;
    return S_OK;
}

class AviMux final : public StreamFilter, public IConfigAviMux, public IConfigInterleaving {
public:
    AviMux() : StreamFilter(CLSID_OrvantaAviMux) {
        output_ = static_cast<MuxOutput*>(AddOutput(std::make_unique<MuxOutput>(this)));
        AddFreeInput();
    }

    // Each of the three bases declares the IUnknown methods; forwarding them all to StreamFilter
    // gives the object one identity and one reference count.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return StreamFilter::QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return StreamFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StreamFilter::Release(); }

    // IConfigAviMux
    STDMETHODIMP SetMasterStream(LONG stream) override {
        if (stream < -1) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(filterLock_);
        if (LockedState() != State_Stopped) return VFW_E_NOT_STOPPED;
        master_ = stream;
        return S_OK;
    }
    STDMETHODIMP GetMasterStream(LONG* stream) override {
        if (!stream) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *stream = master_;
        return S_OK;
    }
    STDMETHODIMP SetOutputCompatibilityIndex(BOOL oldIndex) override {
        std::lock_guard<std::mutex> g(filterLock_);
        // Fixed while a file is being written, because the space reckoned for idx1 and the header
        // flag must agree with what ClosePart writes. OnPause hands the value to the next file.
        if (LockedState() != State_Stopped) return VFW_E_NOT_STOPPED;
        oldIndex_ = oldIndex != FALSE;
        return S_OK;
    }
    STDMETHODIMP GetOutputCompatibilityIndex(BOOL* oldIndex) override {
        if (!oldIndex) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *oldIndex = oldIndex_ ? TRUE : FALSE;
        return S_OK;
    }

    // IConfigInterleaving: kept and answered; samples are written as they arrive in every mode.
    STDMETHODIMP put_Mode(InterleavingMode mode) override {
        if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(filterLock_);
        mode_ = mode;
        return S_OK;
    }
    STDMETHODIMP get_Mode(InterleavingMode* mode) override {
        if (!mode) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *mode = mode_;
        return S_OK;
    }
    STDMETHODIMP put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll) override {
        if (!interleave || !preroll) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        interleave_ = *interleave;
        preroll_ = *preroll;
        return S_OK;
    }
    STDMETHODIMP get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll) override {
        if (!interleave || !preroll) return E_POINTER;
        std::lock_guard<std::mutex> g(filterLock_);
        *interleave = interleave_;
        *preroll = preroll_;
        return S_OK;
    }

    HRESULT CheckInput(size_t, const AM_MEDIA_TYPE& mt) override {
        Stream probe;
        return DescribeStream(mt, &probe) ? S_OK : S_FALSE;
    }
    void OnInputConnected(size_t) override { AddFreeInput(); }

    HRESULT ReceiveSample(size_t pin, IMediaSample* sample) override {
        BYTE* data = nullptr;
        long length = 0;
        HRESULT hr = SampleBytes(sample, &data, &length);
        if (FAILED(hr)) return hr;
        if (length > 0 && !data) return E_INVALIDARG;
        REFERENCE_TIME start = 0, stop = 0;
        // A sample with a start but no stop time still succeeds here, and only the start is used.
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        const bool key = sample->IsSyncPoint() == S_OK;
        {
            // Held through the whole write, so samples from inputs on different threads go into
            // the file one at a time and OnStop cannot finish it in the middle of a chunk.
            std::lock_guard<std::mutex> w(writeLock_);
            if (!accepting_) return VFW_E_WRONG_STATE;
            // The first failure sticks until the next OnPause: later samples get the same error
            // without a write or another notification.
            if (FAILED(writeError_)) return writeError_;
            if (pin >= streamOf_.size() || streamOf_[pin] < 0) return VFW_E_NOT_CONNECTED;
            hr = file_.Add(static_cast<size_t>(streamOf_[pin]), data, static_cast<DWORD>(length), key,
                           timed ? &start : nullptr);
            if (SUCCEEDED(hr)) return S_OK;
            writeError_ = hr;
        }
        // Nothing more can be written: the graph is told once, and the file is still finished at Stop.
        Notify(EC_ERRORABORT, hr, 0);
        return hr;
    }

    // Downstream hears of the end when every connected input has ended.
    void EndOfInput(size_t pin) override {
        {
            std::lock_guard<std::mutex> g(filterLock_);
            if (pin < ended_.size()) ended_[pin] = true;
            if (LockedState() == State_Stopped) return;
            // The free input is unconnected and does not hold up the end. With two connected
            // inputs, the first to end returns here and the second goes on to deliver.
            for (size_t i = 0; i < inputs_.size(); ++i)
                if (inputs_[i]->Connected() && !ended_[i]) return;
        }
        output_->DeliverEndOfStream();
    }
    // A flush leaves the file as it is and goes no further.
    void BeginFlush() override {}
    void EndFlush() override {}

protected:
    HRESULT QueryExtra(REFIID riid, void** out) override {
        if (riid == IID_IConfigAviMux) return OfferInterface(static_cast<IConfigAviMux*>(this), out);
        if (riid == IID_IConfigInterleaving) return OfferInterface(static_cast<IConfigInterleaving*>(this), out);
        return E_NOINTERFACE;
    }
    bool OffersMiscFlags() const override { return false; }

    // The streams are the connected inputs in pin order; the file begins on leaving Stop.
    HRESULT OnPause(FILTER_STATE) override {
        ComPtr<IStream> stream = output_->FileStream();
        if (!stream) return VFW_E_NOT_CONNECTED;
        std::vector<Stream> streams;
        std::vector<int> streamOf(inputs_.size(), -1);
        // Streams are numbered without gaps: with inputs 0 and 2 connected and 1 not, streamOf
        // becomes 0, -1, 1. The chunk names use the stream number, not the pin's.
        for (size_t i = 0; i < inputs_.size(); ++i) {
            ended_[i] = false;
            Stream s;
            if (!inputs_[i]->Connected() || !DescribeStream(inputs_[i]->ConnectionType().Get(), &s)) continue;
            const unsigned number = static_cast<unsigned>(streams.size());
            s.ChunkId = ChunkName(number, s.Video);
            s.IndexId = IndexName(number);
            streamOf[i] = static_cast<int>(number);
            streams.push_back(std::move(s));
        }
        std::lock_guard<std::mutex> w(writeLock_);
        file_.Begin(stream.Get(), std::move(streams), oldIndex_);
        streamOf_ = std::move(streamOf);
        accepting_ = true;
        writeError_ = S_OK;
        return S_OK;
    }
    void OnStop() override {
        HRESULT hr = S_OK;
        {
            std::lock_guard<std::mutex> w(writeLock_);
            // Done under the same lock as Finish, so a sample is either in the file before its
            // indexes are written or refused with VFW_E_WRONG_STATE.
            accepting_ = false;
            hr = file_.Finish();
        }
        // The recording has stopped either way; a file left incomplete is reported to the graph.
        if (FAILED(hr)) Notify(EC_ERRORABORT, hr, 0);
    }

private:
    // One unconnected input is always there, while there is room for another stream.
    HRESULT AddFreeInput() {
        // Held from the search to the push_back, so two inputs connecting at once cannot both find
        // none free and add two pins with the same number. filterLock_ is not held while the pin
        // is created and added.
        std::lock_guard<std::mutex> a(addLock_);
        size_t count = 0;
        {
            std::lock_guard<std::mutex> g(filterLock_);
            for (StreamInputPin* input : inputs_)
                if (!input->Connected()) return S_OK;
            count = inputs_.size();
        }
        if (count >= kMaxInputs) return S_FALSE;
        const size_t number = count + 1;
        // The pin's index is its place in inputs_, ended_ and streamOf_, counted from 0, while its
        // name counts from 1: index 0 is "Input 01", index 9 "Input 10".
        auto pin = std::make_unique<StreamInputPin>(this, count, (number < 10 ? L"Input 0" : L"Input ") + std::to_wstring(number));
        // Sources that want the input's allocator get one.
        pin->OfferAllocator();
        StreamInputPin* input = AddInput(std::move(pin));
        std::lock_guard<std::mutex> g(filterLock_);
        inputs_.push_back(input);
        ended_.push_back(false);
        return S_OK;
    }

    std::mutex addLock_;  // makes adding a free input one step; taken before filterLock_
    MuxOutput* output_ = nullptr;
    // Under filterLock_.
    std::vector<StreamInputPin*> inputs_;
    std::vector<bool> ended_;
    LONG master_ = -1;
    bool oldIndex_ = true;
    InterleavingMode mode_ = INTERLEAVE_CAPTURE;
    REFERENCE_TIME interleave_ = kSecond, preroll_ = 0;
    // Under writeLock_, which is taken after filterLock_.
    std::mutex writeLock_;
    AviFile file_;
    std::vector<int> streamOf_;  // each input's stream number, -1 for none
    bool accepting_ = false;
    HRESULT writeError_ = S_OK;
};

}  // namespace

HRESULT CreateAviMux(ComPtr<IBaseFilter>& out) { return CreateOwnFilter<AviMux>(out); }
