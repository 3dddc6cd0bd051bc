// Identity, states, status and the error box of the source, through Wine's source manager.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/twain/twain_fixture.h"

namespace {

// Drives the source through a TWAIN manager as a host would and checks what comes back: the return
// code, the condition code, the error boxes, and whether the dialog and the host's window are
// visible, enabled or destroyed. Tests begin with the manager or the source opened, and some go on
// to enable it, so the state under test is set by which of these steps ran. Reading the condition
// clears it and taking the boxes empties their list. The refusal loops therefore read both after
// each call, so that one row's result cannot pass for the next one's.
constexpr char kSeqError[] = "DG DAT MSG is out of expected sequence.";
constexpr char kBadProtocol[] = "Bad protocol error.";

using TwainSourceManager = TwainSession;

// Only the manager is opened here, so the identity comes from its list of sources. The Id is still
// 0, because the manager assigns one when the source is opened.
TEST_F(TwainSourceManager, IdentityBeforeOpenIsTheSourcesOwn) {
    ASSERT_TRUE(host_->OpenManager());
    TW_IDENTITY found = {};
    TW_UINT16 rc = host_->CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &found);
    // The walk ends on a match or on the first return code other than success, which includes the
    // end of the list. The check of rc after the loop therefore tells a found source from an
    // exhausted list.
    while (rc == TWRC_SUCCESS && strcmp(found.ProductFamily, kSourceFamily) != 0)
        rc = host_->CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &found);
    ASSERT_EQ(rc, TWRC_SUCCESS) << "the manager does not list the source";
    EXPECT_EQ(found.Id, 0u);
    EXPECT_EQ(found.Version.MajorNum, 1);
    EXPECT_EQ(found.Version.MinorNum, 0);
    EXPECT_EQ(found.Version.Language, TWLG_USA);
    EXPECT_EQ(found.Version.Country, TWCY_USA);
    EXPECT_STREQ(found.Version.Info, "Quorvane Imagingtronics Corporati");
    // A TWAIN 2.0 source; 1.x managers look at neither the version nor DF_DS2.
    EXPECT_EQ(found.ProtocolMajor, 2);
    EXPECT_EQ(found.ProtocolMinor, 0);
    EXPECT_EQ(found.SupportedGroups, DG_CONTROL | DG_IMAGE | DF_DS2);
    // The field is a TW_STR32 of 34 bytes, so 33 characters and the terminator fill it exactly and
    // the name ends in mid-word.
    EXPECT_EQ(strlen(found.Manufacturer), 33u);
    EXPECT_STREQ(found.Manufacturer, "Quorvane Imagingtronics Corporati");
    EXPECT_STREQ(found.ProductFamily, "qvictwn2.ds");
    EXPECT_EQ(std::string(found.ProductName), RegistryValue("DSName"));
    // A missing registry value also yields an empty product name, so the comparison above could
    // hold with both sides empty.
    EXPECT_FALSE(RegistryValue("DSName").empty());
}

TEST_F(TwainSourceManager, ProductNameComesFromTheRegistryCutTo33Characters) {
    // Two limits apply in turn. 36 characters need 37 bytes with the terminator, exceed the 36
    // bytes for the registry value and give an empty name. 35 characters need exactly 36, are
    // read, and are then cut to the 33 that the identity field can hold.
    struct Case {
        const char* Value;
        const char* Expected;
    } cases[] = {
        {"A Camera", "A Camera"},
        {"123456789012345678901234567890123456", ""},       // 36 characters: too long for 36 bytes
        {"12345678901234567890123456789012345", "123456789012345678901234567890123"},  // 35 fit, cut to 33
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(missing)");
        // Declared before the host, so the value is in place when the source loads and is released
        // only after the host has been destroyed.
        ScopedRegistryValue name("DSName", c.Value);
        TwainHost host;  // a new manager loads the source anew
        ASSERT_TRUE(host.OpenManager());
        TW_IDENTITY found = {};
        TW_UINT16 rc = host.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &found);
        while (rc == TWRC_SUCCESS && strcmp(found.ProductFamily, kSourceFamily) != 0)
            rc = host.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &found);
        ASSERT_EQ(rc, TWRC_SUCCESS);
        EXPECT_STREQ(found.ProductName, c.Expected);
    }
}

TEST_F(TwainSourceManager, OpensEnablesDisablesAndClosesThroughTheStates) {
    OpenSource();
    TW_IDENTITY self = {};
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &self), TWRC_SUCCESS);
    // Once the source is open MSG_GET is answered with the assigned Id, where the listing before
    // an open shows 0.
    EXPECT_EQ(self.Id, host_->SourceIdentity().Id) << "the Id the manager assigned";
    EXPECT_NE(self.Id, 0u);
    EXPECT_STREQ(self.ProductFamily, kSourceFamily);
    EXPECT_EQ(Condition(), TWCC_SUCCESS);

    Enable();
    // The handle is kept across disable and close, so the checks below can tell a hidden window
    // from a destroyed one.
    HWND dialog = SourceDialog();
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(WindowText(dialog), RegistryValue("DSName")) << "the caption is the product name";
    EXPECT_FALSE(IsWindowEnabled(host_->Window())) << "the host's window takes no input while enabled";

    ASSERT_EQ(host_->Disable(), TWRC_SUCCESS);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog lives until the source closes";
    // Disabling does not give the window back: it stays without input until the source is closed.
    EXPECT_FALSE(IsWindowEnabled(host_->Window()));

    ASSERT_EQ(host_->CloseSource(), TWRC_SUCCESS);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(host_->Window())) << "closing gives the host its window back";
    EXPECT_TRUE(TakeErrorBoxes().empty());

    // One host at a time, but the next open is accepted again after a close.
    ASSERT_EQ(host_->OpenSource(kSourceFamily), TWRC_SUCCESS);
    EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
}

// Triplets refused for the state the source is in: the box shows the failure text of
// the triplet followed by the condition text, and DAT_STATUS reports the code.
struct Refusal {
    const char* Name;
    TW_UINT32 Group;
    TW_UINT16 Dat;
    TW_UINT16 Msg;
    // First half of the box text. It ends in two spaces, so the condition text can be appended
    // directly: "General failure in transfer.  " and then "DG DAT MSG is out of expected
    // sequence."
    const char* Text;
};

// A refusal does not move the state, so all rows run in one session and the final MSG_GET shows
// that the source is still open.
TEST_F(TwainSourceManager, RefusesTripletsOutsideTheirStatesInState4) {
    OpenSource();
    const Refusal refusals[] = {
        {"second open", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, "General failure in response to MSG_OPENDS.  "},
        {"disable", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, "General failure in response to MSG_DISABLEDS.  "},
        {"reset pending", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, "General failure in response to DAT_PENDINGXFER.  "},
        {"image info", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, "General failure in transfer.  "},
        {"native transfer", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET,
         "General failure in response to DAT_IMAGENATIVEXFER.  "},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Name);
        // One zeroed, aligned buffer serves as the data argument for every row, whatever structure
        // the triplet takes.
        alignas(8) unsigned char data[1100] = {};
        // The second open gets the identity of the open source, so it is refused for the state and
        // not for naming no source.
        if (r.Dat == DAT_IDENTITY) memcpy(data, &host_->SourceIdentity(), sizeof(TW_IDENTITY));
        EXPECT_EQ(Call(r.Group, r.Dat, r.Msg, data), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
        const auto boxes = TakeErrorBoxes();
        // Has to stop the test on a mismatch, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::string(r.Text) + kSeqError);
    }
    TW_IDENTITY self = {};
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &self), TWRC_SUCCESS) << "still open and usable";
}

// The dialog is up but no picture is ready. Disabling is legal here and so is missing from the
// rows, while enabling, legal in state 4, is now refused.
TEST_F(TwainSourceManager, RefusesTripletsOutsideTheirStatesInState5) {
    OpenSource();
    Enable();
    const Refusal refusals[] = {
        {"enable again", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, "General failure in response to MSG_ENABLEDS.  "},
        {"image info", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, "General failure in transfer.  "},
        {"reset pending", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, "General failure in response to DAT_PENDINGXFER.  "},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Name);
        TW_USERINTERFACE ui = {TRUE, FALSE, host_->Window()};
        alignas(8) unsigned char data[1100] = {};
        // Enabling gets a filled structure with a real parent window, leaving the state as the
        // reason for the refusal.
        void* p = r.Dat == DAT_USERINTERFACE ? static_cast<void*>(&ui) : data;
        EXPECT_EQ(Call(r.Group, r.Dat, r.Msg, p), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
        const auto boxes = TakeErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::string(r.Text) + kSeqError);
    }
}

// For a message the data type does not know, the box names the data type. For a known message in
// the wrong state, such as MSG_DISABLEDS, it names the message.
TEST_F(TwainSourceManager, UnknownMessagesOfIdentityUserInterfaceAndStatusAreProtocolErrors) {
    OpenSource();
    const Refusal refusals[] = {
        {"identity set", DG_CONTROL, DAT_IDENTITY, MSG_SET, "General failure in response to DAT_IDENTITY.  "},
        {"ui only", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY,
         "General failure in response to DAT_USERINTERFACE.  "},
        {"status set", DG_CONTROL, DAT_STATUS, MSG_SET, "General failure in response to DAT_STATUS.  "},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Name);
        alignas(8) unsigned char data[256] = {};
        EXPECT_EQ(Call(r.Group, r.Dat, r.Msg, data), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
        const auto boxes = TakeErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::string(r.Text) + kBadProtocol);
    }
}

// An unknown message of a known data type shows a box, but a pair of group and data type that the
// source does not have only sets the condition code. DAT_IMAGEINFO is known in the image group and
// still unknown in the control group.
TEST_F(TwainSourceManager, UnknownGroupsAndDataTypesFailWithoutABox) {
    OpenSource();
    alignas(8) unsigned char data[256] = {};
    struct Case {
        const char* Name;
        TW_UINT32 Group;
        TW_UINT16 Dat;
        TW_UINT16 Msg;
    } cases[] = {
        {"audio group", DG_AUDIO, DAT_STATUS, MSG_GET},
        {"group 8", 8, DAT_IDENTITY, MSG_GET},
        {"status in the image group", DG_IMAGE, DAT_STATUS, MSG_GET},
        {"image info in the control group", DG_CONTROL, DAT_IMAGEINFO, MSG_GET},
        {"event without process event", DG_CONTROL, DAT_EVENT, MSG_GET},
        {"unknown data type", DG_IMAGE, 0x0177, MSG_GET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Call(c.Group, c.Dat, c.Msg, data), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    }
    // Nothing takes the boxes inside the loop, so this one check covers all the rows.
    EXPECT_TRUE(TakeErrorBoxes().empty());
}

TEST_F(TwainSourceManager, StatusReportsACodeOnceAndControlTripletsKeepIt) {
    OpenSource();
    TW_USERINTERFACE ui = {TRUE, FALSE, host_->Window()};
    // Disabling in state 4 is out of sequence and serves here only to leave a condition code
    // behind.
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
    TW_IDENTITY self = {};
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &self), TWRC_SUCCESS);
    EXPECT_EQ(Condition(), TWCC_SEQERROR) << "a successful control triplet keeps the failure's code";
    EXPECT_EQ(Condition(), TWCC_SUCCESS) << "reading the code forgets it";

    // Sets the code again, since the reads above have cleared it.
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
    TW_IMAGELAYOUT layout = {};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(Condition(), TWCC_SUCCESS) << "an image triplet starts from success";
    // Each of the two refused disables left a box, and their text is not under test here.
    TakeErrorBoxes();
}

// The source cannot take pictures without its dialog: asked for none, it shows it anyway,
// answers TWRC_CHECKSTATUS and is enabled (state 5), as TWAIN has such a source do.
TEST_F(TwainSourceManager, EnableWithoutInterfaceShowsTheDialogAndChecksStatus) {
    OpenSource();
    // The container is passed as null and allocated for the answer. The host owns it afterwards
    // and has to unlock and free it.
    TW_CAPABILITY controllable = {CAP_UICONTROLLABLE, 0, nullptr};
    ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &controllable), TWRC_SUCCESS);
    EXPECT_EQ(static_cast<TW_ONEVALUE*>(GlobalLock(controllable.hContainer))->Item, 0u) << "CAP_UICONTROLLABLE FALSE";
    GlobalUnlock(controllable.hContainer);
    GlobalFree(controllable.hContainer);
    ASSERT_EQ(host_->Enable(false), TWRC_CHECKSTATUS);
    EXPECT_EQ(Condition(), TWCC_SUCCESS);
    EXPECT_TRUE(TakeErrorBoxes().empty()) << "no box";
    HWND dialog = SourceDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));

    // State 5: enabling again is out of sequence; no picture is ready yet.
    EXPECT_EQ(host_->Enable(true), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TW_IMAGEINFO info = {};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // One box for the second enable and one for the image info. The list was empty before them.
    ASSERT_EQ(TakeErrorBoxes().size(), 2u);
    // Transfer in the dialog hands the host its pictures as after an enable with the dialog.
    StagePicture(MakeTestPicture(16, 8, 2), 0);
    // The staged picture has to be listed in the dialog before the click, or there is nothing to
    // transfer.
    ListStagedPictures();
    // Posted, not sent, so the call returns at once and the click is handled during the wait that
    // follows.
    PostMessageA(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY);
    // The same request was refused in state 5. It succeeds now because the notification marks
    // state 6.
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 16);
    // Disabling is accepted with a picture still pending, without ending the transfer first.
    EXPECT_EQ(host_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(host_->CloseSource(), TWRC_SUCCESS);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(TwainSourceManager, ProcessEventIsNotASourceEventWithoutDialog) {
    OpenSource();
    MSG message = {host_->Window(), WM_USER + 5, 0, 0, 0, {0, 0}};
    TW_EVENT event = {&message, MSG_NULL};
    EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    // In state 4 this triplet with MSG_GET is a sequence error, so the answer shows that the
    // message is recognised before the data type is looked at.
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT)
        << "recognised whatever the data type";
    Enable();
    // A key for the dialog is the dialog's; the manager and source mark it as handled.
    MSG key = {GetDlgItem(SourceDialog(), 1061), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    // Preset to a value other than MSG_NULL, so the check below proves that the field was written.
    TW_EVENT keyEvent = {&key, MSG_XFERREADY};
    EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &keyEvent), TWRC_DSEVENT);
    EXPECT_EQ(keyEvent.TWMessage, MSG_NULL);
}

TEST_F(TwainSourceManager, ClosingTheManagerFirstClosesTheSource) {
    OpenSource();
    Enable();
    // Fetched while the dialog exists, since it cannot be looked up once the source is closed.
    HWND dialog = SourceDialog();
    host_->CloseManager();  // Wine's manager closes the source with the MSG_CLOSEDSM argument
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(host_->Window()));
    EXPECT_TRUE(TakeErrorBoxes().empty());
    TwainHost next;
    ASSERT_TRUE(next.OpenManager());
    EXPECT_EQ(next.OpenSource(kSourceFamily), TWRC_SUCCESS) << "the source takes the next host";
}

TEST_F(TwainSourceManager, CallsFromAnotherHostChangeNothing) {
    OpenSource();
    Enable();
    // Another program's identity on calls that would show a box or change the state if
    // they were dispatched.
    TW_IDENTITY stranger = host_->AppIdentity();
    // Only the product name differs. The rest of the identity, its Id included, is still that of
    // the connected host.
    strcpy(stranger.ProductName, "another host");
    TW_IDENTITY target = host_->SourceIdentity();
    // The manager's entry point is called directly because calls made through the host object
    // carry its own identity.
    auto entry = reinterpret_cast<DSMENTRYPROC>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("twain_32.dll"), "DSM_Entry")));
    ASSERT_NE(entry, nullptr);
    TW_USERINTERFACE ui = {TRUE, FALSE, host_->Window()};
    // The return code alone proves little, as a second enable fails even for the connected host.
    // If dispatched, this call would leave a box and the disable after it would hide the dialog,
    // which is what the next checks look for.
    EXPECT_EQ(entry(&stranger, &target, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(entry(&stranger, &target, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
    EXPECT_TRUE(TakeErrorBoxes().empty()) << "nothing is dispatched for a stranger";
    EXPECT_TRUE(IsWindowVisible(SourceDialog())) << "still enabled";
    EXPECT_EQ(host_->Disable(), TWRC_SUCCESS) << "the connected host still drives the source";
}

}  // namespace
