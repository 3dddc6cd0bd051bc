// Image description and the three transfer mechanisms of staged pictures, through
// Wine's source manager.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/twain/twain_fixture.h"

namespace {

// Drives the TWAIN source as a host would and checks both its answers and the bytes it hands over.
// A test stages picture files, brings the source to MSG_XFERREADY, then describes or fetches the
// picture by native, memory or file transfer and closes the cycle with MSG_ENDXFER. Order matters:
// the same request succeeds or gives a sequence error depending on the state the earlier calls
// left. Expected failures also raise error boxes, which the tests collect so that a later check of
// the boxes counts only its own.
class TwainTransfers : public TwainSession {
protected:
    // The base set-up runs first, then the source is opened but not yet enabled. Tests therefore
    // enable it themselves, through Enable, TransferReady or StageAndReady.
    void SetUp() override {
        TwainSession::SetUp();
        OpenSource();
    }

    // Stages the pictures, enables, presses Transfer and waits for MSG_XFERREADY.
    void StageAndReady(const std::vector<StagedPicture>& pictures) {
        // The position in the vector becomes the staging index, and the pictures are expected to
        // transfer in that order: EndOfTransferStagesTheNextPicture gets the 40 pixel wide one
        // before the 50 pixel wide one.
        for (size_t i = 0; i < pictures.size(); ++i) StagePicture(pictures[i], static_cast<int>(i));
        TransferReady();
    }

    // Sends MSG_ENDXFER and hands back both the return code and the count of pictures still
    // pending, where 0 means the cycle is over and 0xFFFF that more follow.
    TW_UINT16 EndTransfer(TW_UINT16* count) {
        // The count starts at 0x1234, which is neither of the answers the tests expect, so a
        // source that leaves the field alone is noticed.
        TW_PENDINGXFERS pending = {0x1234, 0};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        *count = pending.Count;
        return rc;
    }

    // Runs a memory transfer with pointer buffers of length bytes; returns the rows as
    // the host received them, top row first.
    std::vector<uint8_t> MemoryTransfer(size_t length, std::vector<TW_IMAGEMEMXFER>* blocks,
                                        std::vector<TW_UINT16>* codes) {
        std::vector<uint8_t> received;
        // The buffer starts zeroed and is reused for every block. Pad bytes the source does not
        // write thus stay zero, as they are in the rows AsHostRows builds, and the two can be
        // compared whole.
        std::vector<uint8_t> buffer(length);
        // The bound ends the loop even if the source keeps answering success without ever reaching
        // TWRC_XFERDONE, for example with blocks of zero rows.
        for (int guard = 0; guard < 10000; ++guard) {
            TW_IMAGEMEMXFER xfer = {};
            xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(length), buffer.data()};
            const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            // The code is recorded before it is judged, so a failing call leaves one code more
            // than there are blocks. Without a failure, codes[i] belongs to blocks[i].
            codes->push_back(rc);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
            blocks->push_back(xfer);
            // Only the first BytesWritten bytes belong to this block; what lies behind them is
            // left from an earlier one.
            received.insert(received.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
            if (rc == TWRC_XFERDONE) break;
        }
        return received;
    }
};

// The host's view of a stored picture: top row first, red-green-blue, the stride kept.
std::vector<uint8_t> AsHostRows(const StagedPicture& p) {
    std::vector<uint8_t> rows(p.Rows.size());
    for (int32_t r = 0; r < p.Height; ++r) {
        // BMP rows are stored bottom up, so with a height of 480 the host's row 0 is stored row
        // 479 and its row 479 is stored row 0.
        const uint8_t* stored = &p.Rows[(p.Height - 1 - r) * p.Stride];
        uint8_t* out = &rows[r * p.Stride];
        // The bound keeps the last triple inside the row. With a stride of 1924 the last start is
        // 1920, since 1920 + 3 = 1923 fits, and the pad byte at 1923 stays zero.
        for (size_t g = 0; g + 3 <= p.Stride; g += 3) {
            out[g] = stored[g + 2];
            out[g + 1] = stored[g + 1];
            out[g + 2] = stored[g];
        }
    }
    return rows;
}

// Asks for the image description in states 5, 6 and 7 in turn; only state 6 may answer.
TEST_F(TwainTransfers, ImageInfoDescribesTheStagedPictureOnlyInState6) {
    TW_IMAGEINFO info = {};
    StagePicture(MakeTestPicture(640, 480, 3), 0);
    Enable();
    ListStagedPictures();
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE) << "state 5";
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // The click is posted rather than sent, so the test goes straight on to waiting for the
    // notification instead of blocking until the button's handler returns.
    PostMessageA(GetDlgItem(SourceDialog(), 1061), BM_CLICK, 0, 0);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY);

    // Filling the structure with 0x55 makes a field the source forgets to set fail its check,
    // where a zeroed one could pass for a valid FALSE or TWCP_NONE.
    memset(&info, 0x55, sizeof info);
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 640);
    EXPECT_EQ(info.ImageLength, 480);
    EXPECT_EQ(info.SamplesPerPixel, 3);
    // All eight slots are expected to hold 8, although an RGB pixel uses only three of them.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(info.BitsPerSample[i], 8);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.Planar, FALSE);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
    EXPECT_EQ(info.Compression, TWCP_NONE);
    EXPECT_EQ(info.XResolution.Whole, 1);
    EXPECT_EQ(info.XResolution.Frac, 0);
    EXPECT_EQ(info.YResolution.Whole, 1);

    // State 7, during a memory transfer.
    std::vector<uint8_t> buffer(65535);
    TW_IMAGEMEMXFER xfer = {};
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, 65535, buffer.data()};
    // The picture needs 640 * 3 * 480 = 921600 bytes, so one block of 65535 cannot finish it. The
    // answer is TWRC_SUCCESS and the source stays in the middle of the transfer.
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    const auto boxes = TakeErrorBoxes();
    // One box comes from the request in state 5 and one from that in state 7; the successful calls
    // between them add none.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "General failure in transfer.  DG DAT MSG is out of expected sequence.");
}

TEST_F(TwainTransfers, NativeTransferHandsTheFilesDibToTheHost) {
    const StagedPicture picture = MakeTestPicture(640, 480, 9);
    StageAndReady({picture});
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    // The picture is staged again only to get the bytes of its file. This happens after the
    // transfer, and the pending count below must still be 0 with the extra file present.
    const auto file = ReadFileBytes(StagePicture(picture, 50));
    // The size must match exactly: 40 bytes of header plus 921600 of rows, which is the file less
    // its 14-byte file header.
    ASSERT_EQ(GlobalSize(handle), file.size() - 14) << "header and rows, no file header";
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(handle));
    EXPECT_EQ(0, memcmp(dib, file.data() + 14, file.size() - 14)) << "the DIB is the file behind its 14-byte header";
    GlobalUnlock(handle);
    GlobalFree(handle);  // the host owns it
    TW_UINT16 count = 0;
    EXPECT_EQ(EndTransfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(TakeErrorBoxes().empty());
}

TEST_F(TwainTransfers, MemoryTransferDeliversTopRowFirstInRgbStripsOf34Rows) {
    const StagedPicture picture = MakeTestPicture(640, 480, 5);
    StageAndReady({picture});
    std::vector<TW_IMAGEMEMXFER> blocks;
    std::vector<TW_UINT16> codes;
    const auto received = MemoryTransfer(65535, &blocks, &codes);
    // A block holds whole rows only: 65535 / 1920 gives 34 rows, or 65280 bytes. Fourteen such
    // blocks cover 476 of the 480 rows, and a fifteenth brings the last 4.
    ASSERT_EQ(blocks.size(), 15u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const TW_UINT32 rows = i < 14 ? 34 : 4;
        EXPECT_EQ(codes[i], i < 14 ? TWRC_SUCCESS : TWRC_XFERDONE);
        EXPECT_EQ(blocks[i].Rows, rows);
        EXPECT_EQ(blocks[i].BytesWritten, rows * 1920);
        EXPECT_EQ(blocks[i].BytesPerRow, 1920u);
        EXPECT_EQ(blocks[i].Columns, 640u);
        EXPECT_EQ(blocks[i].XOffset, 0u);
        // The offset counts rows from the top of the picture, so the last block starts at 14 * 34
        // = 476.
        EXPECT_EQ(blocks[i].YOffset, i * 34);
        EXPECT_EQ(blocks[i].Compression, TWCP_NONE);
    }
    EXPECT_EQ(blocks[0].BytesWritten, 65280u);
    EXPECT_TRUE(received == AsHostRows(picture)) << "pixels differ from the file's";
    TW_UINT16 count = 0;
    EXPECT_EQ(EndTransfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
}

// A row of 641 pixels has 1923 bytes of colour and is padded to 1924, the next multiple of four.
TEST_F(TwainTransfers, MemoryTransferOfA641PixelPictureLeavesEachRowsPadByte) {
    const StagedPicture picture = MakeTestPicture(641, 20, 2);
    StageAndReady({picture});
    // The buffer takes all 20 rows in one call, and its 0xC3 filling shows afterwards which bytes
    // the source wrote.
    std::vector<uint8_t> buffer(1924 * 20, 0xC3);
    TW_IMAGEMEMXFER xfer = {};
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE);
    EXPECT_EQ(xfer.BytesPerRow, 1924u);
    EXPECT_EQ(xfer.Columns, 641u);
    EXPECT_EQ(xfer.Rows, 20u);
    const auto expected = AsHostRows(picture);
    for (int r = 0; r < 20; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(0, memcmp(&buffer[r * 1924], &expected[r * 1924], 1923));
        EXPECT_EQ(buffer[r * 1924 + 1923], 0xC3) << "the pad byte is not written";
    }
}

// Two buffers are tried within one transfer: the first is too small for any row, the second is a
// global handle whose stated length is larger than its block.
TEST_F(TwainTransfers, MemoryTransferIntoHandlesAndShortBuffers) {
    const StagedPicture picture = MakeTestPicture(100, 10, 4);  // stride 300
    StageAndReady({picture});
    // Shorter than one row: nothing is written, the source is transferring.
    uint8_t tiny[299];
    memset(tiny, 0x11, sizeof tiny);
    TW_IMAGEMEMXFER xfer = {};
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, sizeof tiny, tiny};
    // One byte short of the 300-byte row still counts as success, with zero rows delivered. It
    // also moves the source into state 7, which the refused DAT_IMAGEINFO below proves.
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    EXPECT_EQ(xfer.Rows, 0u);
    EXPECT_EQ(xfer.BytesWritten, 0u);
    for (uint8_t b : tiny) ASSERT_EQ(b, 0x11);
    TW_IMAGEINFO info = {};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE) << "state 7";
    // Drops the box raised by the state 7 check, so that the empty list expected at the end speaks
    // for the handle transfer alone.
    TakeErrorBoxes();

    // A handle that claims more than its block holds is filled only as far as the block goes.
    HGLOBAL handle = GlobalAlloc(GHND, 900);
    xfer = {};
    xfer.Memory = {TWMF_APPOWNS | TWMF_HANDLE, 65535, handle};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    // GlobalAlloc may round a block up, so the test does not insist on 900 bytes. It asks for
    // whole rows that fit the real size; in a block of exactly 900 bytes that is at most three.
    EXPECT_LE(xfer.BytesWritten, GlobalSize(handle));
    EXPECT_EQ(xfer.BytesWritten, xfer.Rows * 300);
    // The short buffer consumed no row, so the first real block still begins at the top of the
    // picture.
    EXPECT_EQ(xfer.YOffset, 0u);
    const auto expected = AsHostRows(picture);
    const auto* memory = static_cast<const uint8_t*>(GlobalLock(handle));
    EXPECT_EQ(0, memcmp(memory, expected.data(), xfer.BytesWritten));
    GlobalUnlock(handle);
    GlobalFree(handle);
    EXPECT_TRUE(TakeErrorBoxes().empty());
}

// Each case gives a length of 4096, more than the 192 * 8 = 1536 bytes the picture needs, so the
// refusal is due to the flags or the memory reference and not to the size.
TEST_F(TwainTransfers, MemoryTransferWithoutPointerOrHandleFlagsWritesNothingAndFails) {
    StageAndReady({MakeTestPicture(64, 8, 1)});
    std::vector<uint8_t> buffer(4096, 0x7E);
    HGLOBAL freed = GlobalAlloc(GHND, 4096);
    // Freeing the block at once leaves a handle value that no longer names memory, which is what
    // the third case needs for its lock to fail.
    GlobalFree(freed);
    struct Case {
        const char* Name;
        TW_MEMORY Memory;
    } cases[] = {
        {"no flags", {TWMF_APPOWNS, 4096, buffer.data()}},
        {"null pointer", {TWMF_APPOWNS | TWMF_POINTER, 4096, nullptr}},
        {"handle that cannot be locked", {TWMF_APPOWNS | TWMF_HANDLE, 4096, freed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory = c.Memory;
        // The mark must survive the call: a refused transfer may not touch the host's
        // BytesWritten.
        xfer.BytesWritten = 0xABCD;
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
        EXPECT_EQ(xfer.BytesWritten, 0xABCDu);
        const auto boxes = TakeErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "General failure in response to DAT_IMAGEMEMXFER.  Bad value error.");
    }
    // The first case did pass this buffer, only without a pointer flag, so the untouched filling
    // shows that the source did not use the address anyway.
    for (uint8_t b : buffer) ASSERT_EQ(b, 0x7E);
    TW_IMAGEINFO info = {};
    // A refused memory transfer differs from one with a short buffer: it does not enter state 7,
    // so the picture can still be described and fetched.
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS) << "still in state 6";
}

TEST_F(TwainTransfers, FileTransferCopiesTheBmpUnchanged) {
    const StagedPicture picture = MakeTestPicture(641, 33, 8);
    // The bytes are read from the staged file before the transfer begins, as the reference for the
    // copy. The width of 641 gives each row a pad byte, which must be copied too.
    const auto staged = ReadFileBytes(StagePicture(picture, 0));
    TransferReady();
    const std::string target = SourcePictureFolder() + "host-file.bmp";
    TW_SETUPFILEXFER setup = {};
    strcpy(setup.FileName, target.c_str());
    // Formats the source cannot write are refused, before any file is made.
    for (TW_UINT16 format : {TWFF_TIFF, TWFF_JFIF, TWFF_PNG}) {
        SCOPED_TRACE(format);
        setup.Format = format;
        EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
        EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_TRUE(TakeErrorBoxes().empty()) << "a host's question, no box";
    setup.Format = TWFF_BMP;
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    // Setting the name already creates the file; the picture's bytes arrive only with
    // DAT_IMAGEFILEXFER.
    EXPECT_EQ(GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES, true) << "created at once";
    // The name and format in force, and the default.
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
        SCOPED_TRACE(msg);
        TW_SETUPFILEXFER got = {};
        ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, msg, &got), TWRC_SUCCESS);
        // MSG_GETDEFAULT keeps answering the built-in name after a MSG_SET, while the other two
        // messages follow what the host set.
        EXPECT_STREQ(got.FileName, msg == MSG_GETDEFAULT ? "c:\\twain.bmp" : target.c_str());
        EXPECT_EQ(got.Format, TWFF_BMP);
    }
    // No data structure is passed, because the target was fixed by the MSG_SET above.
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    EXPECT_TRUE(ReadFileBytes(target) == staged);
    DeleteFileA(target.c_str());
}

TEST_F(TwainTransfers, EndOfTransferStagesTheNextPicture) {
    const StagedPicture first = MakeTestPicture(40, 30, 1);
    const StagedPicture second = MakeTestPicture(50, 20, 2);
    StageAndReady({first, second});
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(GlobalLock(handle))->biWidth, 40);
    GlobalUnlock(handle);
    GlobalFree(handle);
    TW_UINT16 count = 0;
    ASSERT_EQ(EndTransfer(&count), TWRC_SUCCESS);
    // 0xFFFF is -1 in 16 bits, which TWAIN uses for more pictures of an unstated number; the one
    // remaining picture is therefore not reported as 1.
    EXPECT_EQ(count, 0xFFFF) << "more to come";
    TW_IMAGEINFO info = {};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS) << "state 6 again";
    EXPECT_EQ(info.ImageWidth, 50);
    EXPECT_EQ(info.ImageLength, 20);
    std::vector<TW_IMAGEMEMXFER> blocks;
    std::vector<TW_UINT16> codes;
    // The second picture has rows of 150 colour bytes padded to 152, 3040 bytes in all, so it
    // arrives in a single block although it is fetched by another mechanism than the first.
    EXPECT_TRUE(MemoryTransfer(65535, &blocks, &codes) == AsHostRows(second));
    ASSERT_EQ(EndTransfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE) << "state 5";
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TakeErrorBoxes();
    // A new cycle starts from the Transfer button again.
    PostMessageA(GetDlgItem(SourceDialog(), 1061), BM_CLICK, 0, 0);
    EXPECT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY);
}

TEST_F(TwainTransfers, ResetEndsTheCycleAndPendingGetAnswersZero) {
    StageAndReady({MakeTestPicture(40, 30, 1), MakeTestPicture(40, 30, 2)});
    TW_PENDINGXFERS pending = {0x4321, 0};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    // Two pictures are waiting, yet MSG_GET answers 0. Only MSG_ENDXFER tells the host whether
    // more follow.
    EXPECT_EQ(pending.Count, 0);
    pending.Count = 0x4321;
    // The reset drops both pictures without either having been transferred. The mark is set again
    // before it, so the 0 must come from this call.
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    TW_IMAGEINFO info = {};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE) << "state 5";
    TakeErrorBoxes();
    // The queue is idle again: Transfer starts over without "Last transferring is running!".
    PostMessageA(GetDlgItem(SourceDialog(), 1061), BM_CLICK, 0, 0);
    EXPECT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(TwainTransfers, PaletteOfAnEightBitPictureAndOfA24BitOne) {
    // An 8-bit picture with ClrUsed 0: 256 colours.
    std::vector<uint8_t> bmp(14 + 40 + 1024 + 4 * 2, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The pixel offset is stored low byte first: 14 + 40 + 1024 = 1078 is 0x0436, giving 0x36 here
    // and 0x04 in the next byte.
    bmp[10] = static_cast<uint8_t>((14 + 40 + 1024) & 0xFF);
    bmp[11] = static_cast<uint8_t>((14 + 40 + 1024) >> 8);
    bmp[14] = 40;
    bmp[18] = 4;   // width
    bmp[22] = 2;   // height
    bmp[26] = 1;   // planes
    bmp[28] = 8;   // bits
    // The three channels follow different formulas so that a swap shows: entry 100 is blue 100,
    // green 155, red 33. The file keeps them in the order blue, green, red, while the palette
    // answer starts with red.
    for (int i = 0; i < 256; ++i) {
        bmp[54 + 4 * i] = static_cast<uint8_t>(i);            // blue
        bmp[54 + 4 * i + 1] = static_cast<uint8_t>(255 - i);  // green
        bmp[54 + 4 * i + 2] = static_cast<uint8_t>(i / 3);    // red
    }
    StagePictureBytes(bmp, 0);
    TransferReady();
    TW_IMAGEINFO info = {};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.PixelType, TWPT_PALETTE);
    EXPECT_EQ(info.SamplesPerPixel, 1);
    EXPECT_EQ(info.BitsPerSample[0], 8);
    EXPECT_EQ(info.BitsPerPixel, 8);
    TW_PALETTE8 palette = {};
    ASSERT_EQ(Call(DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_SUCCESS);
    EXPECT_EQ(palette.NumColors, 256);
    EXPECT_EQ(palette.PaletteType, TWPA_RGB);
    for (int i : {0, 1, 100, 255}) {
        EXPECT_EQ(palette.Colors[i].Index, i);
        EXPECT_EQ(palette.Colors[i].Channel1, i / 3) << "red";
        EXPECT_EQ(palette.Colors[i].Channel2, 255 - i) << "green";
        EXPECT_EQ(palette.Colors[i].Channel3, i) << "blue";
    }
    // Only the plain MSG_GET is served for the palette. The refusal leaves the state alone, and
    // the memory transfer below still runs.
    EXPECT_EQ(Call(DG_IMAGE, DAT_PALETTE8, MSG_GETCURRENT, &palette), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    const auto boxes = TakeErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "General failure in response to DAT_PALETTE8.  Bad protocol error.");
    // Memory transfer of palette indices: copied as stored, not as colour triples.
    uint8_t rows[8];
    TW_IMAGEMEMXFER xfer = {};
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, sizeof rows, rows};
    // Two rows of 4 bytes fill the 8-byte buffer exactly, so the first call already completes the
    // transfer.
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE);
    EXPECT_EQ(xfer.Rows, 2u);
    EXPECT_EQ(xfer.BytesPerRow, 4u);
}

TEST_F(TwainTransfers, ACoreHeaderPictureIsHandedOverWithWidenedColours) {
    // 12-byte header, 8 bits, 256 three-byte colours, 4 x 2 pixels.
    std::vector<uint8_t> bmp(14 + 12 + 768 + 8, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The pixels start at 794, or 0x031A, behind a header of 12 bytes and colours of three bytes
    // each. Width and height are 16-bit fields in this header, hence the offsets 18 and 20.
    const int off = 14 + 12 + 768;
    bmp[10] = static_cast<uint8_t>(off & 0xFF);
    bmp[11] = static_cast<uint8_t>(off >> 8);
    bmp[14] = 12;
    bmp[18] = 4;  // width
    bmp[20] = 2;  // height
    bmp[22] = 1;  // planes
    bmp[24] = 8;  // bits
    for (int i = 0; i < 256; ++i) {
        bmp[26 + 3 * i] = static_cast<uint8_t>(i);
        bmp[26 + 3 * i + 1] = 7;
        bmp[26 + 3 * i + 2] = static_cast<uint8_t>(255 - i);
    }
    for (int i = 0; i < 8; ++i) bmp[off + i] = static_cast<uint8_t>(i * 30);
    StagePictureBytes(bmp, 0);
    TransferReady();
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    // The handed-over DIB is larger than the file's part: the header grows from 12 to 40 bytes and
    // the colours from 768 to 1024, while the 8 pixel bytes stay as they are.
    ASSERT_EQ(GlobalSize(handle), 40u + 1024 + 8);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(handle));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, 4);
    EXPECT_EQ(header->biHeight, 2);
    EXPECT_EQ(header->biBitCount, 8);
    EXPECT_EQ(header->biClrUsed, 256u);
    EXPECT_EQ(header->biSizeImage, 8u);
    // Entry 200 lies at 4 * 200 in the widened table. It keeps blue 200, green 7 and red 255 - 200
    // = 55, and gains a fourth byte of zero.
    const uint8_t* colour = dib + 40 + 4 * 200;
    EXPECT_EQ(colour[0], 200);
    EXPECT_EQ(colour[1], 7);
    EXPECT_EQ(colour[2], 55);
    EXPECT_EQ(colour[3], 0);
    // The last pixel byte is 7 * 30 = 210, which shows that the pixels follow directly behind the
    // widened table.
    EXPECT_EQ(dib[40 + 1024 + 7], 210);
    GlobalUnlock(handle);
    GlobalFree(handle);
    TW_PALETTE8 palette = {};
    // The palette is still answered after the native transfer is done, as long as MSG_ENDXFER has
    // not been sent.
    ASSERT_EQ(Call(DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_SUCCESS);
    EXPECT_EQ(palette.NumColors, 256);
    EXPECT_EQ(palette.Colors[200].Channel1, 55);
}

// Broken staged files: every mechanism answers a failure with a code and the source
// goes on; nothing is read past what the file holds.
TEST_F(TwainTransfers, BrokenTransferFilesAreRefusedByEveryMechanism) {
    const StagedPicture picture = MakeTestPicture(64, 32, 1);
    // Index 99 serves only to have a well-formed file written whose bytes can be altered. It is
    // deleted right after reading so that it does not remain among the staged pictures.
    const std::string goodPath = StagePicture(picture, 99);
    const auto good = ReadFileBytes(goodPath);
    DeleteFileA(goodPath.c_str());
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    // Each case works on its own copy, so the changes do not add up and the good bytes stay good.
    auto with = [&](auto change) {
        auto b = good;
        change(b);
        return b;
    };
    // The lying height sets bytes 22 and 23 to 0x00 and 0x40, which claims 0x4000 = 16384 rows for
    // a file that holds 32. The lying image size claims 10 bytes for rows of 192.
    const std::vector<Case> cases = {
        {"truncated", with([](auto& b) { b.resize(b.size() - 100); })},
        {"height lies", with([](auto& b) { b[22] = 0; b[23] = 0x40; })},
        {"image size lies", with([](auto& b) { b[34] = 10; b[35] = 0; b[36] = 0; b[37] = 0; })},
        {"not a bmp", std::vector<uint8_t>(600, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearPictureFolder();
        StagePictureBytes(c.Bytes, 0);
        TW_HANDLE handle = reinterpret_cast<TW_HANDLE>(static_cast<uintptr_t>(0x77));
        std::vector<uint8_t> buffer(65535, 0x3C);
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, 65535, buffer.data()};
        const std::string target = SourcePictureFolder() + "host-file.bmp";
        TW_SETUPFILEXFER setup = {};
        strcpy(setup.FileName, target.c_str());
        setup.Format = TWFF_BMP;
        TransferReady();
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
        EXPECT_EQ(handle, reinterpret_cast<TW_HANDLE>(static_cast<uintptr_t>(0x77))) << "no null handle as done";
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
        for (uint8_t b : buffer) ASSERT_EQ(b, 0x3C);
        // Naming the target succeeds even with a broken picture, since it only creates the host's
        // file; the picture is judged by the transfer itself.
        ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
        EXPECT_EQ(ReadFileBytes(target).size(), 0u) << "the host's file stays empty";
        TW_PALETTE8 palette = {};
        // This mark, like the 0x77 handle and the 0x3C buffer, proves that a failing call leaves
        // the host's data alone.
        palette.NumColors = 0x5555;
        EXPECT_EQ(Call(DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_FAILURE);
        EXPECT_EQ(palette.NumColors, 0x5555);
        // One box for each refused request: native, memory, file and palette.
        EXPECT_EQ(TakeErrorBoxes().size(), 4u);
        // The source goes on: the cycle ends and the source closes as usual.
        TW_UINT16 count = 0;
        EXPECT_EQ(EndTransfer(&count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0);
        // Disabling returns the source to where the next case can stage its own file and call
        // TransferReady again.
        EXPECT_EQ(host_->Disable(), TWRC_SUCCESS);
        DeleteFileA(target.c_str());
    }
}

TEST_F(TwainTransfers, ImageInfoNamesWhatIsWrongWithTheTransferFile) {
    const StagedPicture picture = MakeTestPicture(16, 16, 1);
    const std::string goodPath = StagePicture(picture, 99);
    const auto good = ReadFileBytes(goodPath);
    DeleteFileA(goodPath.c_str());
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        TW_UINT16 Code;
        const char* Text;
    };
    // Keeps the first n bytes: 10 is less than the 14-byte file header, and 40 ends inside the
    // info header, which reaches to byte 54.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // Replaces a single byte. That is enough for the zero width, because the width of 16 occupies
    // only the lowest byte at offset 18.
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // Files that end too early answer TWCC_BUMMER, while files that can be read but hold wrong
    // values answer TWCC_BADVALUE.
    const std::vector<Case> cases = {
        {"short file header", cut(10), TWCC_BUMMER, "General failure in transfer reading file header.  Bummer error."},
        {"not BM", with(0, 'X'), TWCC_BADVALUE, "General failure in transfer file is wrong type.  Bad value error."},
        {"short info header", cut(40), TWCC_BUMMER,
         "General failure in transfer reading file info header.  Bummer error."},
        {"core header", with(14, 12), TWCC_BADVALUE,
         "General failure in transfer bad info header info.  Bad value error."},
        {"zero width", with(18, 0), TWCC_BADVALUE,
         "General failure in transfer bad info header info.  Bad value error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearPictureFolder();
        StagePictureBytes(c.Bytes, 0);
        TransferReady();
        TW_IMAGEINFO info = {};
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
        EXPECT_EQ(Condition(), c.Code);
        const auto boxes = TakeErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.Text);
        TW_UINT16 count = 0;
        EXPECT_EQ(EndTransfer(&count), TWRC_SUCCESS);
        EXPECT_EQ(host_->Disable(), TWRC_SUCCESS);
    }
}

// None of these requests needs a picture: the source is merely enabled and nothing is staged.
TEST_F(TwainTransfers, TransferFileSetupAndGroup) {
    Enable();
    TW_SETUPFILEXFER setup = {};
    setup.Format = TWFF_BMP;
    strcpy(setup.FileName, "c:\\no-such-folder\\x\\file.bmp");
    // A file that cannot be created raises a box, unlike an unsupported format, which is refused
    // without one.
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    auto boxes = TakeErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Unable to create file <<DAT_SETUPFILEXFER>>Bad value error.");
    // A name the host did not terminate is cut at 255 characters, not overrun.
    const std::string folder = SourcePictureFolder();
    // The whole field is filled, leaving no terminating zero; the folder then overwrites the
    // beginning so that the cut name still points to a place where a file can be made.
    memset(setup.FileName, 'b', sizeof setup.FileName);
    memcpy(setup.FileName, folder.data(), folder.size());
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    const std::string cut = folder + std::string(255 - folder.size(), 'b');
    EXPECT_NE(GetFileAttributesA(cut.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(cut.c_str());

    TW_UINT32 group = 0;
    ASSERT_EQ(Call(DG_CONTROL, DAT_XFERGROUP, MSG_SET, &group), TWRC_SUCCESS);
    ASSERT_EQ(Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    // The host set 0 and reads back DG_IMAGE, so the answer is not simply the value it stored.
    EXPECT_EQ(group, DG_IMAGE);
    TW_SETUPMEMXFER mem = {};
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
    EXPECT_EQ(mem.MinBufSize, 16384u);
    EXPECT_EQ(mem.MaxBufSize, 65535u);
    EXPECT_EQ(mem.Preferred, 65535u);
    TW_IMAGELAYOUT layout = {};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(layout.Frame.Right.Whole, 6);
    // The fraction counts 65536ths: 0x6666 is 26214, making the width 6.4, and 0xCCCD is 52429,
    // making the height 4.8, both rounded to the nearest step.
    EXPECT_EQ(layout.Frame.Right.Frac, 0x6666);
    EXPECT_EQ(layout.Frame.Bottom.Whole, 4);
    EXPECT_EQ(layout.Frame.Bottom.Frac, 0xCCCD);
    EXPECT_EQ(layout.DocumentNumber, 1u);
    EXPECT_TRUE(TakeErrorBoxes().empty());
}

TEST_F(TwainTransfers, NoPictureGivesAFailureNeverANullHandle) {
    Enable();
    // Nothing staged: Transfer shows the dialog's own message and sends nothing.
    PostMessageA(GetDlgItem(SourceDialog(), 1061), BM_CLICK, 0, 0);
    // MSG_NULL means that the wait ran out without a notification, so the host is not told of a
    // picture that does not exist.
    EXPECT_EQ(host_->WaitForNotification(1500), MSG_NULL);
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Error");
    EXPECT_EQ(boxes[0].Text, "No data, please capture a image first!");
    // State 6 without a staged picture: its transfer file gone.
    ASSERT_EQ(host_->Disable(), TWRC_SUCCESS);
    StagePicture(MakeTestPicture(8, 8, 1), 0);
    TransferReady();
    // The file is removed only after MSG_XFERREADY. The state is right for a transfer, so the
    // calls fail with TWCC_OPERATIONERROR rather than with a sequence error.
    ASSERT_TRUE(DeleteFileA(TransferFilePath().c_str()));
    TW_HANDLE handle = reinterpret_cast<TW_HANDLE>(static_cast<uintptr_t>(0x99));
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(handle, reinterpret_cast<TW_HANDLE>(static_cast<uintptr_t>(0x99)));
    TW_IMAGEINFO info = {};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    // A file transfer before the host named its file.
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    // The missing target name is reported as a sequence error although the transfer file is gone
    // as well, so the name is what decides the answer.
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    const auto errors = TakeErrorBoxes();
    // The boxes come in the order of the calls, and each text names the request or step that
    // failed.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "General failure in response to DAT_IMAGENATIVEXFER.  An operation error just occurred.");
    EXPECT_EQ(errors[1], "General failure in transfer file open.  An operation error just occurred.");
    EXPECT_EQ(errors[2], "General failure in response to DAT_IMAGEFILEXFER.  DG DAT MSG is out of expected sequence.");
}

}  // namespace
