// TWAIN transfers of a 1600 x 1200 picture through DS_Entry, each side by side with its
// baseline in the same run:
//   native transfer (DS_Entry to the host's handle)  vs  one read of the same file into a block
//                                                        of the same size
//   memory transfer in 64 KiB strips                 vs  the native transfer
//   its strip conversion alone                       vs  memcpy of the same bytes in the same strips
// The host's frees (the native handle, the memory transfer's picture) are not measured.
// Usage: twain_transfer_bench [rounds]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "imaging/bmp_file.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/source_state.h"
#include "twain/protocol/transfer_queue.h"

extern "C" TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

namespace {

constexpr int32_t kWidth = 1600, kHeight = 1200;
constexpr size_t kStripBytes = 64 * 1024;
TW_IDENTITY host = {};

TW_UINT16 Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return DS_Entry(&host, group, dat, msg, data);
}

// The native transfer's side: the handle it gave stays for the host's free after the round.
struct NativeSide {
    TW_HANDLE Dib = nullptr;
    size_t Expected = 0;
    bench::Side Make() {
        return {[this](double* ms) {
                    const bool ran = bench::Timed([this] {
                        Session.SourceState = kStateTransferReady;
                        return Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &Dib) == TWRC_XFERDONE;
                    })(ms);
                    return ran && Dib && GlobalSize(Dib) == Expected;
                },
                [this] {
                    if (Dib) GlobalFree(Dib);
                    Dib = nullptr;
                }};
    }
};

// One read of the picture's bytes (the file past its 14-byte file header) into a block
// of the size the native transfer hands over.
bool ReadIntoBlock(const std::string& path, size_t bytes, HGLOBAL* block) {
    *block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!*block) return false;
    void* memory = GlobalLock(*block);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool ok = memory && file != INVALID_HANDLE_VALUE;
    DWORD read = 0;
    ok = ok && SetFilePointer(file, static_cast<LONG>(imaging::kBmpFileHeaderSize), nullptr, FILE_BEGIN) !=
                   INVALID_SET_FILE_POINTER;
    ok = ok && ReadFile(file, memory, static_cast<DWORD>(bytes), &read, nullptr) && read == bytes;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (memory) GlobalUnlock(*block);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFromArguments(argc, argv);
    std::vector<uint8_t> rows(imaging::Rgb24ImageBytes(kWidth, kHeight));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + i / 4099);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string path = std::string(temp) + "twain_transfer_bench.bmp";
    if (!imaging::WriteBmpFile(path, kWidth, kHeight, rows.data(), rows.size())) {
        std::printf("| TWAIN transfers | ERROR: cannot write %s | | | | |\n", path.c_str());
        return 1;
    }
    std::snprintf(Session.TransferFile, sizeof Session.TransferFile, "%s", path.c_str());
    std::snprintf(host.ProductName, sizeof host.ProductName, "bench");
    TW_IDENTITY self = Session.SourceIdentity;
    if (Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &self) != TWRC_SUCCESS) {
        std::printf("| TWAIN transfers | ERROR: the source did not open | | | | |\n");
        return 1;
    }
    const size_t dibBytes = imaging::kBmpInfoHeaderSize + rows.size();

    NativeSide native{nullptr, dibBytes};
    HGLOBAL block = nullptr;
    bench::Side oneRead{bench::Timed([&] { return ReadIntoBlock(path, dibBytes, &block); }), [&] {
                            if (block) GlobalFree(block);
                            block = nullptr;
                        }};
    bench::MeasureRow("TWAIN native transfer, 1600x1200", "ms", rounds, native.Make(), oneRead,
                      {bench::GoalKind::RatioAtMost, 1.2});

    std::vector<uint8_t> strip(kStripBytes);
    size_t delivered = 0;
    bench::Side memory{[&](double* ms) {
                           delivered = 0;
                           const bool ran = bench::Timed([&] {
                               Session.SourceState = kStateTransferReady;
                               for (;;) {
                                   TW_IMAGEMEMXFER xfer = {};
                                   xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()),
                                                  strip.data()};
                                   const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
                                   if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return false;
                                   delivered += xfer.BytesWritten;
                                   if (rc == TWRC_XFERDONE) return true;
                               }
                           })(ms);
                           return ran && delivered == rows.size();
                       },
                       [] { EndMemoryTransfer(); }};
    bench::MeasureRow("TWAIN memory transfer, 64 KiB strips", "ms", rounds, memory, native.Make(),
                      {bench::GoalKind::RatioAtMost, 1.2});

    // The conversion alone: both sides start from the picture freshly read by the source.
    bench::Side conversion{[&](double* ms) {
                               if (!StartMemoryTransfer()) return false;
                               delivered = 0;
                               bench::Timed([&] {
                                   size_t written = 0;
                                   bool last = false;
                                   while (!last && CopyRows(strip.data(), strip.size(), &written, &last))
                                       delivered += written;
                                   return true;
                               })(ms);
                               return delivered == rows.size();
                           },
                           [] { EndMemoryTransfer(); }};
    bench::Side copying{[&](double* ms) {
                            if (!StartMemoryTransfer()) return false;
                            const imaging::StripCursor& cursor = Session.MemoryTransfer.Cursor;
                            const size_t stripRows = strip.size() / cursor.Stride;
                            delivered = 0;
                            bench::Timed([&] {
                                for (uint32_t top = 0; top < cursor.Height; top += stripRows) {
                                    const uint32_t n = static_cast<uint32_t>(
                                        cursor.Height - top < stripRows ? cursor.Height - top : stripRows);
                                    // The same rows as the strip from the top: stored just below them.
                                    const uint8_t* from = cursor.Pixels + (cursor.Height - top - n) * cursor.Stride;
                                    std::memcpy(strip.data(), from, n * cursor.Stride);
                                    asm volatile("" : : "r"(strip.data()) : "memory");  // the copy must happen
                                    delivered += n * cursor.Stride;
                                }
                                return true;
                            })(ms);
                            return delivered == rows.size();
                        },
                        [] { EndMemoryTransfer(); }};
    bench::MeasureRow("its strip conversion alone", "ms", rounds, conversion, copying,
                      {bench::GoalKind::RatioAtMost, 1.5});

    Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &self);
    DeleteFileA(path.c_str());
    return bench::FailedRows() ? 1 : 0;
}
