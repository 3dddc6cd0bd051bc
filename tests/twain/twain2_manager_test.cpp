// The source through the tests' TWAIN 2 manager (TWAINDSM.DLL), as today's imaging
// programs reach it: found by the manager's scan where the packages put it, handed the
// manager's entry before it opens, and telling its host through that entry, which the
// manager passes on by the host's callback or at its next DAT_EVENT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/twain/twain_fixture.h"

namespace {

constexpr int kCloseButton = 1047;

// The manager is chosen in the constructor because GoogleTest runs it before SetUp, and SetUp is
// where MakeHost builds the host.
class Twain2Manager : public TwainSession {
protected:
    Twain2Manager() { manager_ = ManagerKind::TwainDsm; }

    // Goes to the manager itself, not to the source. Size is filled in before the call because the
    // structure states its own length. The check is an EXPECT since GoogleTest's ASSERT macros
    // need a function that returns void.
    TW_ENTRYPOINT ManagerEntry() {
        TW_ENTRYPOINT entry = {};
        entry.Size = sizeof entry;
        EXPECT_EQ(host_->CallManager(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry), TWRC_SUCCESS);
        return entry;
    }
    // The condition starts at 0xFFFF, so a call that succeeds without filling in the status cannot
    // pass for one of the expected codes.
    TW_UINT16 ManagerCondition() {
        TW_STATUS status = {0xFFFF, 0};
        EXPECT_EQ(host_->CallManager(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
};

TEST_F(Twain2Manager, TheScanFindsThePackagedSourceAndItsOpenHandsItTheManagersEntry) {
    ASSERT_TRUE(host_->OpenManager());
    TW_IDENTITY found = {};
    int listed = 0;
    // The walk ends at the first answer other than TWRC_SUCCESS, whether that is the end of the
    // list or a failure. A failed scan therefore shows up below as too few sources listed.
    for (TW_UINT16 rc = host_->CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &found); rc == TWRC_SUCCESS;
         rc = host_->CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &found)) {
        // Other sources may be installed on the machine, so they are passed over and not counted.
        if (strcmp(found.ProductFamily, kSourceFamily) != 0) continue;
        ++listed;
        EXPECT_NE(found.Id, 0u) << "the manager numbers its sources";
        // DF_DS2 marks a TWAIN 2 source. The manager hands its entry to sources that carry this
        // flag, so the checks on the kept entry below depend on it.
        EXPECT_EQ(found.SupportedGroups, DG_CONTROL | DG_IMAGE | DF_DS2);
        EXPECT_EQ(std::string(found.ProductName), RegistryValue("DSName"));
    }
    EXPECT_GE(listed, 1) << "the scan of " << TwainFolder() << " and its subfolders found no source";

    ASSERT_EQ(host_->OpenSource(kSourceFamily), TWRC_SUCCESS);
    char loaded[MAX_PATH] = {};
    // GetModuleHandleA finds a file only if this process has loaded it, and it matches by base
    // name alone. The full path is therefore compared afterwards, without regard to case, as
    // Windows paths are.
    HMODULE module = GetModuleHandleA("camtwsrc.ds");
    ASSERT_NE(module, nullptr) << "the packaged file was not the one opened";
    GetModuleFileNameA(module, loaded, sizeof loaded);
    EXPECT_EQ(_stricmp(loaded, PackagedSourcePath().c_str()), 0) << loaded;

    // The entry the source kept is the manager's own.
    const TW_ENTRYPOINT managers = ManagerEntry();
    // This question goes through Call to the source, while ManagerEntry asked the manager. Equal
    // pointers show that the source kept what it was given.
    TW_ENTRYPOINT kept = {};
    kept.Size = sizeof kept;
    ASSERT_EQ(Call(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &kept), TWRC_SUCCESS) << "no DAT_ENTRYPOINT reached the source";
    EXPECT_EQ(kept.DSM_Entry, managers.DSM_Entry);
    // The DLL's export is looked up separately, so the test does not rest on the manager's own
    // answer alone. Both sides are cast because the two function pointer types differ.
    EXPECT_EQ(reinterpret_cast<void*>(kept.DSM_Entry),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("TWAINDSM.DLL"), "DSM_Entry")));
    EXPECT_EQ(kept.DSM_MemAllocate, managers.DSM_MemAllocate);
    EXPECT_EQ(kept.DSM_MemFree, managers.DSM_MemFree);
    EXPECT_EQ(kept.DSM_MemLock, managers.DSM_MemLock);
    EXPECT_EQ(kept.DSM_MemUnlock, managers.DSM_MemUnlock);
    // The manager's memory is global memory, which hosts free as they free the source's.
    TW_HANDLE block = managers.DSM_MemAllocate(100);
    ASSERT_NE(block, nullptr);
    // Global memory may be rounded up, so a block of 100 bytes can report more than 100.
    EXPECT_GE(GlobalSize(block), 100u);
    EXPECT_NE(managers.DSM_MemLock(block), nullptr);
    managers.DSM_MemUnlock(block);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_TRUE(TakeErrorBoxes().empty());
}

// Calls the manager's entry directly, in the source's place, with one thing wrong in each case.
// The refusal, its condition code and the silence at the host are checked separately.
TEST_F(Twain2Manager, OnlyNoticesFromTheOpenSourceToItsHostPass) {
    OpenSource();
    const TW_ENTRYPOINT entry = ManagerEntry();
    TW_IDENTITY source = host_->SourceIdentity();
    TW_IDENTITY app = host_->AppIdentity();
    TW_IDENTITY stranger = app;
    // The stranger is a copy of the host's identity with another Id, so the Id is the only thing
    // by which the manager can tell them apart.
    stranger.Id = 99;
    // The first three cases have a wrong origin or destination with a message that is a real
    // notice, and expect TWCC_BADDEST. The last two have the right pair with a message that is no
    // notice, and expect TWCC_BADPROTOCOL.
    struct Case {
        const char* Name;
        TW_IDENTITY* Origin;
        TW_IDENTITY* Destination;
        TW_UINT16 Msg;
        TW_UINT16 Condition;
    } cases[] = {
        {"from the host", &app, &app, MSG_XFERREADY, TWCC_BADDEST},
        {"to a stranger", &source, &stranger, MSG_XFERREADY, TWCC_BADDEST},
        {"to nobody", &source, nullptr, MSG_CLOSEDSREQ, TWCC_BADDEST},
        {"no notice", &source, &app, MSG_GET, TWCC_BADPROTOCOL},
        {"no notice either", &source, &app, MSG_ENABLEDS, TWCC_BADPROTOCOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(entry.DSM_Entry(c.Origin, c.Destination, DG_CONTROL, DAT_NULL, c.Msg, nullptr), TWRC_FAILURE);
        EXPECT_EQ(ManagerCondition(), c.Condition);
    }
    // The return codes alone would not reveal a notice that was refused and still queued, so the
    // host also listens for a while.
    EXPECT_EQ(host_->WaitForNotification(500), MSG_NULL) << "nothing was passed on";
}

// A host that spoils the manager's entry: the source answers TWCC_BADVALUE, shows nothing,
// and tells the host through TWAIN_32.DLL again, which this manager never hears.
TEST_F(Twain2Manager, ABadEntryFromTheHostIsABadValueAndTheSourceFallsBack) {
    OpenSource();
    // Each case spoils a single part of an otherwise good entry: the pointer to it, its Size (4 is
    // less than the structure needs), or the DSM_Entry inside it.
    struct Case {
        const char* Name;
        bool NullData;
        TW_UINT32 Size;
        bool NullEntry;
    } cases[] = {
        {"no data", true, sizeof(TW_ENTRYPOINT), false},
        {"a short Size", false, 4, false},
        {"no DSM_Entry", false, sizeof(TW_ENTRYPOINT), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh entry is fetched for each case, so the damage done by one does not carry over to
        // the next.
        TW_ENTRYPOINT bad = ManagerEntry();
        bad.Size = c.Size;
        if (c.NullEntry) bad.DSM_Entry = nullptr;
        EXPECT_EQ(Call(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, c.NullData ? nullptr : &bad), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
    }
    EXPECT_TRUE(TakeErrorBoxes().empty());
    // A picture is staged and selected so that the click below has something to transfer. Without
    // one, the silence of the host would prove nothing about the entry.
    StagePicture(MakeTestPicture(32, 8, 1), 0);
    Enable();
    ListStagedPictures();
    // Posted, not sent: the dialog belongs to this thread, so the click is handled once the wait
    // below runs the message loop.
    PostMessageA(GetDlgItem(SourceDialog(), 1061), BM_CLICK, 0, 0);
    EXPECT_EQ(host_->WaitForNotification(2000), MSG_NULL);
}

enum class Mech { Native, Memory, File };

// Name becomes the last part of the test's name, so it must be unique within its suite and hold no
// spaces.
struct TransferCase {
    Mech Mechanism;
    bool Callback;
    const char* Name;
};

// GoogleTest finds this by argument lookup. Without it a failing case would be printed as the raw
// bytes of the structure.
void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.Name; }

class Twain2Transfers : public Twain2Manager, public ::testing::WithParamInterface<TransferCase> {
protected:
    // Set here for the same reason as the manager: SetUp makes the host after the constructors
    // have run.
    Twain2Transfers() { callback_ = GetParam().Callback; }

    // The picture by the case's mechanism, compared byte for byte (so pixel by pixel)
    // with the picture the source stored.
    void TransferAndCompare(const StagedPicture& picture, int number) {
        // Writes the reference copy as iTwn090.bmp or iTwn091.bmp, clear of the staged numbers 0
        // and 1. TransferReady has already copied the staged files by then, so this one does not
        // join the dialog's list.
        const auto stored = ReadFileBytes(StagePicture(picture, 90 + number));
        switch (GetParam().Mechanism) {
        case Mech::Native: {
            TW_HANDLE dib = nullptr;
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
            ASSERT_NE(dib, nullptr);
            // A native transfer hands over a DIB without the 14-byte file header that opens a BMP
            // file, so both the size and the comparison leave those bytes out.
            ASSERT_EQ(GlobalSize(dib), stored.size() - 14);
            EXPECT_EQ(0, memcmp(GlobalLock(dib), stored.data() + 14, stored.size() - 14));
            // The handle belongs to the host once the transfer is done, so the host unlocks and
            // frees it.
            GlobalUnlock(dib);
            GlobalFree(dib);
            break;
        }
        case Mech::Memory: {
            std::vector<uint8_t> buffer(65535), received;
            TW_UINT16 rc = TWRC_SUCCESS;
            // The guard ends the loop should the source never report the end. The result is then
            // still TWRC_SUCCESS, and the check after the loop fails instead of the test hanging.
            for (int guard = 0; guard < 1000 && rc == TWRC_SUCCESS; ++guard) {
                TW_IMAGEMEMXFER xfer = {};
                // The host owns the memory and passes a plain pointer, not a handle. The same
                // buffer serves each strip, so its bytes must be appended before the next call.
                xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
                rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
                // TWRC_XFERDONE comes with the last strip, so its bytes count too. Taking only
                // TWRC_SUCCESS would lose the end of the picture.
                if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE)
                    received.insert(received.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
            }
            ASSERT_EQ(rc, TWRC_XFERDONE);
            // Top row first, red-green-blue: the stored rows turned over.
            ASSERT_EQ(received.size(), picture.Rows.size());
            for (int32_t y = 0; y < picture.Height; ++y)
                for (int32_t x = 0; x < picture.Width; ++x) {
                    // With a height of 48, received row 0 is compared with stored row 47, and
                    // received row 47 with stored row 0. The padding at the end of a row is not
                    // compared, though it counts in the size check above.
                    const uint8_t* want = &picture.Rows[(picture.Height - 1 - y) * picture.Stride + 3 * x];
                    const uint8_t* got = &received[y * picture.Stride + 3 * x];
                    ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0])
                        << "pixel " << x << "," << y;
                }
            break;
        }
        case Mech::File: {
            // The name ends in .bmp inside the picture folder, so TearDown removes the file even
            // when a failed ASSERT skips the deletion below.
            const std::string target = SourcePictureFolder() + "host-twain2.bmp";
            TW_SETUPFILEXFER setup = {};
            strcpy(setup.FileName, target.c_str());
            setup.Format = TWFF_BMP;
            // The file name and format must be set first, since DAT_IMAGEFILEXFER itself carries
            // no data.
            ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
            EXPECT_TRUE(ReadFileBytes(target) == stored);
            DeleteFileA(target.c_str());
            break;
        }
        }
    }
};

TEST_P(Twain2Transfers, TwoChosenPicturesArriveAsTheSourceStoredThem) {
    OpenSource();
    // A row of 64 pixels takes 192 bytes and needs no padding, while 37 pixels take 111 and are
    // padded to a multiple of four. The different sizes and seeds also reveal pictures that arrive
    // in the wrong order.
    const StagedPicture pictures[] = {MakeTestPicture(64, 48, 3), MakeTestPicture(37, 21, 11)};
    StagePicture(pictures[0], 0);
    StagePicture(pictures[1], 1);
    TransferReady();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TW_IMAGEINFO info = {};
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(info.ImageWidth, pictures[i].Width);
        // A failed ASSERT in the helper leaves only the helper. This wrapper ends the test as
        // well, so the loop does not go on to end a transfer that went wrong.
        ASSERT_NO_FATAL_FAILURE(TransferAndCompare(pictures[i], i));
        TW_PENDINGXFERS pending = {};
        ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        // Count is unsigned 16-bit, and 0xFFFF is TWAIN's -1: more pictures wait, but their number
        // is not given. So the first turn expects 0xFFFF and the second 0.
        EXPECT_EQ(pending.Count, i == 0 ? 0xFFFF : 0) << "more to come, then none";
    }
    EXPECT_TRUE(TakeErrorBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Hosts, Twain2Transfers,
                         ::testing::Values(TransferCase{Mech::Native, false, "NativeWithoutCallback"},
                                           TransferCase{Mech::Memory, false, "MemoryWithoutCallback"},
                                           TransferCase{Mech::File, false, "FileWithoutCallback"},
                                           TransferCase{Mech::Native, true, "NativeWithCallback"},
                                           TransferCase{Mech::Memory, true, "MemoryWithCallback"},
                                           TransferCase{Mech::File, true, "FileWithCallback"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Close does not depend on the mechanism: a host with and one without a callback.
class Twain2Close : public Twain2Transfers {};

// The click only makes the source ask. The source stays open until the host answers the notice by
// closing it, which must still succeed.
TEST_P(Twain2Close, CloseInTheDialogAsksTheHostToClose) {
    OpenSource();
    Enable();
    PostMessageA(GetDlgItem(SourceDialog(), kCloseButton), BM_CLICK, 0, 0);
    EXPECT_EQ(host_->WaitForNotification(10000), MSG_CLOSEDSREQ);
    EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
}

// The mechanism is a filler here, as nothing is transferred; only the callback flag differs
// between the two cases.
INSTANTIATE_TEST_SUITE_P(Hosts, Twain2Close,
                         ::testing::Values(TransferCase{Mech::Native, false, "WithoutCallback"},
                                           TransferCase{Mech::Native, true, "WithCallback"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
