// The source's handlers driven in-process through DS_Entry, for cases a source
// manager never produces: strangers, null pointers, the timed box, the queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "tests/support/dialog_watcher.h"
#include "tests/twain/failing_allocations.h"
#include "tests/twain/twain_fixture.h"
#include "twain/protocol/error_box.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/module_release.h"
#include "twain/protocol/notifications.h"
#include "twain/protocol/registry_settings.h"
#include "twain/protocol/source_state.h"
#include "twain/source/dialog_state.h"
#include "twain/source/picture_list.h"
#include "twain/source/source_dialog.h"

// Calls the source's entry point directly in the test process and compares return codes, the
// global Session and the boxes shown to the user. The base fixture resets Session, makes a host
// identity and a folder for pictures, and watches for boxes; tests usually open the source, or set
// state and file by hand to reach one point of the transfer cycle. A derived fixture adds a fake
// manager entry that records notifications and answers as told. Session outlives each test, so
// state a test depends on has to be set in SetUp or in the test itself.
extern "C" TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

namespace {

// Session is reset before the test rather than after it, so a test that stopped halfway does not
// spoil the next. The picture list and its count are not reset; tests that use them fill them
// first.
class TwainHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        Session.ModuleInstance = GetModuleHandleA(nullptr);  // the test carries the source's resources
        FillSourceIdentity();
        if (Session.DialogWindow) DestroyWindow(Session.DialogWindow);
        Session.DialogWindow = nullptr;
        Session.HostWindow = nullptr;
        Session.SourceState = kStateClosed;
        Session.ConditionCode = TWCC_SUCCESS;
        Session.AppIdentity = {};
        Session.HostConnected = false;
        // Both calls drop what a previous test may have left running: a half-delivered strip
        // transfer and a picture queue that would make StartTransfer refuse.
        EndMemoryTransfer();
        SetTransferQueueIdle();
        Session.TransferFile[0] = Session.SetupFileName[0] = '\0';
        host_ = {};
        host_.Id = 0;
        strcpy(host_.ProductName, "unit host");
        strcpy(host_.Manufacturer, "Orvanta");
        watcher_ = std::make_unique<DialogWatcher>();
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        folder_ = std::string(temp) + "camtwsrc_handlers\\";
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    void TearDown() override {
        if (Session.DialogWindow) DestroyWindow(Session.DialogWindow);
        Session.DialogWindow = nullptr;
        watcher_.reset();
        // RemoveDirectoryA removes an empty folder and nothing else, so a file name newly used by
        // a test belongs in this list or the folder stays behind.
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "iTrans.bmp", "t.bmp", "host.bmp"})
            DeleteFileA((folder_ + name).c_str());
        RemoveDirectoryA(folder_.c_str());
    }

    // A null origin is replaced by the host's identity. A test that wants to pass null as the
    // origin has to call DS_Entry itself.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data, TW_IDENTITY* origin = nullptr) {
        return DS_Entry(origin ? origin : &host_, dg, dat, msg, data);
    }
    // Hands over a copy of the source's own identity, as a manager would after choosing it. The
    // assertion leaves just this helper, so a test carries on even when opening failed.
    void Open() {
        TW_IDENTITY self = Session.SourceIdentity;
        ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &self), TWRC_SUCCESS);
    }
    // Joins each box seen since SetUp as "Caption: Text". The list grows during a test; those with
    // several boxes remember the earlier size or look at the last element.
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& seen : watcher_->Seen()) texts.push_back(seen.Caption + ": " + seen.Text);
        return texts;
    }
    // Pictures are 4 rows high, and their width serves as their mark: tests tell from it which
    // picture was staged.
    std::string WritePicture(const char* name, int32_t width, int seed) {
        const StagedPicture p = MakeTestPicture(width, 4, seed);
        const std::string path = folder_ + name;
        EXPECT_TRUE(imaging::WriteBmpFile(path, p.Width, p.Height, p.Rows.data(), p.Rows.size()));
        return path;
    }
    int32_t TransferFileWidth() {
        // The width is at offset 18 of a BMP file: 14 bytes of file header, then 4 bytes into the
        // info header. Fewer than 14 + 40 = 54 bytes, or no file, gives -1, which matches no
        // picture.
        const auto bytes = ReadFileBytes(Session.TransferFile);
        if (bytes.size() < 54) return -1;
        int32_t width;
        memcpy(&width, &bytes[18], 4);
        return width;
    }

    TW_IDENTITY host_;
    std::unique_ptr<DialogWatcher> watcher_;
    std::string folder_;
};

TEST_F(TwainHandlers, StrangersChangeNothing) {
    Open();
    // A code that differs from success and from what a refused call would plausibly set, so that
    // any write to it is noticed at the end.
    Session.ConditionCode = TWCC_BADCAP;
    TW_IDENTITY stranger = host_;
    strcpy(stranger.ProductName, "someone else");
    // Same names as the host but another Id: matching names alone do not make a caller the
    // connected host.
    TW_IDENTITY numbered = host_;
    numbered.Id = 42;
    TW_STATUS status = {0x77, 0x77};
    for (TW_IDENTITY* origin : {&stranger, &numbered}) {
        EXPECT_EQ(DS_Entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_FAILURE);
        EXPECT_EQ(DS_Entry(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
        EXPECT_EQ(DS_Entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &stranger), TWRC_FAILURE);
    }
    EXPECT_EQ(DS_Entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(status.ConditionCode, 0x77) << "nothing was written";
    EXPECT_EQ(Session.SourceState, kStateOpen);
    EXPECT_EQ(Session.ConditionCode, TWCC_BADCAP) << "not even the condition code moved";
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS) << "the host itself may close";
}

TEST_F(TwainHandlers, ClosingAClosedSourceIsRefusedWithABox) {
    // Two things happen on a call out of sequence: the condition code is kept for a later status
    // query, and the user gets a box.
    EXPECT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Session.ConditionCode, TWCC_SEQERROR);
    ASSERT_TRUE(watcher_->WaitForCount(1, 2000));
    EXPECT_EQ(Boxes()[0],
              "qvcamera Error: General failure in response to MSG_CLOSEDS.  DG DAT MSG is out of expected sequence.");
    EXPECT_EQ(watcher_->Seen()[0].Owner, nullptr) << "no owner before the first enable";
}

TEST_F(TwainHandlers, OpenKeepsTheSourcesIdentityUnlessTheRecordNamesThisSource) {
    TW_IDENTITY hostRecord = host_;  // what a manager passing the host's own record hands over
    hostRecord.Id = 9;
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &hostRecord), TWRC_SUCCESS);
    EXPECT_STREQ(Session.SourceIdentity.ProductFamily, "qvictwn2.ds");
    // The record carried Id 9 but named the host, so neither its names nor its Id were taken over.
    EXPECT_EQ(Session.SourceIdentity.Id, 0u);
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    // This record does name the source, so the Id in it, 17, is adopted. The host's identity comes
    // from the origin argument, which is why its Id stays 0.
    TW_IDENTITY completed = Session.SourceIdentity;
    completed.Id = 17;
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &completed), TWRC_SUCCESS);
    EXPECT_EQ(Session.SourceIdentity.Id, 17u) << "the Id the manager assigned";
    EXPECT_EQ(Session.AppIdentity.Id, 0u);
    EXPECT_STREQ(Session.AppIdentity.ProductName, "unit host");
}

TEST_F(TwainHandlers, NullDataPointersAreBadValues) {
    Open();
    // Text is the middle part of the box. The full text is the caption and ": ", then Text, then
    // the words for the condition code; the two trailing blanks belong to Text.
    struct Case {
        TW_UINT32 Group;
        TW_UINT16 Dat;
        TW_UINT16 Msg;
        const char* Text;
    } cases[] = {
        {DG_CONTROL, DAT_IDENTITY, MSG_GET, "General failure in response to DAT_IDENTITY.  "},
        {DG_CONTROL, DAT_STATUS, MSG_GET, "General failure in response to DAT_STATUS.  "},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, "General failure in response to DAT_USERINTERFACE.  "},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, "General failure in response to DAT_PENDINGXFER.  "},
        {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, "General failure in response to DAT_SETUPMEMXFER, not supported.  "},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, "General failure in response to DAT_SETUPFILEXFER, not supported.  "},
        {DG_CONTROL, DAT_XFERGROUP, MSG_GET, "General failure in response to DAT_XFERGROUP, not supported.  "},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, "General failure in response to DAT_IMAGELAYOUT.  "},
        {DG_IMAGE, DAT_CIECOLOR, MSG_GET, "General failure in response to DAT_CIECOLOR.  "},
        {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, "General failure in response to DAT_IMAGEMEMXFER.  "},
    };
    size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Entry(c.Group, c.Dat, c.Msg, nullptr), TWRC_FAILURE);
        EXPECT_EQ(Session.ConditionCode, TWCC_BADVALUE);
        // Each refused call adds exactly one box, so the expected total rises by one per row.
        // Waiting for it first makes sure that back() is this row's box.
        ASSERT_TRUE(watcher_->WaitForCount(++count, 2000));
        EXPECT_EQ(Boxes().back(), std::string("qvcamera Error: ") + c.Text + "Bad value error.");
    }
    EXPECT_EQ(Session.SourceState, kStateOpen);
    // Triplets that read and write nothing need no data.
    for (TW_UINT16 dat : {DAT_GRAYRESPONSE, DAT_RGBRESPONSE, DAT_JPEGCOMPRESSION})
        EXPECT_EQ(Entry(DG_IMAGE, dat, MSG_SET, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, nullptr), TWRC_SUCCESS);
    // An event call has no failure answer for null: the message is simply not the source's, so the
    // host goes on to handle it itself. The same holds for a record whose message pointer is null.
    EXPECT_EQ(Entry(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, nullptr), TWRC_NOTDSEVENT);
    TW_EVENT empty = {nullptr, MSG_NULL};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &empty), TWRC_NOTDSEVENT);
}

TEST_F(TwainHandlers, ConditionTextsAndTheComposedBoxText) {
    // Codes 7 and 13 stand for codes without a text of their own; both get the same fallback.
    const std::pair<TW_UINT16, const char*> texts[] = {
        {0, "Success message from detailed error request ??"},
        {1, "Bummer error."},
        {2, "Low Memory Condition encountered, free up some memory and try again."},
        {3, "No Data Source found error."},
        {4, "Source is connected to max possible apps."},
        {5, "An operation error just occurred."},
        {6, "Bad capabilities error."},
        {9, "Bad protocol error."},
        {10, "Bad value error."},
        {11, "DG DAT MSG is out of expected sequence."},
        {7, "Unknown Error value in condition code."},
        {13, "Unknown Error value in condition code."},
    };
    for (const auto& [code, text] : texts) EXPECT_STREQ(ConditionText(code), text) << code;
    char box[kErrorBoxTextBytes];
    const std::string longText(400, 'x');
    ComposeErrorText(longText.c_str(), TWCC_BADVALUE, box);
    // 400 characters are cut so that text and closing zero take 180 bytes, and the words for the
    // condition code no longer fit.
    EXPECT_EQ(strlen(box), 179u) << "cut, never overrun";
}

TEST_F(TwainHandlers, TimedMessageBoxClosesItselfWithTheTimerId) {
    // The fixture's watcher would answer the box before its timer ran out. Its replacement returns
    // 0 for each dialog, which leaves the box standing while still recording it.
    watcher_.reset();
    DialogWatcher leaveOpen(GetCurrentProcessId(), [](HWND, const SeenDialog&) { return 0; });
    const DWORD start = GetTickCount();
    const INT_PTR result =
        TimedMessageBox(Session.ModuleInstance, nullptr, "closes by itself", "timed box", MB_OK, 7, 300);
    // The timer's id, 7, is returned in place of a button's, so a caller can tell a timeout from a
    // click if the id differs from the button ids. The box was given 300 ms; the 5 seconds below
    // leave room for a slow machine.
    EXPECT_EQ(result, 7);
    EXPECT_LT(GetTickCount() - start, 5000u);
    ASSERT_FALSE(leaveOpen.Seen().empty());
    EXPECT_EQ(leaveOpen.Seen().back().Text, "closes by itself");
    EXPECT_EQ(leaveOpen.Seen().back().Caption, "timed box");
}

TEST_F(TwainHandlers, TimedMessageBoxWithoutTimeoutWaitsForTheUser) {
    // Timeout 0 means no timer. The box ends because the fixture's watcher answers it, and the
    // button's id comes back instead of 7.
    const INT_PTR result =
        TimedMessageBox(Session.ModuleInstance, nullptr, "press OK", "untimed box", MB_OKCANCEL, 7, 0);
    EXPECT_EQ(result, IDOK);
}

TEST_F(TwainHandlers, FixedPointValues) {
    struct Case {
        float Value;
        TW_INT16 Whole;
        TW_UINT16 Frac;
    } cases[] = {{1.0f, 1, 0}, {6.4f, 6, 0x6666}, {4.8f, 4, 0xCCCD}, {300.0f, 300, 0}, {0.1f, 0, 0x199A}};
    // The value is Whole + Frac / 65536, with the fraction rounded to nearest: 0.8 * 65536 =
    // 52428.8 becomes 52429 = 0xCCCD, and 0.1 * 65536 = 6553.6 becomes 6554 = 0x199A.
    for (const auto& c : cases) {
        const TW_FIX32 fix = ToFix32(c.Value);
        EXPECT_EQ(fix.Whole, c.Whole) << c.Value;
        EXPECT_EQ(fix.Frac, c.Frac) << c.Value;
    }
}

TEST_F(TwainHandlers, ColourDescriptionIsFixedAndLeavesOtherFields) {
    TW_CIECOLOR cie;
    // Fills the record with a pattern, so a 16-bit field the source does not write still reads
    // 0xA5A5 afterwards.
    memset(&cie, 0xA5, sizeof cie);
    ASSERT_EQ(Entry(DG_IMAGE, DAT_CIECOLOR, MSG_GETDEFAULT, &cie), TWRC_SUCCESS) << "any message, any state";
    EXPECT_EQ(cie.ColorSpace, TWPT_RGB);
    EXPECT_EQ(cie.LowEndian, FALSE);
    EXPECT_EQ(cie.DeviceDependent, TRUE);
    EXPECT_EQ(cie.VersionNumber, 0);
    EXPECT_EQ(cie.StageABC.Decode[0].StartIn.Frac, ToFix32(0.1f).Frac);
    EXPECT_EQ(cie.StageLMN.Decode[0].StartIn.Whole, 1);
    EXPECT_EQ(cie.StageABC.Mix[2][1].Whole, 2);
    EXPECT_EQ(cie.StageABC.Mix[2][1].Frac, ToFix32(2.1f).Frac);
    EXPECT_EQ(cie.WhitePoint.Z.Whole, 6);
    EXPECT_EQ(cie.BlackInk.X.Whole, 1);
    EXPECT_EQ(cie.StageABC.Decode[0].Gamma.Frac, 0xA5A5) << "other fields as the host passed them";
    EXPECT_EQ(cie.StageABC.Decode[1].StartIn.Frac, 0xA5A5);
    EXPECT_EQ(cie.Samples[0].Frac, 0xA5A5);
}

TEST_F(TwainHandlers, QueuedPicturesAreStagedOneAfterTheOther) {
    strcpy(Session.PictureFolder, folder_.c_str());
    // Widths 10, 20 and 30 identify the pictures once they are copied to the one transfer file.
    const std::string paths[] = {WritePicture("a.bmp", 10, 1), WritePicture("b.bmp", 20, 2), WritePicture("c.bmp", 30, 3)};
    Session.PictureCount = 3;
    for (int i = 0; i < 3; ++i) strcpy(Session.PictureList[i].Path, paths[i].c_str());
    const int chosen[] = {0, 1, 2};
    // The array holds indexes into the picture list. The first picture is copied to iTrans.bmp at
    // once and the rest wait in the queue, each overwriting that file when its turn comes.
    StartTransfer(nullptr, chosen, 3);
    EXPECT_STREQ(Session.TransferFile, (folder_ + "iTrans.bmp").c_str());
    EXPECT_EQ(Session.SourceState, kStateTransferReady);
    EXPECT_EQ(TransferFileWidth(), 10);
    EXPECT_FALSE(TransferQueueIsIdle());
    // A second start while pictures wait is refused with a box. The countdown below shows that the
    // running queue was neither restarted nor extended.
    StartTransfer(nullptr, chosen, 3);
    ASSERT_TRUE(watcher_->WaitForCount(1, 2000));
    EXPECT_EQ(Boxes()[0], "Error: Last transferring is running! Pls wait for a minute!");
    // Returns how many pictures are still to go, the one just staged included: 2 after staging the
    // second of three, 1 after the third, then 0.
    EXPECT_EQ(NextTransferPicture(), 2);
    EXPECT_EQ(TransferFileWidth(), 20);
    EXPECT_EQ(NextTransferPicture(), 1);
    EXPECT_EQ(TransferFileWidth(), 30);
    // The queue counts as idle as soon as the last picture is staged, before the host has fetched
    // it. 255 in both Count and Position is the idle mark.
    EXPECT_TRUE(TransferQueueIsIdle());
    EXPECT_EQ(NextTransferPicture(), 0);
    EXPECT_EQ(Session.TransferQueue.Count, 255);
    EXPECT_EQ(Session.TransferQueue.Position, 255);
}

TEST_F(TwainHandlers, AQueuedPictureThatCannotBeCopiedLeavesNoStalePicture) {
    strcpy(Session.PictureFolder, folder_.c_str());
    Session.PictureCount = 2;
    strcpy(Session.PictureList[0].Path, WritePicture("a.bmp", 10, 1).c_str());
    // This file is listed but not written, so copying it fails when its turn comes.
    strcpy(Session.PictureList[1].Path, (folder_ + "gone.bmp").c_str());
    const int chosen[] = {0, 1};
    StartTransfer(nullptr, chosen, 2);
    EXPECT_EQ(TransferFileWidth(), 10);
    // The failed picture still counts as pending, so the host asks for it. With the file gone that
    // request cannot deliver the first picture a second time.
    EXPECT_NE(NextTransferPicture(), 0);
    EXPECT_EQ(GetFileAttributesA(Session.TransferFile), INVALID_FILE_ATTRIBUTES) << "not the first picture again";
}

TEST_F(TwainHandlers, EndOfTransferOutsideACycleLeavesTheState) {
    Open();
    // 0x55 makes sure that the 0 read below was written by the source.
    TW_PENDINGXFERS pending = {0x55, 0};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Session.SourceState, kStateOpen);
}

TEST_F(TwainHandlers, MemoryTransferPastTheLastStripIsOutOfSequence) {
    Open();
    strcpy(Session.TransferFile, WritePicture("t.bmp", 8, 1).c_str());
    // State and file are set by hand, which skips the queue and the notification and starts right
    // where a host would ask for data.
    Session.SourceState = kStateTransferReady;
    std::vector<uint8_t> buffer(4096, 0x42);
    TW_IMAGEMEMXFER xfer = {};
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, 4096, buffer.data()};
    // A row is 8 * 3 = 24 bytes, so the 4 rows need 96 and fit the 4096-byte buffer. The first
    // call is therefore also the last and answers TWRC_XFERDONE.
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE);
    EXPECT_EQ(xfer.Rows, 4u);
    std::fill(buffer.begin(), buffer.end(), 0x42);
    EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(Session.ConditionCode, TWCC_SEQERROR);
    for (uint8_t b : buffer) ASSERT_EQ(b, 0x42) << "nothing read before the picture";
    // The refused call does not end the cycle: the state stays at transferring until the host
    // closes it with MSG_ENDXFER or leaves.
    EXPECT_EQ(Session.SourceState, kStateTransferring);
    // Outside a transfer cycle there is no picture at all.
    Session.SourceState = kStateEnabled;
    EndMemoryTransfer();
    EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    // Here the failure is another one than above: with no transfer cycle there is no picture to be
    // out of sequence with.
    EXPECT_EQ(Session.ConditionCode, TWCC_OPERATIONERROR);
}

// A BMP file of 4 x 2 pixels with the given bit count and no colour table.
std::string WriteBitsPicture(const std::string& path, uint16_t bits) {
    // Rows are padded to 4 bytes. With 16 bits, (64 + 31) / 32 * 4 = 8; with 32 bits, (128 + 31) /
    // 32 * 4 = 16. The files become 70 and 86 bytes long.
    const uint32_t stride = (4u * bits + 31) / 32 * 4;
    std::vector<uint8_t> b(54 + stride * 2, 0);
    for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    // File size, offset of the pixels, size of the info header, width and height, then one plane
    // and the bit count. The rest stays zero, among it the compression field, where 0 means plain
    // uncompressed pixels.
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 4);
    put32(22, 2);
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return path;
}

// A host that goes away in the middle of a memory transfer (disables, closes, or unloads
// the source) leaves no picture behind in its process.
TEST_F(TwainHandlers, AMemoryTransferCutShortFreesItsPicture) {
    const char* ends[] = {"MSG_DISABLEDS", "MSG_CLOSEDS", "module unload"};
    for (const char* end : ends) {
        SCOPED_TRACE(end);
        Open();
        strcpy(Session.TransferFile, WritePicture("t.bmp", 8, 1).c_str());
        Session.SourceState = kStateTransferReady;
        // Room for exactly one row of 8 * 3 = 24 bytes, so the first call delivers a quarter of
        // the picture and leaves the transfer open.
        std::vector<uint8_t> buffer(8 * 3);
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
        ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS) << "one row of four";
        ASSERT_EQ(Session.SourceState, kStateTransferring);
        // Kept aside because ending the transfer nulls the field in Session, and the handle is
        // needed to ask whether the block itself is gone.
        HGLOBAL picture = Session.MemoryTransfer.Picture;
        ASSERT_NE(picture, nullptr);
        // Compares pointers, not text, which works because the loop copies its pointers out of
        // this same array.
        if (end == ends[0]) {
            EXPECT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
        } else if (end == ends[1]) {
            EXPECT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
        } else {
            ReleaseSourceModule(false);
        }
        EXPECT_EQ(Session.MemoryTransfer.Picture, nullptr);
        EXPECT_EQ(Session.MemoryTransfer.Locked, nullptr);
        EXPECT_EQ(GlobalSize(picture), 0u) << "the picture's block is freed";
        // Unloading may leave the host connected, and the next round's Open needs a closed source.
        if (Session.HostConnected) {
            EXPECT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
        }
    }
    EXPECT_TRUE(Boxes().empty());
}

// Pictures whose pixels TWAIN cannot describe as they are stored (16 bits of packed
// colour, 32 bits with a fourth byte) are neither described nor handed over in strips;
// the native transfer hands the DIB over as it is, since it describes itself.
TEST_F(TwainHandlers, SixteenAndThirtyTwoBitPicturesAreNotDescribedOrStripped) {
    Open();
    for (const uint16_t bits : {uint16_t{16}, uint16_t{32}}) {
        SCOPED_TRACE(bits);
        // Boxes pile up over both rounds, so this round's two are found at this offset: first the
        // one from the image info, then the one from the strips.
        const size_t boxes = Boxes().size();
        strcpy(Session.TransferFile, WriteBitsPicture(folder_ + "t.bmp", bits).c_str());
        Session.SourceState = kStateTransferReady;
        TW_IMAGEINFO info = {};
        info.PixelType = 0x55;
        EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
        EXPECT_EQ(Session.ConditionCode, TWCC_BADVALUE);
        EXPECT_EQ(info.PixelType, 0x55) << "nothing described";
        std::vector<uint8_t> buffer(4096, 0x42);
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, 4096, buffer.data()};
        EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
        EXPECT_EQ(Session.ConditionCode, TWCC_BADVALUE);
        // The refusal comes before the transfer starts, so the state does not move and the native
        // transfer below can still be made from it.
        EXPECT_EQ(Session.SourceState, kStateTransferReady);
        for (uint8_t b : buffer) ASSERT_EQ(b, 0x42) << "no strip was written";
        ASSERT_TRUE(watcher_->WaitForCount(boxes + 2, 2000));
        const auto seen = Boxes();
        EXPECT_EQ(seen[boxes],
                  "qvcamera Error: General failure in transfer bad info header info.  Bad value error.");
        EXPECT_EQ(seen[boxes + 1], "qvcamera Error: General failure in response to DAT_IMAGEMEMXFER.  Bad value error.");
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(handle));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biBitCount, bits);
        GlobalUnlock(handle);
        // After a native transfer the memory belongs to the host, which the test plays here.
        GlobalFree(handle);
    }
}

// Memory that cannot be had makes a triplet answer TWCC_LOWMEMORY and leaves the state
// alone; the dialog says so in a box. Nothing is thrown at the host.
TEST_F(TwainHandlers, AllocationsThatFailAreAnsweredAsLowMemory) {
    Open();
    strcpy(Session.TransferFile, WritePicture("t.bmp", 8, 1).c_str());
    strcpy(Session.SetupFileName, (folder_ + "host.bmp").c_str());
    struct Case {
        const char* Name;
        TW_UINT32 Group;
        TW_UINT16 Dat;
    } cases[] = {
        {"native transfer", DG_IMAGE, DAT_IMAGENATIVEXFER},
        {"memory transfer", DG_IMAGE, DAT_IMAGEMEMXFER},
        {"palette", DG_IMAGE, DAT_PALETTE8},
        {"file transfer", DG_IMAGE, DAT_IMAGEFILEXFER},
    };
    std::vector<uint8_t> buffer(4096, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Session.SourceState = kStateTransferReady;
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, 4096, buffer.data()};
        TW_PALETTE8 palette = {};
        TW_HANDLE handle = nullptr;
        // Each triplet expects its own record behind the pointer, so the row picks the matching
        // one.
        void* data = c.Dat == DAT_IMAGEMEMXFER ? static_cast<void*>(&xfer)
                     : c.Dat == DAT_PALETTE8   ? static_cast<void*>(&palette)
                                               : static_cast<void*>(&handle);
        // The counter runs on across rows, so it is compared with its value before the call.
        // Without a rise the row would prove nothing, as no allocation would have failed.
        const long refused = ScopedFailingAllocations::Refused();
        TW_UINT16 rc = 0;
        try {
            // Limited to the one call, because the test's own strings and assertions allocate as
            // well. If an exception does escape, the guard is destroyed before the catch block
            // runs, so the failure can be reported.
            ScopedFailingAllocations failing;
            rc = Entry(c.Group, c.Dat, MSG_GET, data);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown out of DS_Entry";
            continue;
        }
        EXPECT_GT(ScopedFailingAllocations::Refused(), refused) << "memory was asked for";
        EXPECT_EQ(rc, TWRC_FAILURE);
        EXPECT_EQ(Session.ConditionCode, TWCC_LOWMEMORY);
        EXPECT_EQ(Session.SourceState, kStateTransferReady);
        EXPECT_EQ(Session.MemoryTransfer.Picture, nullptr);
    }

    // The dialog's Property box builds its text in memory.
    strcpy(Session.PictureList[0].Path, Session.TransferFile);
    Session.PictureCount = 1;
    const size_t boxes = Boxes().size();
    try {
        ScopedFailingAllocations failing;
        // The dialog procedure is called directly with no window behind it, carrying the menu
        // command that shows the properties of the listed picture.
        SourceDialogProc(nullptr, WM_COMMAND, MAKEWPARAM(40003, 0), 0);
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "std::bad_alloc thrown out of the dialog procedure";
    }
    // SetUp leaves this count alone, so the test takes its entry back itself.
    Session.PictureCount = 0;
    ASSERT_TRUE(watcher_->WaitForCount(boxes + 1, 2000));
    EXPECT_EQ(Boxes()[boxes], "Error: Not enough memory, please close other applications first!");
}

TEST_F(TwainHandlers, RegistryStringsThatDoNotFitOrAreNotTextStayEmpty) {
    {
        // Thirty-five characters and their closing zero take 36 bytes and are kept. One character
        // more is dropped as a whole instead of being cut to fit.
        ScopedRegistryValue device("DeviceName", "12345678901234567890123456789012345");  // 35: fits
        ScopedRegistryValue oem("OEM", "123456789012345678901234567890123456");            // 36: too long
        ReadSourceRegistry();
        EXPECT_STREQ(Session.DeviceName, "12345678901234567890123456789012345");
        EXPECT_STREQ(Session.OEM, "");
    }
    {
        HKEY key = nullptr;
        // Writing below HKEY_LOCAL_MACHINE needs administrator rights, without which the test
        // stops here.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSourceRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // Has to come before the raw write: it holds the earlier value and puts it back at the end
        // of the block, whatever type was written in between.
        ScopedRegistryValue keep("DSName", "placeholder");
        const DWORD number = 0x00414141;  // "AAA" if it were read as text
        RegSetValueExA(key, "DSName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        RegCloseKey(key);
        ReadSourceRegistry();
        EXPECT_STREQ(Session.DSName, "");
    }
    // Session still holds the empty string from the block above, so the registry is read once more
    // to bring back the real value.
    ReadSourceRegistry();
    EXPECT_EQ(std::string(Session.DSName), RegistryValue("DSName")) << "restored";
}

// A TWAIN 2 manager's entry as the source sees it: what it was sent, and its answer.
struct SentNotice {
    std::string Origin;       // ProductFamily of the origin
    std::string Destination;  // ProductName of the destination
    TW_UINT32 Group;
    TW_UINT16 Dat;
    TW_UINT16 Msg;
    TW_MEMREF Data;
};
// The manager's entry is a plain function pointer with no room for a context, so the record and
// the answer are global. The fixture resets both before each test.
std::vector<SentNotice> NoticesSent;
TW_UINT16 ManagerAnswer = TWRC_SUCCESS;

TW_UINT16 WINAPI FakeManagerEntry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 dat,
                                  TW_UINT16 msg, TW_MEMREF data) {
    // The names are copied out at once, so the record does not depend on the identities living on.
    // A null identity is noted as "(null)" and then fails the comparison instead of crashing the
    // test.
    NoticesSent.push_back({origin ? origin->ProductFamily : "(null)", destination ? destination->ProductName : "(null)",
                           group, dat, msg, data});
    return ManagerAnswer;
}
// Backed by the Windows global heap: GHND gives a movable, zeroed block, so it must be locked to
// get a pointer, just as with a real manager.
TW_HANDLE WINAPI FakeAllocate(TW_UINT32 bytes) { return GlobalAlloc(GHND, bytes); }
void WINAPI FakeFree(TW_HANDLE handle) { GlobalFree(handle); }
TW_MEMREF WINAPI FakeLock(TW_HANDLE handle) { return GlobalLock(handle); }
void WINAPI FakeUnlock(TW_HANDLE handle) { GlobalUnlock(handle); }

TW_ENTRYPOINT FakeManager() {
    return TW_ENTRYPOINT{sizeof(TW_ENTRYPOINT), FakeManagerEntry, FakeAllocate, FakeFree, FakeLock, FakeUnlock};
}

// Adds a TWAIN 2 manager to the base fixture. The entry is cleared on both sides of a test:
// before, so none is inherited, and after, so tests of the base fixture are not told through the
// fake.
class TwainEntryPoint : public TwainHandlers {
protected:
    void SetUp() override {
        TwainHandlers::SetUp();
        Session.ManagerEntryPoint = TW_ENTRYPOINT{};
        NoticesSent.clear();
        ManagerAnswer = TWRC_SUCCESS;
    }
    void TearDown() override {
        Session.ManagerEntryPoint = TW_ENTRYPOINT{};
        TwainHandlers::TearDown();
    }
    // Asks through DS_Entry as a host would, instead of reading Session. It works on a closed
    // source too, and 0xFFFF would come back if the field were not written.
    TW_UINT16 Status() {
        TW_STATUS status = {0xFFFF, 0};
        EXPECT_EQ(Entry(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
};

TEST_F(TwainEntryPoint, TheIdentityIsATwain2Source) {
    TW_IDENTITY identity = {};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.ProtocolMajor, 2);
    EXPECT_EQ(identity.ProtocolMinor, 0);
    // DF_DS2 is the flag by which a TWAIN 2 manager recognises a source it may hand its entry
    // point to.
    EXPECT_EQ(identity.SupportedGroups, DG_CONTROL | DG_IMAGE | DF_DS2);
}

TEST_F(TwainEntryPoint, TheManagersEntryComesBeforeOpenAndCarriesBothNotifications) {
    TW_ENTRYPOINT given = FakeManager();
    // From the host's identity while no host is connected: accepted, and nothing else changes.
    ASSERT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &given), TWRC_SUCCESS);
    EXPECT_EQ(Session.SourceState, kStateClosed);
    EXPECT_FALSE(Session.HostConnected);
    TW_ENTRYPOINT kept = {};
    // The caller states the size of its record before asking; one that is too small is refused as
    // a bad value.
    kept.Size = sizeof kept;
    ASSERT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &kept), TWRC_SUCCESS);
    EXPECT_EQ(kept.DSM_Entry, given.DSM_Entry);
    EXPECT_EQ(kept.DSM_MemAllocate, given.DSM_MemAllocate);
    EXPECT_EQ(kept.DSM_MemUnlock, given.DSM_MemUnlock);
    Open();
    ASSERT_TRUE(SendTransferReady());
    SendCloseRequest();
    ASSERT_EQ(NoticesSent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NoticesSent[i].Origin, "qvictwn2.ds") << "the source's identity";
        EXPECT_EQ(NoticesSent[i].Destination, "unit host") << "the host's identity from MSG_OPENDS";
        EXPECT_EQ(NoticesSent[i].Group, DG_CONTROL);
        EXPECT_EQ(NoticesSent[i].Dat, DAT_NULL);
        EXPECT_EQ(NoticesSent[i].Data, nullptr);
    }
    EXPECT_EQ(NoticesSent[0].Msg, MSG_XFERREADY);
    EXPECT_EQ(NoticesSent[1].Msg, MSG_CLOSEDSREQ);
    // Set by the transfer notice; the close request sent after it does not move the state.
    EXPECT_EQ(Session.SourceState, kStateTransferReady);
    // The entry goes with the session: a 1.x manager's next session is told through TWAIN_32.DLL.
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    Open();
    SendCloseRequest();
    // Still the two from the first session: closing dropped the entry, so this request did not
    // pass through the fake.
    EXPECT_EQ(NoticesSent.size(), 2u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TwainEntryPoint, ShortOrIncompleteEntriesAreBadValuesAndTheNoticesFallBack) {
    struct Case {
        const char* Name;
        // Changes one detail of an otherwise complete entry, so each row shows that this detail
        // alone is enough for a refusal.
        void (*Spoil)(TW_ENTRYPOINT&);
        bool NullData;
    } cases[] = {
        {"no data", [](TW_ENTRYPOINT&) {}, true},
        {"size 0", [](TW_ENTRYPOINT& e) { e.Size = 0; }, false},
        {"size one short", [](TW_ENTRYPOINT& e) { e.Size = sizeof(TW_ENTRYPOINT) - 1; }, false},
        {"a 32-bit record's size", [](TW_ENTRYPOINT& e) { e.Size = 24; }, false},
        {"no DSM_Entry", [](TW_ENTRYPOINT& e) { e.DSM_Entry = nullptr; }, false},
        {"no DSM_MemAllocate", [](TW_ENTRYPOINT& e) { e.DSM_MemAllocate = nullptr; }, false},
        {"no DSM_MemFree", [](TW_ENTRYPOINT& e) { e.DSM_MemFree = nullptr; }, false},
        {"no DSM_MemLock", [](TW_ENTRYPOINT& e) { e.DSM_MemLock = nullptr; }, false},
        {"no DSM_MemUnlock", [](TW_ENTRYPOINT& e) { e.DSM_MemUnlock = nullptr; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // On 32-bit builds the record's six fields of 4 bytes make 24, so the row would be valid.
        // It is recognised by its index, 3, which has to follow if rows are inserted before it.
        if (sizeof(void*) == 4 && c.Spoil == cases[3].Spoil) continue;  // 24 is the whole record there
        TW_ENTRYPOINT good = FakeManager();
        // A good entry is set first, so the refusal below can be shown to discard it and not
        // merely to ignore the bad one.
        ASSERT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &good), TWRC_SUCCESS);
        TW_ENTRYPOINT bad = FakeManager();
        c.Spoil(bad);
        EXPECT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, c.NullData ? nullptr : &bad), TWRC_FAILURE);
        EXPECT_EQ(Status(), TWCC_BADVALUE);
        TW_ENTRYPOINT kept = {};
        kept.Size = sizeof kept;
        EXPECT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &kept), TWRC_FAILURE) << "the good one is gone too";
        Open();
        SendCloseRequest();
        // Returns true without a manager entry as well, since the notice then takes the older way.
        EXPECT_TRUE(SendTransferReady());
        EXPECT_TRUE(NoticesSent.empty()) << "told through TWAIN_32.DLL instead";
        ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    }
    TW_ENTRYPOINT shortRecord = {};
    // Four bytes cannot hold the record, so the call is refused before any pointer is handed out.
    shortRecord.Size = 4;
    EXPECT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &shortRecord), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADVALUE);
    EXPECT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_TRUE(Boxes().empty()) << "the manager's calls show the user nothing";
}

TEST_F(TwainEntryPoint, ANoticeTheManagerRefusesLeavesThePicturesForTheNextTransfer) {
    TW_ENTRYPOINT given = FakeManager();
    ASSERT_EQ(Entry(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &given), TWRC_SUCCESS);
    Open();
    // Put in place by hand so that there is a state to stay in: a refused notice must not move it
    // to transfer ready.
    Session.SourceState = kStateEnabled;
    strcpy(Session.PictureFolder, folder_.c_str());
    Session.PictureCount = 2;
    strcpy(Session.PictureList[0].Path, WritePicture("a.bmp", 10, 1).c_str());
    strcpy(Session.PictureList[1].Path, WritePicture("b.bmp", 20, 2).c_str());
    const int chosen[] = {0, 1};
    ManagerAnswer = TWRC_FAILURE;
    StartTransfer(nullptr, chosen, 2);
    ASSERT_EQ(NoticesSent.size(), 1u);
    EXPECT_EQ(Session.SourceState, kStateEnabled) << "no transfer is ready for a host that was never told";
    // The queue was filled before the notice went out and emptied again after the refusal.
    // Otherwise the second StartTransfer would meet the "still running" box.
    EXPECT_TRUE(TransferQueueIsIdle());
    // Transfer pressed again: the same pictures go, the first one first.
    ManagerAnswer = TWRC_SUCCESS;
    StartTransfer(nullptr, chosen, 2);
    ASSERT_EQ(NoticesSent.size(), 2u);
    EXPECT_EQ(Session.SourceState, kStateTransferReady);
    EXPECT_EQ(TransferFileWidth(), 10);
    // One picture to go, the second, just staged: the refused attempt used up none of them.
    EXPECT_EQ(NextTransferPicture(), 1);
    EXPECT_EQ(TransferFileWidth(), 20);
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
