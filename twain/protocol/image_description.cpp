// DAT_IMAGEINFO, DAT_IMAGELAYOUT, DAT_PALETTE8 and the colour triplets.
#include <cstdio>

#include "imaging/bmp_reader.h"
#include "twain/protocol/dib_file.h"
#include "twain/protocol/error_box.h"
#include "twain/protocol/failure_texts.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/handlers.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/trace.h"
#include "twain/protocol/transfer_queue.h"

namespace {

// Reads the two headers of the transfer file; on failure *answer holds the refusal.
bool ReadTransferHeaders(imaging::DibHeader& header, TW_UINT16* answer) {
    // The path stays empty until a transfer starts; that case is answered like a file that will
    // not open, and fopen is not called for it.
    std::FILE* file = Session.TransferFile[0] ? std::fopen(Session.TransferFile, "rb") : nullptr;
    if (!file) {
        *answer = RefuseTriplet("General failure in transfer file open.  ", TWCC_OPERATIONERROR);
        return false;
    }
    uint8_t fileBytes[imaging::kFileHeaderSize];
    uint8_t infoBytes[imaging::kInfoHeaderSize];
    const size_t fileRead = std::fread(fileBytes, 1, sizeof fileBytes, file);
    // The && keeps ParseFileHeader away from a buffer that a short read left partly unfilled.
    const bool isBmp = fileRead == sizeof fileBytes && imaging::ParseFileHeader(fileBytes).Type == imaging::kBmpMagic;
    const size_t infoRead = isBmp ? std::fread(infoBytes, 1, sizeof infoBytes, file) : 0;
    // Closing before the results are judged means no refusal below has a file left to close.
    std::fclose(file);
    // A short read also leaves isBmp false, so this test has to come first; otherwise a truncated
    // file would be refused as the wrong type.
    if (fileRead != sizeof fileBytes) {
        *answer = RefuseTriplet("General failure in transfer reading file header.  ", TWCC_BUMMER);
        return false;
    }
    if (!isBmp) {
        *answer = RefuseTriplet("General failure in transfer file is wrong type.  ", TWCC_BADVALUE);
        return false;
    }
    if (infoRead != sizeof infoBytes) {
        *answer = RefuseTriplet("General failure in transfer reading file info header.  ", TWCC_BUMMER);
        return false;
    }
    // header is filled before its values are checked, so a caller may use it only when the answer
    // is true.
    header = imaging::ParseInfoHeader(infoBytes);
    // A header that lies about its size or dimensions describes no picture, and neither do
    // pixels a host cannot be told of.
    const bool sane = header.Size == imaging::kInfoHeaderSize && header.Width > 0 && header.Height > 0 &&
                      IsDescribablePixelFormat(header.BitCount);
    if (!sane) {
        *answer = RefuseTriplet("General failure in transfer bad info header info.  ", TWCC_BADVALUE);
        return false;
    }
    return true;
}

}  // namespace

// Describes the picture now in the transfer file from its headers alone, without loading pixels.
// When the headers are refused, the helper has already shown the error and set the condition code;
// its answer is passed on and the host's record stays untouched.
TW_UINT16 ImageInfoTriplet(const Triplet& t) {
    imaging::DibHeader header;
    TW_UINT16 refused = TWRC_FAILURE;
    if (!ReadTransferHeaders(header, &refused)) return refused;
    auto& info = *static_cast<TW_IMAGEINFO*>(t.Data);
    info.XResolution = ToFix32(1.0f);
    info.YResolution = ToFix32(1.0f);
    info.ImageWidth = header.Width;
    info.ImageLength = header.Height;
    info.BitsPerPixel = static_cast<TW_INT16>(header.BitCount);
    info.Planar = FALSE;
    if (header.Compression == 0) info.Compression = TWCP_NONE;
    // Every entry starts at 8, which suits the three samples of 24-bit colour. The palette branch
    // then corrects only the first entry: a 4-bit picture reports one sample with 4 in entry 0,
    // and the other entries keep 8.
    for (auto& bits : info.BitsPerSample) bits = 8;
    // The header check lets through only 1, 4, 8 and 24 bits, so this branch means 24 and the
    // other means palette indices.
    if (header.BitCount >= 24) {
        info.SamplesPerPixel = 3;
        info.PixelType = TWPT_RGB;
    } else {
        info.SamplesPerPixel = 1;
        info.BitsPerSample[0] = static_cast<TW_INT16>(header.BitCount);
        info.PixelType = TWPT_PALETTE;
    }
    // Clears the code of an earlier failure, so a status request after this success does not
    // report it.
    Session.ConditionCode = TWCC_SUCCESS;
    TraceFormat("\nXres %d.%d, Yres %d.%d, w %d, l %d, smp %d, \t\t\t\t\t\t\nbps0 %d, bps1 %d, bps2 %d, bpp %d, pl %d, "
                "pixel %d, comp %d\n",
                info.XResolution.Whole, info.XResolution.Frac, info.YResolution.Whole, info.YResolution.Frac,
                static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageLength), info.SamplesPerPixel,
                info.BitsPerSample[0], info.BitsPerSample[1], info.BitsPerSample[2], info.BitsPerPixel, info.Planar,
                info.PixelType, info.Compression);
    return TWRC_SUCCESS;
}

// Answers every get with the same fixed frame, whatever picture is staged. A frame sent with
// MSG_SET is only traced, so it changes no later answer.
TW_UINT16 ImageLayoutTriplet(const Triplet& t) {
    // Answered before t.Data is turned into a reference, because a reset reads and writes no
    // layout.
    if (t.MSG == MSG_RESET) return TWRC_SUCCESS;
    auto& layout = *static_cast<TW_IMAGELAYOUT*>(t.Data);
    if (t.MSG == MSG_SET) {
        TraceFormat("\nl %d, t %d, r %d, b %d", layout.Frame.Left.Whole, layout.Frame.Top.Whole,
                    layout.Frame.Right.Whole, layout.Frame.Bottom.Whole);
        return TWRC_SUCCESS;
    }
    layout.Frame.Left = ToFix32(0.0f);
    layout.Frame.Top = ToFix32(0.0f);
    // ToFix32 rounds to the nearest 1/65536: 6.4 becomes 419430, stored as whole 6 and fraction
    // 26214.
    layout.Frame.Right = ToFix32(6.4f);
    layout.Frame.Bottom = ToFix32(4.8f);
    layout.DocumentNumber = 1;
    layout.PageNumber = 1;
    layout.FrameNumber = 1;
    return TWRC_SUCCESS;
}

// Loads the whole transfer file to reach its colour table, and only for MSG_GET; the other
// messages succeed without touching the data. The loaded block belongs to this function, so each
// return after the load must free it.
TW_UINT16 Palette8Triplet(const Triplet& t) {
    if (t.MSG != MSG_GET) return TWRC_SUCCESS;
    HGLOBAL picture = ReadDibFile(Session.TransferFile);
    if (!picture) return RefuseTriplet(kPalette8Failure, TWCC_OPERATIONERROR);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(picture));
    if (!dib) {
        // The lock failed, so there is nothing to unlock and the block is only freed.
        GlobalFree(picture);
        return RefuseTriplet(kPalette8Failure, TWCC_LOWMEMORY);
    }
    uint8_t headerBytes[imaging::kInfoHeaderSize];
    memcpy(headerBytes, dib, sizeof headerBytes);
    const imaging::DibHeader header = imaging::ParseInfoHeader(headerBytes);
    auto& palette = *static_cast<TW_PALETTE8*>(t.Data);
    palette.NumColors = static_cast<TW_UINT16>(header.ClrUsed);
    palette.PaletteType = TWPA_RGB;
    const uint8_t* colors = dib + imaging::kInfoHeaderSize;
    // Two limits apply: the number of colours the file uses, and the 256 entries the host's table
    // holds.
    for (uint32_t i = 0; i < header.ClrUsed && i < 256; ++i) {
        palette.Colors[i].Index = static_cast<TW_UINT8>(i);
        // A DIB colour takes four bytes in the order blue, green, red, reserved, while the
        // channels are wanted as red, green, blue. Entry 2 begins at byte 8, so its red is read
        // from byte 10.
        palette.Colors[i].Channel1 = colors[4 * i + 2];
        palette.Colors[i].Channel2 = colors[4 * i + 1];
        palette.Colors[i].Channel3 = colors[4 * i + 0];
    }
    GlobalUnlock(picture);
    GlobalFree(picture);
    return TWRC_SUCCESS;
}

// Fills the record with constants; neither the session nor the transfer file is read, so the
// answer is the same in every state.
TW_UINT16 CieColorTriplet(const Triplet& t) {
    auto& cie = *static_cast<TW_CIECOLOR*>(t.Data);
    cie.ColorSpace = TWPT_RGB;
    cie.LowEndian = FALSE;
    cie.DeviceDependent = TRUE;
    cie.VersionNumber = 0;
    // Each element is its row plus a tenth of its column, so row 2, column 1 holds 2.1. Both
    // stages get the same matrix.
    auto fillMix = [](TW_TRANSFORMSTAGE& stage) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                stage.Mix[row][column] = ToFix32(static_cast<float>(row) + 0.1f * static_cast<float>(column));
    };
    cie.StageABC.Decode[0].StartIn = ToFix32(0.1f);
    fillMix(cie.StageABC);
    cie.StageLMN.Decode[0].StartIn = ToFix32(1.1f);
    fillMix(cie.StageLMN);
    cie.WhitePoint = {ToFix32(4.4f), ToFix32(5.5f), ToFix32(6.6f)};
    for (TW_CIEPOINT* point : {&cie.BlackPoint, &cie.WhitePaper, &cie.BlackInk})
        *point = {ToFix32(1.1f), ToFix32(5.5f), ToFix32(6.6f)};
    return TWRC_SUCCESS;
}

// These three handlers accept the request and leave both the host's data and the session
// unchanged.
TW_UINT16 GrayResponseTriplet(const Triplet&) { return TWRC_SUCCESS; }
TW_UINT16 RgbResponseTriplet(const Triplet&) { return TWRC_SUCCESS; }
TW_UINT16 JpegCompressionTriplet(const Triplet&) { return TWRC_SUCCESS; }
