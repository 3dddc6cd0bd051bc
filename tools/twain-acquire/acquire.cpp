/*
 * Runs one acquisition session: opens a source manager and a source, sets the transfer mechanism,
 * shows the source's dialog, and turns each picture handed over into a numbered BMP file. Acquire
 * drives the steps in the order TWAIN demands and leaves the picture loop to TransferAll, which
 * picks one of three transfer routines per picture. The native and memory routines build the file
 * here from data in memory, while the file routine lets the source write it. The host object
 * carries the session state, and the result collects the paths that succeeded.
 */
#include "tools/twain-acquire/acquire.h"

#include <cstdio>
#include <cstring>

#include "imaging/bmp_file.h"
#include "tools/twain-acquire/twain_host.h"

namespace {

// The number is padded to three digits but not cut: 7 gives picture-007.bmp and 1000 gives
// picture-1000.bmp. The 32 bytes hold even a ten-digit number.
std::string PicturePath(const AcquireOptions& options, size_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "picture-%03u.bmp", static_cast<unsigned>(number));
    return options.OutFolder + "\\" + name;
}

// Sets a capability through a one-value container in global memory. The block is unlocked before
// the call so that the source can lock it itself, and it stays ours to free whether or not the
// source accepts the value.
bool SetOneValue(TwainHost& host, TW_UINT16 capId, TW_UINT16 type, TW_UINT32 value) {
    HGLOBAL container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!container) return false;
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(container));
    one->ItemType = type;
    one->Item = value;
    GlobalUnlock(container);
    TW_CAPABILITY cap = {capId, TWON_ONEVALUE, container};
    const bool ok = host.Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap) == TWRC_SUCCESS;
    GlobalFree(container);
    return ok;
}

// A packed DIB as a BMP file: the 14-byte file header in front of it.
bool WriteDib(HGLOBAL dib, const std::string& path) {
    const size_t size = GlobalSize(dib);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    if (!bytes || size < 40) return false;
    BITMAPINFOHEADER header;
    memcpy(&header, bytes, sizeof header);
    const DWORD colours = header.biClrUsed;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfSize = static_cast<DWORD>(sizeof file + size);
    // The pixels follow the file header, the info header and four bytes per palette entry. A
    // 40-byte header with biClrUsed 0 gives 14 + 40 = 54; with 256 colours it gives 54 + 1024 =
    // 1078.
    file.bfOffBits = static_cast<DWORD>(sizeof file + header.biSize + 4 * colours);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out && std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(bytes, 1, size, out) == size;
    // Closing flushes the buffered bytes, so a full disk may show only here; a failed close
    // therefore counts as a failed write.
    if (out && std::fclose(out) != 0) ok = false;
    GlobalUnlock(dib);
    return ok;
}

// On TWRC_XFERDONE the source gives the memory block to the host, which frees it even when the
// file could not be written.
bool TransferNative(TwainHost& host, const std::string& path) {
    TW_HANDLE dib = nullptr;
    const TW_UINT16 rc = host.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (rc != TWRC_XFERDONE || !dib) {
        std::fprintf(stderr, "native transfer: %s\n", ReturnCodeName(rc));
        return false;
    }
    const bool ok = WriteDib(dib, path);
    GlobalFree(dib);
    return ok;
}

// Collects the picture strip by strip into one top-first RGB block, checks its size against the
// announced dimensions, then flips it into the bottom-up BGR order that BMP rows use.
bool TransferMemory(TwainHost& host, const TW_IMAGEINFO& info, const std::string& path) {
    if (info.BitsPerPixel != 24) {
        std::fprintf(stderr, "memory transfer: only 24-bit pictures are written (this one has %d bits)\n",
                     info.BitsPerPixel);
        return false;
    }
    TW_SETUPMEMXFER setup = {};
    // The source's preferred size is used for the buffer. 65535 bytes stand in when the source
    // refuses the question or answers 0, so the buffer is never empty.
    if (host.Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS) setup.Preferred = 65535;
    std::vector<uint8_t> buffer(setup.Preferred ? setup.Preferred : 65535);
    std::vector<uint8_t> top;  // rows top first, red-green-blue
    size_t stride = 0;
    for (;;) {
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
        const TW_UINT16 rc = host.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
            std::fprintf(stderr, "memory transfer: %s\n", ReturnCodeName(rc));
            return false;
        }
        stride = xfer.BytesPerRow;
        // Only the bytes written are kept, as a strip may fill less than the buffer. The last
        // strip arrives with TWRC_XFERDONE, so it is appended before the loop ends.
        top.insert(top.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
        if (rc == TWRC_XFERDONE) break;
        // Success without data would repeat the same request forever.
        if (xfer.BytesWritten == 0) {
            std::fprintf(stderr, "memory transfer: the buffer holds no row\n");
            return false;
        }
    }
    const size_t rows = stride ? top.size() / stride : 0;
    // Both checks must hold before the copy below, which indexes by row and by pixel: the whole
    // rows received must equal the image length, and the row size must be the one the BMP writer
    // uses.
    if (rows != static_cast<size_t>(info.ImageLength) || stride != imaging::Rgb24RowBytes(info.ImageWidth)) {
        std::fprintf(stderr, "memory transfer: %zu rows of %zu bytes do not make the picture\n", rows, stride);
        return false;
    }
    std::vector<uint8_t> bottomUp(top.size());
    for (size_t r = 0; r < rows; ++r) {
        // With 3 rows, output row 0 reads input row 2 and output row 2 reads input row 0. Padding
        // at a row's end is not copied and stays zero from the vector's initialisation.
        const uint8_t* in = &top[(rows - 1 - r) * stride];
        uint8_t* out = &bottomUp[r * stride];
        for (int32_t x = 0; x < info.ImageWidth; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return imaging::WriteBmpFile(path, info.ImageWidth, info.ImageLength, bottomUp.data(), bottomUp.size());
}

bool TransferFile(TwainHost& host, const std::string& path) {
    TW_SETUPFILEXFER setup = {};
    // The name field is a fixed array, so a path that would not fit with its terminator is refused
    // rather than cut to another file's name.
    if (path.size() >= sizeof setup.FileName) return false;
    std::memcpy(setup.FileName, path.c_str(), path.size() + 1);
    setup.Format = TWFF_BMP;
    if (host.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS) return false;
    // The source writes the file named in the setup above, so the transfer itself carries no data
    // pointer.
    const TW_UINT16 rc = host.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    if (rc != TWRC_XFERDONE) std::fprintf(stderr, "file transfer: %s\n", ReturnCodeName(rc));
    return rc == TWRC_XFERDONE;
}

// Transfers pictures until the source has none left; false on the first failure.
bool TransferAll(TwainHost& host, const AcquireOptions& options, AcquireResult& result) {
    for (;;) {
        TW_IMAGEINFO info = {};
        if (host.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
            std::fprintf(stderr, "image info refused (condition %u)\n", host.SourceCondition());
            return false;
        }
        // Numbers follow the pictures already finished, so names run from 001 without gaps.
        const std::string path = PicturePath(options, result.Files.size() + 1);
        // Asked before the transfer, because afterwards a file made by the source could not be
        // told from one that was there already.
        const bool existed = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        bool ok = false;
        switch (options.Mech) {
        case Mechanism::Native: ok = TransferNative(host, path); break;
        case Mechanism::Memory: ok = TransferMemory(host, info, path); break;
        case Mechanism::File: ok = TransferFile(host, path); break;
        }
        TW_PENDINGXFERS pending = {};
        // Every transfer attempt must be closed. MSG_ENDXFER ends this picture and reports how
        // many remain, while MSG_RESET after a failure drops all that are still pending.
        host.Call(DG_CONTROL, DAT_PENDINGXFERS, ok ? MSG_ENDXFER : MSG_RESET, &pending);
        if (!ok) {
            // A picture that did not arrive whole leaves no file of ours behind (the source
            // makes the host's file when it is named, before the transfer).
            if (!existed && DeleteFileA(path.c_str())) std::fprintf(stderr, "%s removed\n", path.c_str());
            return false;
        }
        result.Files.push_back(path);
        std::printf("%s: %d x %d, %d bits\n", path.c_str(), static_cast<int>(info.ImageWidth),
                    static_cast<int>(info.ImageLength), info.BitsPerPixel);
        // With three pictures chosen the count reads 2, 1 and 0 after the successive transfers,
        // and the loop ends at 0.
        if (pending.Count == 0) return true;
    }
}

}  // namespace

AcquireResult Acquire(const AcquireOptions& options) {
    AcquireResult result;
    // Failure is the starting value, so each early return below reports 1. Those returns need no
    // clean-up of their own, since the host's destructor closes the manager and an open source.
    result.ExitCode = 1;
    TwainHost host(options.Manager, options.Callback);
    if (!host.OpenManager()) {
        std::fprintf(stderr, "the TWAIN source manager (%s) cannot be opened\n", TwainHost::ManagerFile(options.Manager));
        return result;
    }
    if (host.OpenSource(options.SourceFamily) != TWRC_SUCCESS) {
        std::fprintf(stderr, "no TWAIN source \"%s\" could be opened\n", options.SourceFamily.c_str());
        return result;
    }
    const TW_UINT16 mech = options.Mech == Mechanism::Native ? TWSX_NATIVE
                           : options.Mech == Mechanism::Memory ? TWSX_MEMORY
                                                               : TWSX_FILE;
    // Capabilities are negotiated after the source is opened and before it is enabled. Refusals
    // are not checked here. As a 16-bit signed item 0xFFFF is -1, TWAIN's value for no limit.
    SetOneValue(host, CAP_XFERCOUNT, TWTY_INT16, 0xFFFF);  // as many as the user chooses
    SetOneValue(host, ICAP_XFERMECH, TWTY_UINT16, mech);
    if (host.Enable(true) != TWRC_SUCCESS) {
        std::fprintf(stderr, "the source cannot be enabled (condition %u)\n", host.SourceCondition());
        return result;
    }
    std::printf("waiting for the source's Transfer (at most %u s)\n", options.TimeoutSeconds);
    std::fflush(stdout);
    const TW_UINT16 notification = host.WaitForNotification(options.TimeoutSeconds * 1000);
    if (notification == MSG_XFERREADY) {
        // One failed picture makes the exit code 1, though the paths of pictures finished before
        // it stay in the result.
        result.ExitCode = TransferAll(host, options, result) ? 0 : 1;
    } else {
        std::printf(notification == MSG_CLOSEDSREQ ? "the source asked to close\n" : "no transfer before the time-out\n");
        result.ExitCode = 3;
    }
    // The session is unwound in reverse: disable, close the source, then close the manager.
    host.Disable();
    host.CloseSource();
    host.CloseManager();
    return result;
}
