// Times the native and memory transfers of a 1600 x 1200 picture through DS_Entry,
// each beside a plain memcpy of the same bytes measured in the same run.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/source_state.h"
#include "twain/source/transfer_queue.h"

extern "C" TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double BestMilliseconds(int rounds, Work work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!work()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

TW_IDENTITY host = {};

TW_UINT16 Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return DS_Entry(&host, group, dat, msg, data);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int32_t width = 1600, height = 1200;
    std::vector<uint8_t> rows(imaging::Rgb24ImageBytes(width, height));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string path = std::string(temp) + "twain_transfer_bench.bmp";
    if (!imaging::WriteBmpFile(path, width, height, rows.data(), rows.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::snprintf(TransferFile, sizeof TransferFile, "%s", path.c_str());
    std::strcpy(host.ProductName, "bench");
    TW_IDENTITY self = SourceIdentity;
    if (Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &self) != TWRC_SUCCESS) return 1;

    std::vector<uint8_t> copy(rows.size());
    const double memcpyMs = BestMilliseconds(rounds, [&] {
        std::memcpy(copy.data(), rows.data(), rows.size());
        asm volatile("" : : "r"(copy.data()) : "memory");  // the copy must happen
        return true;
    });

    const double nativeMs = BestMilliseconds(rounds, [&] {
        SourceState = kStateTransferReady;
        TW_HANDLE dib = nullptr;
        if (Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib) != TWRC_XFERDONE || !dib) return false;
        const bool whole = GlobalSize(dib) == 40 + rows.size();
        GlobalFree(dib);
        return whole;
    });

    std::vector<uint8_t> strip(65535);
    const double memoryMs = BestMilliseconds(rounds, [&] {
        SourceState = kStateTransferReady;
        size_t bytes = 0;
        for (;;) {
            TW_IMAGEMEMXFER xfer = {};
            xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
            const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return false;
            bytes += xfer.BytesWritten;
            if (rc == TWRC_XFERDONE) break;
        }
        EndMemoryTransfer();
        return bytes == rows.size();
    });
    // The two parts of a memory transfer: reading the file, then the strips alone.
    const double readMs = BestMilliseconds(rounds, [&] {
        const bool read = StartMemoryTransfer();
        EndMemoryTransfer();
        return read;
    });
    double stripsMs = 1e30;
    for (int i = 0; i < rounds; ++i) {
        if (!StartMemoryTransfer()) return 1;
        const auto start = Clock::now();
        size_t bytes = 0, written = 0;
        bool last = false;
        while (!last && CopyRows(strip.data(), strip.size(), &written, &last)) bytes += written;
        stripsMs = std::min(stripsMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EndMemoryTransfer();
        if (bytes != rows.size()) return 1;
    }
    DeleteFileA(path.c_str());
    if (nativeMs < 0 || memoryMs < 0 || readMs < 0) {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }
    const double mb = static_cast<double>(rows.size()) / (1024.0 * 1024.0);
    std::printf("1600 x 1200 x 24 bits (%.2f MiB), best of %d runs\n", mb, rounds);
    std::printf("  memcpy of the same bytes   %8.3f ms\n", memcpyMs);
    std::printf("  native transfer            %8.3f ms  (%.1f x memcpy; reads the file)\n", nativeMs, nativeMs / memcpyMs);
    std::printf("  memory transfer, 64 KiB    %8.3f ms  (%.1f x memcpy; reads the file, converts to RGB)\n", memoryMs,
                memoryMs / memcpyMs);
    std::printf("    of which reading the file %7.3f ms\n", readMs);
    std::printf("    of which the strips       %7.3f ms  (%.1f x memcpy; goal: within 2 x)\n", stripsMs,
                stripsMs / memcpyMs);
    return 0;
}
