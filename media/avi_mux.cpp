#include "media/avi_mux.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "media/enumerators.h"
#include "media/media_types.h"
#include "media/object_creation.h"

// {0D8C44E1-5B4F-4E5B-9C55-3E2AF6A0B1C7}
const CLSID CLSID_OrvantaAviMux = {0x0d8c44e1, 0x5b4f, 0x4e5b, {0x9c, 0x55, 0x3e, 0x2a, 0xf6, 0xa0, 0xb1, 0xc7}};

namespace {

constexpr DWORD Fcc(const char (&s)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(s[0])) | static_cast<DWORD>(static_cast<BYTE>(s[1])) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(s[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(s[3])) << 24;
}

const wchar_t kOutputName[] = L"AVI Out";
constexpr size_t kMaxInputs = 99;               // chunk names carry the stream number in two digits
constexpr ULONGLONG kPartLimit = 1ull << 30;    // each RIFF part stays under 1 GB, as plain AVI readers expect
constexpr DWORD kPartSlots = 256;               // RIFF parts a stream's index can list
constexpr LONGLONG kSecond = 10000000;          // reference time units
constexpr REFERENCE_TIME kDefaultFrameTime = 333333;
constexpr DWORD kIdx1KeyFrame = 0x10;
constexpr DWORD kNotKeyFrame = 0x80000000u;     // in the standard index of a part
constexpr DWORD kHasIndex = 0x10, kIsInterleaved = 0x100;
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
    void Close(size_t at) { Set32(at, static_cast<DWORD>(data_.size() - at - 4)); }
    void Set32(size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
    size_t Size() const { return data_.size(); }
    const BYTE* Data() const { return data_.data(); }

private:
    std::vector<BYTE> data_;
};

struct ChunkEntry {
    ULONGLONG Offset;  // of the chunk's header
    DWORD Size;
    bool Key;
};
struct PartEntry {
    ULONGLONG Offset;  // of the part's standard index chunk
    DWORD Size;
    DWORD Duration;
};

// One stream of the file: what its type says and what it received.
struct Stream {
    bool Video = false;
    bool AllKeys = false;
    DWORD ChunkId = 0, IndexId = 0, Handler = 0;
    std::vector<BYTE> Format;  // the strf payload
    LONG Width = 0, Height = 0;
    REFERENCE_TIME FrameTime = 0;  // 0: the type names none
    WORD BlockAlign = 0;
    DWORD BytesPerSec = 0;

    ULONGLONG Chunks = 0, Bytes = 0, FirstPartChunks = 0;
    DWORD Largest = 0;
    ULONGLONG Timed = 0;
    REFERENCE_TIME FirstStart = 0, LastStart = 0;
    std::vector<ChunkEntry> Part;  // chunks of the RIFF part being written
    ULONGLONG PartBytes = 0;
    std::vector<PartEntry> Parts;
};

// What a media type makes of a stream; false for a type the file cannot hold.
bool DescribeStream(const AM_MEDIA_TYPE& mt, Stream* s) {
    if (!mt.pbFormat) return false;
    if (mt.majortype == MEDIATYPE_Video && mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        const BITMAPINFOHEADER& bmi = vih->bmiHeader;
        const size_t bitmapBytes = mt.cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader);
        if (bmi.biSize < sizeof(BITMAPINFOHEADER) || bmi.biSize > bitmapBytes || bmi.biWidth <= 0 || bmi.biHeight == 0 ||
            bmi.biHeight == LONG_MIN)
            return false;
        s->Video = true;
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
        memcpy(&wfx, mt.pbFormat, std::min<size_t>(mt.cbFormat, sizeof wfx));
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

DWORD ChunkName(unsigned number, bool video) {
    char name[5] = {};
    snprintf(name, sizeof name, "%02u%s", number % 100, video ? "dc" : "wb");
    return Fcc(name);
}

DWORD IndexName(unsigned number) {
    char name[5] = {};
    snprintf(name, sizeof name, "ix%02u", number % 100);
    return Fcc(name);
}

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
    const LONGLONG t = std::min<LONGLONG>(std::max<LONGLONG>(frameTime, 1), 0x7FFFFFFF);
    const LONGLONG n = (kSecond + t / 2) / t;
    if (n > 0 && (n * t > kSecond ? n * t - kSecond : kSecond - n * t) <= n) {
        *rate = static_cast<DWORD>(n);
        *scale = 1;
        return;
    }
    const LONGLONG g = Gcd(kSecond, t);
    *rate = static_cast<DWORD>(kSecond / g);
    *scale = static_cast<DWORD>(t / g);
}

// The file being written: chunks as they come, indexes and headers when it is finished.
class AviFile {
public:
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
        moviList_ = headers.Size() - 12;
        pos_ = headers.Size();
        known_ = ~0ull;
    }

    HRESULT Add(size_t index, const BYTE* data, DWORD size, bool key, const REFERENCE_TIME* start) {
        if (!out_ || finished_ || index >= streams_.size()) return E_UNEXPECTED;
        Stream& s = streams_[index];
        const ULONGLONG chunk = 8ull + size + (size & 1);
        if (chunk + 4096 > kPartLimit) return E_INVALIDARG;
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
        if (SUCCEEDED(hr) && (size & 1)) hr = Write("", 1);
        if (FAILED(hr)) return hr;

        key = key || s.AllKeys;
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
        if (!out_ || finished_) return S_FALSE;
        finished_ = true;
        HRESULT hr = ClosePart();
        if (FAILED(hr)) return hr;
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
        if (SUCCEEDED(hr) && done != n) hr = STG_E_MEDIUMFULL;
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
                ix.U32(static_cast<DWORD>(e.Offset + 8 - partStart_));
                ix.U32(e.Size | (e.Key ? 0 : kNotKeyFrame));
            }
            HRESULT hr = WriteAt(pos_, ix.Data(), ix.Size());
            if (FAILED(hr)) return hr;
            const DWORD duration = s.Video ? n : static_cast<DWORD>(s.PartBytes / s.BlockAlign);
            s.Parts.push_back(PartEntry{pos_, static_cast<DWORD>(ix.Size()), duration});
            pos_ += ix.Size();
            s.Part.clear();
            s.PartBytes = 0;
        }
        const DWORD moviSize = static_cast<DWORD>(pos_ - moviList_ - 8);
        if (part_ == 0) {
            firstMoviSize_ = moviSize;
            if (oldIndex_) {
                Bytes idx;
                idx.U32(Fcc("idx1"));
                idx.U32(static_cast<DWORD>(16 * first_.size()));
                for (const FirstEntry& e : first_) {
                    idx.U32(streams_[e.Stream].ChunkId);
                    idx.U32(e.Key ? kIdx1KeyFrame : 0);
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
        Bytes size;
        size.U32(static_cast<DWORD>(pos_ - partStart_ - 8));
        HRESULT hr = WriteAt(partStart_ + 4, size.Data(), 4);
        if (FAILED(hr)) return hr;
        Bytes movi;
        movi.U32(moviSize);
        return WriteAt(moviList_ + 4, movi.Data(), 4);
    }

    HRESULT OpenPart() {
        ++part_;
        partStart_ = pos_;
        Bytes b;
        const size_t riff = b.Open(Fcc("RIFF"), Fcc("AVIX"));
        const size_t movi = b.Open(Fcc("LIST"), Fcc("movi"));
        b.Set32(riff, 0);
        b.Set32(movi, 0);
        HRESULT hr = WriteAt(pos_, b.Data(), b.Size());
        if (FAILED(hr)) return hr;
        moviList_ = pos_ + 12;
        pos_ += b.Size();
        return S_OK;
    }

    // The frame duration written for a video stream: the type's, else what the time stamps show.
    REFERENCE_TIME FrameTimeOf(const Stream& s) const {
        if (s.FrameTime > 0) return s.FrameTime;
        if (s.Timed >= 2 && s.LastStart > s.FirstStart)
            return (s.LastStart - s.FirstStart) / static_cast<REFERENCE_TIME>(s.Timed - 1);
        return kDefaultFrameTime;
    }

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
            perSecond += s.Video ? static_cast<ULONGLONG>(s.Largest) * kSecond / FrameTimeOf(s) : s.BytesPerSec;
            largest = std::max(largest, s.Largest);
        }

        const size_t riff = b.Open(Fcc("RIFF"), Fcc("AVI "));
        b.Set32(riff, firstRiffSize_);
        const size_t hdrl = b.Open(Fcc("LIST"), Fcc("hdrl"));
        b.U32(Fcc("avih"));
        b.U32(kMainHeaderSize);
        b.U32(static_cast<DWORD>(videoFrame / 10));
        b.U32(static_cast<DWORD>(std::min<ULONGLONG>(perSecond, 0xFFFFFFFF)));
        b.U32(0);  // padding granularity
        b.U32((oldIndex_ ? kHasIndex : 0) | (streams_.size() > 1 ? kIsInterleaved : 0));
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
            if (s.Format.size() & 1) b.U8(0);

            // The index of the stream's parts, room for all of them set aside now.
            b.U32(Fcc("indx"));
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

bool IsOutputType(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == GUID_NULL || mt.majortype == MEDIATYPE_Stream) &&
           (mt.subtype == GUID_NULL || mt.subtype == MEDIASUBTYPE_Avi);
}

class AviMux;

class MuxInput final : public IPin, public IMemInputPin {
public:
    MuxInput(AviMux* filter, unsigned number) : filter_(filter) {
        char name[sizeof name_ / sizeof name_[0]] = {};
        snprintf(name, sizeof name, "Input %02u", number);
        for (size_t i = 0; i < sizeof name; ++i) name_[i] = static_cast<wchar_t>(name[i]);
    }
    ~MuxInput() { FreeMediaType(type_); }
    MuxInput(const MuxInput&) = delete;
    MuxInput& operator=(const MuxInput&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override {
        if (!dir) return E_POINTER;
        *dir = PINDIR_INPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override {
        if (!mt) return E_POINTER;
        Stream probe;
        return DescribeStream(*mt, &probe) ? S_OK : S_FALSE;
    }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** out) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

    const wchar_t* Name() const { return name_; }

    // The filter's, under its lock.
    ComPtr<IPin> peer_;
    AM_MEDIA_TYPE type_{};
    ComPtr<IMemAllocator> allocator_;
    bool ended_ = false;
    // Set under both locks when the filter starts; read under either.
    int stream_ = -1;

private:
    AviMux* filter_;
    wchar_t name_[12] = {};
};

class MuxOutput final : public IPin {
public:
    explicit MuxOutput(AviMux* filter) : filter_(filter) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override {
        if (!dir) return E_POINTER;
        *dir = PINDIR_OUTPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override {
        if (!mt) return E_POINTER;
        return IsOutputType(*mt) ? S_OK : S_FALSE;
    }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // The filter's, under its lock.
    ComPtr<IPin> peer_;
    ComPtr<IStream> stream_;

private:
    AviMux* filter_;
};

class AviMux final : public IBaseFilter, public IConfigAviMux, public IConfigInterleaving {
public:
    AviMux() : output_(this) {}
    AviMux(const AviMux&) = delete;
    AviMux& operator=(const AviMux&) = delete;

    HRESULT Init() {
        std::lock_guard<std::mutex> g(lock_);
        return AddFreeInput();
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
            *out = static_cast<IBaseFilter*>(this);
        else if (riid == IID_IConfigAviMux) *out = static_cast<IConfigAviMux*>(this);
        else if (riid == IID_IConfigInterleaving) *out = static_cast<IConfigInterleaving*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_OrvantaAviMux;
        return S_OK;
    }

    // IMediaFilter
    STDMETHODIMP Stop() override {
        HRESULT hr = S_OK;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (state_ == State_Stopped) return S_OK;
            state_ = State_Stopped;
            std::lock_guard<std::mutex> w(writeLock_);
            accepting_ = false;
            hr = file_.Finish();
        }
        // The recording has stopped either way; a file left incomplete is reported to the graph.
        if (FAILED(hr)) Abort(hr);
        return S_OK;
    }
    STDMETHODIMP Pause() override { return Start(State_Paused); }
    STDMETHODIMP Run(REFERENCE_TIME) override { return Start(State_Running); }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
        if (!state) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        *state = state_;
        return S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override {
        std::lock_guard<std::mutex> g(lock_);
        clock_ = ComPtr<IReferenceClock>::Share(clock);
        return S_OK;
    }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
        if (!clock) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        *clock = ComPtr<IReferenceClock>(clock_).Detach();
        return S_OK;
    }

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
        if (!id || !pin) return E_POINTER;
        *pin = nullptr;
        std::lock_guard<std::mutex> g(lock_);
        if (lstrcmpW(id, kOutputName) == 0) *pin = &output_;
        for (const auto& input : inputs_)
            if (lstrcmpW(id, input->Name()) == 0) *pin = input.get();
        if (!*pin) return VFW_E_NOT_FOUND;
        (*pin)->AddRef();
        return S_OK;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        if (!info) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        lstrcpynW(info->achName, name_.c_str(), MAX_FILTER_NAME);
        info->pGraph = graph_;
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        std::lock_guard<std::mutex> g(lock_);
        graph_ = graph;
        name_ = name ? name : L"";
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }

    // IConfigAviMux
    STDMETHODIMP SetMasterStream(LONG stream) override {
        if (stream < -1) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(lock_);
        if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        master_ = stream;
        return S_OK;
    }
    STDMETHODIMP GetMasterStream(LONG* stream) override {
        if (!stream) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        *stream = master_;
        return S_OK;
    }
    STDMETHODIMP SetOutputCompatibilityIndex(BOOL oldIndex) override {
        std::lock_guard<std::mutex> g(lock_);
        if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        oldIndex_ = oldIndex != FALSE;
        return S_OK;
    }
    STDMETHODIMP GetOutputCompatibilityIndex(BOOL* oldIndex) override {
        if (!oldIndex) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        *oldIndex = oldIndex_ ? TRUE : FALSE;
        return S_OK;
    }

    // IConfigInterleaving: kept and answered; samples are written as they arrive in every mode.
    STDMETHODIMP put_Mode(InterleavingMode mode) override {
        if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(lock_);
        mode_ = mode;
        return S_OK;
    }
    STDMETHODIMP get_Mode(InterleavingMode* mode) override {
        if (!mode) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        *mode = mode_;
        return S_OK;
    }
    STDMETHODIMP put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll) override {
        if (!interleave || !preroll) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        interleave_ = *interleave;
        preroll_ = *preroll;
        return S_OK;
    }
    STDMETHODIMP get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll) override {
        if (!interleave || !preroll) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        *interleave = interleave_;
        *preroll = preroll_;
        return S_OK;
    }

    // For the pins.
    std::mutex lock_;       // state, pins, connections, settings; taken before writeLock_
    std::mutex writeLock_;  // the file being written
    FILTER_STATE state_ = State_Stopped;

    // One unconnected input is always there, while there is room for another stream.
    HRESULT AddFreeInput() {
        for (const auto& input : inputs_)
            if (!input->peer_) return S_OK;
        if (inputs_.size() >= kMaxInputs) return S_FALSE;
        std::unique_ptr<MuxInput> input(new (std::nothrow) MuxInput(this, static_cast<unsigned>(inputs_.size() + 1)));
        if (!input) return E_OUTOFMEMORY;
        inputs_.push_back(std::move(input));
        return S_OK;
    }

    HRESULT WriteSample(MuxInput* pin, IMediaSample* sample) {
        if (!sample) return E_POINTER;
        BYTE* data = nullptr;
        HRESULT hr = sample->GetPointer(&data);
        if (FAILED(hr)) return hr;
        const long length = sample->GetActualDataLength();
        if (length < 0 || (length > 0 && !data)) return E_INVALIDARG;
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        const bool key = sample->IsSyncPoint() == S_OK;
        {
            std::lock_guard<std::mutex> w(writeLock_);
            if (!accepting_) return VFW_E_WRONG_STATE;
            if (FAILED(writeError_)) return writeError_;
            if (pin->stream_ < 0) return VFW_E_NOT_CONNECTED;
            hr = file_.Add(static_cast<size_t>(pin->stream_), data, static_cast<DWORD>(length), key,
                           timed ? &start : nullptr);
            if (SUCCEEDED(hr)) return S_OK;
            writeError_ = hr;
        }
        // Nothing more can be written: the graph is told once, and the file is still finished at Stop.
        Abort(hr);
        return hr;
    }

    // Downstream hears of the end when every connected input has ended.
    void InputEnded(MuxInput* pin) {
        ComPtr<IPin> downstream;
        {
            std::lock_guard<std::mutex> g(lock_);
            pin->ended_ = true;
            if (state_ == State_Stopped) return;
            for (const auto& input : inputs_)
                if (input->peer_ && !input->ended_) return;
            downstream = output_.peer_;
        }
        if (downstream) downstream->EndOfStream();
    }

    std::vector<std::unique_ptr<MuxInput>> inputs_;
    MuxOutput output_;

private:
    ~AviMux() = default;

    HRESULT Start(FILTER_STATE target) {
        std::lock_guard<std::mutex> g(lock_);
        if (state_ == State_Stopped) {
            if (!output_.stream_) return VFW_E_NOT_CONNECTED;
            std::vector<Stream> streams;
            for (const auto& input : inputs_) {
                input->ended_ = false;
                input->stream_ = -1;
                Stream s;
                if (!input->peer_ || !DescribeStream(input->type_, &s)) continue;
                const unsigned number = static_cast<unsigned>(streams.size());
                s.ChunkId = ChunkName(number, s.Video);
                s.IndexId = IndexName(number);
                input->stream_ = static_cast<int>(number);
                streams.push_back(std::move(s));
            }
            std::lock_guard<std::mutex> w(writeLock_);
            file_.Begin(output_.stream_.Get(), std::move(streams), oldIndex_);
            accepting_ = true;
            writeError_ = S_OK;
        }
        state_ = target;
        return S_OK;
    }

    void Abort(HRESULT hr) {
        ComPtr<IMediaEventSink> events;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (graph_) graph_->QueryInterface(IID_IMediaEventSink, events.PutVoid());
        }
        if (events) events->Notify(EC_ERRORABORT, hr, 0);
    }

    std::atomic<ULONG> refs_{1};
    IFilterGraph* graph_ = nullptr;  // not owned: the graph owns its filters
    std::wstring name_;
    ComPtr<IReferenceClock> clock_;
    LONG master_ = -1;
    bool oldIndex_ = true;
    InterleavingMode mode_ = INTERLEAVE_CAPTURE;
    REFERENCE_TIME interleave_ = kSecond, preroll_ = 0;
    // Under writeLock_.
    AviFile file_;
    bool accepting_ = false;
    HRESULT writeError_ = S_OK;
};

// The pins as they are now: the enumerator keeps its own list.
STDMETHODIMP AviMux::EnumPins(IEnumPins** out) {
    if (!out) return E_POINTER;
    std::vector<ComPtr<IPin>> pins;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& input : inputs_) pins.push_back(ComPtr<IPin>::Share(input.get()));
    }
    pins.push_back(ComPtr<IPin>::Share(&output_));
    return CreatePinEnumerator(std::move(pins), out);
}

HRESULT CopyPinName(const wchar_t* name, LPWSTR* id) {
    if (!id) return E_POINTER;
    const size_t bytes = (lstrlenW(name) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    memcpy(*id, name, bytes);
    return S_OK;
}

// ---- input pins ----

STDMETHODIMP MuxInput::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPin) *out = static_cast<IPin*>(this);
    else if (riid == IID_IMemInputPin) *out = static_cast<IMemInputPin*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}
STDMETHODIMP_(ULONG) MuxInput::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) MuxInput::Release() { return filter_->Release(); }

STDMETHODIMP MuxInput::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (!connector || !mt) return E_POINTER;
    PIN_DIRECTION dir = PINDIR_INPUT;
    if (FAILED(connector->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    Stream probe;
    if (!DescribeStream(*mt, &probe)) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> g(filter_->lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    HRESULT hr = CopyMediaType(&type_, mt);
    if (FAILED(hr)) return hr;
    peer_ = ComPtr<IPin>::Share(connector);
    filter_->AddFreeInput();
    return S_OK;
}

STDMETHODIMP MuxInput::Disconnect() {
    std::lock_guard<std::mutex> g(filter_->lock_);
    if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!peer_) return S_FALSE;
    peer_.Reset();
    allocator_.Reset();
    FreeMediaType(type_);
    return S_OK;
}

STDMETHODIMP MuxInput::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->lock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP MuxInput::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->lock_);
    if (!peer_) {
        ZeroMemory(mt, sizeof *mt);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mt, &type_);
}

STDMETHODIMP MuxInput::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    filter_->AddRef();
    info->dir = PINDIR_INPUT;
    lstrcpynW(info->achName, name_, MAX_PIN_NAME);
    return S_OK;
}

STDMETHODIMP MuxInput::QueryId(LPWSTR* id) { return CopyPinName(name_, id); }

// Input pins offer no type and take what upstream offers.
STDMETHODIMP MuxInput::EnumMediaTypes(IEnumMediaTypes** out) { return CreateTypeEnumerator({}, out); }

STDMETHODIMP MuxInput::EndOfStream() {
    filter_->InputEnded(this);
    return S_OK;
}

STDMETHODIMP MuxInput::GetAllocator(IMemAllocator** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> g(filter_->lock_);
    if (!allocator_) {
        HRESULT hr = CreateObject(CLSID_MemoryAllocator, allocator_);
        if (FAILED(hr)) return hr;
    }
    *out = ComPtr<IMemAllocator>(allocator_).Detach();
    return S_OK;
}

STDMETHODIMP MuxInput::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    if (!allocator) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->lock_);
    allocator_ = ComPtr<IMemAllocator>::Share(allocator);
    return S_OK;
}

STDMETHODIMP MuxInput::Receive(IMediaSample* sample) { return filter_->WriteSample(this, sample); }

STDMETHODIMP MuxInput::ReceiveMultiple(IMediaSample** samples, long count, long* done) {
    if (!samples || !done) return E_POINTER;
    *done = 0;
    HRESULT hr = S_OK;
    while (*done < count) {
        hr = Receive(samples[*done]);
        if (hr != S_OK) break;
        ++*done;
    }
    return hr;
}

// ---- the output pin ----

STDMETHODIMP MuxOutput::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPin) return E_NOINTERFACE;
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
}
STDMETHODIMP_(ULONG) MuxOutput::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) MuxOutput::Release() { return filter_->Release(); }

// The file is written through the downstream pin's IStream, so a pin without one is refused.
STDMETHODIMP MuxOutput::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) {
    if (!receiver) return E_POINTER;
    {
        std::lock_guard<std::mutex> g(filter_->lock_);
        if (peer_) return VFW_E_ALREADY_CONNECTED;
        if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    }
    if (mt && !IsOutputType(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    PIN_DIRECTION dir = PINDIR_OUTPUT;
    if (FAILED(receiver->QueryDirection(&dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    ComPtr<IStream> stream;
    if (FAILED(receiver->QueryInterface(IID_IStream, stream.PutVoid())) || !stream) return VFW_E_NO_TRANSPORT;
    const AM_MEDIA_TYPE type = OutputType();
    HRESULT hr = receiver->ReceiveConnection(this, &type);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> g(filter_->lock_);
    if (peer_) {
        receiver->Disconnect();
        return VFW_E_ALREADY_CONNECTED;
    }
    peer_ = ComPtr<IPin>::Share(receiver);
    stream_ = stream;
    return S_OK;
}

STDMETHODIMP MuxOutput::Disconnect() {
    std::lock_guard<std::mutex> g(filter_->lock_);
    if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!peer_) return S_FALSE;
    peer_.Reset();
    stream_.Reset();
    return S_OK;
}

STDMETHODIMP MuxOutput::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->lock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP MuxOutput::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> g(filter_->lock_);
    *mt = peer_ ? OutputType() : AM_MEDIA_TYPE{};
    return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP MuxOutput::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    filter_->AddRef();
    info->dir = PINDIR_OUTPUT;
    lstrcpynW(info->achName, kOutputName, MAX_PIN_NAME);
    return S_OK;
}

STDMETHODIMP MuxOutput::QueryId(LPWSTR* id) { return CopyPinName(kOutputName, id); }

STDMETHODIMP MuxOutput::EnumMediaTypes(IEnumMediaTypes** out) {
    const AM_MEDIA_TYPE type = OutputType();
    return CreateTypeEnumerator({&type}, out);
}

}  // namespace

HRESULT CreateAviMux(ComPtr<IBaseFilter>& out) {
    out.Reset();
    AviMux* mux = new (std::nothrow) AviMux;
    if (!mux) return E_OUTOFMEMORY;
    ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(mux));
    HRESULT hr = mux->Init();
    if (FAILED(hr)) return hr;
    out = std::move(filter);
    return S_OK;
}
