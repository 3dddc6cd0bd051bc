// Every triplet of the source's dispatch tables with every message, in every state from
// 3 to 7, through Wine's source manager and through the tests' TWAIN 2 manager: the answer,
// the condition code, the error box and the state afterwards are those of the table below. State 3 is the source loaded but not
// opened; the manager passes nothing to a closed source, so that state is driven through
// the module's own entry point.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/twain/twain_fixture.h"

namespace {

using StateSet = unsigned;
constexpr StateSet States(int from, int to) {
    StateSet set = 0;
    for (int s = from; s <= to; ++s) set |= 1u << s;
    return set;
}
constexpr StateSet kAny = States(3, 7);
constexpr TW_UINT16 kAnyMessage = 0xFFFF;
constexpr int kSame = 0;       // the triplet leaves the state as it was
constexpr int kCycleEnd = -1;  // 5 inside a transfer cycle (one picture staged), otherwise unchanged

struct Rule {
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    StateSet Accepted;
    TW_UINT16 ReturnCode;   // when accepted
    int Leads;              // the state afterwards when accepted, or kSame / kCycleEnd
    TW_UINT16 OutsideCode;  // condition code outside the accepted states
};

// The accepted messages of each data argument type; any other message is a protocol error
// (with the triplet's error box) in every state. Outside its states a triplet is refused with
// the code of the last column and a box; the state never changes on a refusal.
const Rule kRules[] = {
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, kAny, TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, States(3, 3), TWRC_SUCCESS, 4, TWCC_SEQERROR},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, States(4, 7), TWRC_SUCCESS, 3, TWCC_SEQERROR},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, States(4, 4), TWRC_SUCCESS, 5, TWCC_SEQERROR},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, States(5, 7), TWRC_SUCCESS, 4, TWCC_SEQERROR},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_CONTROL, DAT_STATUS, MSG_GET, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, States(4, 7), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, States(6, 7), TWRC_SUCCESS, 5, TWCC_SEQERROR},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, kAny, TWRC_SUCCESS, kCycleEnd, 0},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETCURRENT, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GETCURRENT, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GETDEFAULT, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_XFERGROUP, MSG_RESET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_CONTROL, DAT_XFERGROUP, MSG_SET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, States(6, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETCURRENT, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, kAny, TWRC_SUCCESS, kSame, 0},
    // The first block of a memory transfer enters state 7; without a picture it fails.
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, States(6, 7), TWRC_SUCCESS, 7, TWCC_OPERATIONERROR},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, States(6, 7), TWRC_XFERDONE, kSame, TWCC_SEQERROR},
    // A file transfer is taken in any state, but outside states 6 and 7 no picture is
    // staged, so the copy fails.
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, States(6, 7), TWRC_XFERDONE, kSame, TWCC_OPERATIONERROR},
    // The palette is read from the staged picture: in states 4 and 5 there is none.
    {DG_IMAGE, DAT_PALETTE8, MSG_GET, States(6, 6), TWRC_SUCCESS, kSame, TWCC_OPERATIONERROR},
    {DG_IMAGE, DAT_PALETTE8, MSG_GETDEFAULT, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_IMAGE, DAT_PALETTE8, MSG_SET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_IMAGE, DAT_PALETTE8, MSG_RESET, States(4, 6), TWRC_SUCCESS, kSame, TWCC_SEQERROR},
    {DG_IMAGE, DAT_CIECOLOR, kAnyMessage, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_IMAGE, DAT_GRAYRESPONSE, kAnyMessage, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_IMAGE, DAT_RGBRESPONSE, kAnyMessage, kAny, TWRC_SUCCESS, kSame, 0},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, kAnyMessage, kAny, TWRC_SUCCESS, kSame, 0},
};

// The palette outside states 4 to 6 is out of sequence before anything is read.
TW_UINT16 OutsideCode(const Rule& rule, int state) {
    if (rule.DAT == DAT_PALETTE8 && (state == 3 || state == 7)) return TWCC_SEQERROR;
    return rule.OutsideCode;
}

struct TableDat {
    TW_UINT32 DG;
    TW_UINT16 DAT;
};

const TableDat kTableDats[] = {
    {DG_CONTROL, DAT_IDENTITY},     {DG_CONTROL, DAT_USERINTERFACE}, {DG_CONTROL, DAT_CAPABILITY},
    {DG_CONTROL, DAT_STATUS},       {DG_CONTROL, DAT_PENDINGXFERS},  {DG_CONTROL, DAT_SETUPMEMXFER},
    {DG_CONTROL, DAT_SETUPFILEXFER}, {DG_CONTROL, DAT_XFERGROUP},    {DG_CONTROL, DAT_ENTRYPOINT},    {DG_IMAGE, DAT_IMAGEINFO},
    {DG_IMAGE, DAT_IMAGELAYOUT},    {DG_IMAGE, DAT_IMAGEMEMXFER},    {DG_IMAGE, DAT_IMAGENATIVEXFER},
    {DG_IMAGE, DAT_IMAGEFILEXFER},  {DG_IMAGE, DAT_PALETTE8},        {DG_IMAGE, DAT_GRAYRESPONSE},
    {DG_IMAGE, DAT_RGBRESPONSE},    {DG_IMAGE, DAT_CIECOLOR},        {DG_IMAGE, DAT_JPEGCOMPRESSION},
};

const TW_UINT16 kMessages[] = {
    MSG_GET,       MSG_GETCURRENT, MSG_GETDEFAULT, MSG_GETFIRST,   MSG_GETNEXT,    MSG_SET,     MSG_RESET,
    MSG_QUERYSUPPORT, MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK, MSG_OPENDSM,  MSG_CLOSEDSM, MSG_OPENDS,
    MSG_CLOSEDS,   MSG_USERSELECT, MSG_DISABLEDS,  MSG_ENABLEDS,   MSG_ENABLEDSUIONLY, MSG_PROCESSEVENT, MSG_ENDXFER,
};

struct Expected {
    TW_UINT16 ReturnCode;
    TW_UINT16 Condition;
    bool Box;
    int StateAfter;
};

// The manager's entry in any state: the cells hand it a record of the right Size and no
// pointers, a bad value shown to nobody; the kept entry is there from MSG_OPENDS through
// the TWAIN 2 manager only.
Expected ExpectEntryPoint(TW_UINT16 msg, int state, ManagerKind manager) {
    if (msg == MSG_SET) return {TWRC_FAILURE, TWCC_BADVALUE, false, state};
    if (msg != MSG_GET) return {TWRC_FAILURE, TWCC_BADPROTOCOL, true, state};
    if (manager == ManagerKind::TwainDsm && state >= 4) return {TWRC_SUCCESS, TWCC_SUCCESS, false, state};
    return {TWRC_FAILURE, TWCC_SEQERROR, false, state};
}

// What the source answers to one triplet in a state, from the table.
Expected Expect(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, int state, ManagerKind manager) {
    // Recognised before dispatch: no dialog message of the host's window is the source's.
    if (msg == MSG_PROCESSEVENT) return {TWRC_NOTDSEVENT, TWCC_SUCCESS, false, state};
    if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT) return ExpectEntryPoint(msg, state, manager);
    // The TWAIN 2 manager opens and closes its sources itself: it refuses a second open
    // without passing it on, and unloads a closed source, whose condition then cannot be read.
    if (manager == ManagerKind::TwainDsm && state >= 4 && dg == DG_CONTROL && dat == DAT_IDENTITY) {
        if (msg == MSG_OPENDS) return {TWRC_FAILURE, TWCC_SUCCESS, false, state};
        if (msg == MSG_CLOSEDS) return {TWRC_SUCCESS, 0xFFFF, false, 3};
    }
    for (const Rule& rule : kRules) {
        if (rule.DG != dg || rule.DAT != dat || (rule.MSG != msg && rule.MSG != kAnyMessage)) continue;
        if ((rule.Accepted & (1u << state)) == 0) return {TWRC_FAILURE, OutsideCode(rule, state), true, state};
        int after = rule.Leads == kSame ? state : rule.Leads;
        if (rule.Leads == kCycleEnd) after = state == 6 || state == 7 ? 5 : state;
        return {rule.ReturnCode, TWCC_SUCCESS, false, after};
    }
    // Capabilities, identity, user interface and status with any other message, and every
    // other triplet of the tables with a message it does not take.
    return {TWRC_FAILURE, TWCC_BADPROTOCOL, true, state};
}

std::string Name(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, int state) {
    char text[64];
    std::snprintf(text, sizeof text, "DG %u DAT 0x%04X MSG 0x%04X in state %d", static_cast<unsigned>(dg), dat, msg,
                  state);
    return text;
}

using EntryProc = TW_UINT16(WINAPI*)(pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

constexpr int32_t kPictureWidth = 16;
constexpr int32_t kPictureHeight = 12;
constexpr size_t kPictureStride = 48;

struct MatrixCase {
    int State;
    ManagerKind Manager;
};

void PrintTo(const MatrixCase& c, std::ostream* out) {
    *out << "state " << c.State << " through " << TwainHost::ManagerFile(c.Manager);
}

class StateMatrix : public TwainSession, public ::testing::WithParamInterface<MatrixCase> {
protected:
    StateMatrix() { manager_ = GetParam().Manager; }

    void SetUp() override {
        TwainSession::SetUp();
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        hostFile_ = std::string(temp) + "matrix-host-file.bmp";
        DeleteFileA(hostFile_.c_str());
    }

    void TearDown() override {
        if (module_) {
            if (state3Open_) Direct(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
            FreeLibrary(module_);
        }
        TwainSession::TearDown();
        DeleteFileA(hostFile_.c_str());
    }

    // Brings a fresh session into the state; every state has the host's file name set.
    void ReachState(int state) {
        if (module_) {
            FreeLibrary(module_);
            module_ = nullptr;
            entry_ = nullptr;
        }
        host_ = MakeHost();
        ClearPictureFolder();
        // Boxes of tearing down the last session, whose source may have been closed
        // behind the manager's back, are not this cell's.
        TakeBoxes();
        if (state == 3) {
            module_ = LoadLibraryA(InstalledSourcePath().c_str());
            ASSERT_NE(module_, nullptr);
            entry_ = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module_, "DS_Entry")));
            ASSERT_NE(entry_, nullptr);
            // The file name outlives a close, so it is set in an open and closed again.
            TW_IDENTITY identity = {};
            ASSERT_EQ(Direct(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
            ASSERT_EQ(Direct(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity), TWRC_SUCCESS);
            state3Open_ = true;
            SetHostFile();
            ASSERT_EQ(Direct(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
            state3Open_ = false;
            return;
        }
        OpenSource();
        SetHostFile();
        if (state == 4) return;
        if (state == 5) {
            Enable();
            return;
        }
        StagePicture(MakeTestPicture(kPictureWidth, kPictureHeight, state), 0);
        TransferReady();
        if (state == 6) return;
        std::vector<uint8_t> row(kPictureStride);
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(row.size()), row.data()};
        ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    }

    // Brings the state about; boxes of the set-up itself are not the cells'.
    void Reach(int state) {
        ReachState(state);
        TakeBoxes();
    }

    void SetHostFile() {
        TW_SETUPFILEXFER setup = {};
        setup.Format = TWFF_BMP;
        std::snprintf(setup.FileName, sizeof setup.FileName, "%s", hostFile_.c_str());
        ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    }

    TW_UINT16 Direct(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        TW_IDENTITY origin = host_->AppIdentity();
        return entry_(&origin, dg, dat, msg, data);
    }

    // To the source: through the manager, or straight to its entry point in state 3.
    TW_UINT16 Send(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return entry_ ? Direct(dg, dat, msg, data) : Call(dg, dat, msg, data);
    }

    TW_UINT16 ReadCondition() {
        TW_STATUS status = {0xFFFF, 0};
        return Send(DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS ? status.ConditionCode : 0xFFFF;
    }

    // The state as the triplets show it, without changing it: the picture description
    // answers only in state 6, the pending count from state 4, the memory set-up up to
    // state 6, and the source dialog is shown from state 5 on.
    int ObservedState() {
        TW_IMAGEINFO info = {};
        TW_PENDINGXFERS pending = {};
        TW_SETUPMEMXFER setup = {};
        int state;
        if (Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS) {
            state = 6;
        } else if (Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending) != TWRC_SUCCESS) {
            state = 3;
        } else if (Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS) {
            state = 7;
        } else {
            HWND dialog = SourceDialog();
            state = dialog && IsWindowVisible(dialog) ? 5 : 4;
        }
        // The probes' own boxes, and whatever a closing source dialog leaves, are not checked here.
        TakeBoxes();
        ReadCondition();
        return state;
    }

    // Runs one triplet with data fit for it and checks answer, condition code and box.
    void Check(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, int state, const Expected& want) {
        SCOPED_TRACE(Name(dg, dat, msg, state));
        ReadCondition();  // reading it clears it
        TakeErrorBoxes();

        alignas(8) uint8_t data[4096] = {};
        std::vector<uint8_t> rows(kPictureStride);
        HGLOBAL container = nullptr;
        MSG hostMessage = {};
        hostMessage.hwnd = host_->Window();
        if (msg == MSG_PROCESSEVENT) {
            auto* event = reinterpret_cast<TW_EVENT*>(data);
            event->pEvent = &hostMessage;
            event->TWMessage = 0x7777;
        } else if (dat == DAT_IDENTITY) {
            *reinterpret_cast<TW_IDENTITY*>(data) = host_->SourceIdentity();
        } else if (dat == DAT_USERINTERFACE) {
            *reinterpret_cast<TW_USERINTERFACE*>(data) = {TRUE, FALSE, host_->Window()};
        } else if (dat == DAT_CAPABILITY) {
            container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
            auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(container));
            one->ItemType = TWTY_INT16;
            one->Item = 0xFFFFFFFF;
            GlobalUnlock(container);
            *reinterpret_cast<TW_CAPABILITY*>(data) = {CAP_XFERCOUNT, TWON_ONEVALUE, container};
        } else if (dat == DAT_ENTRYPOINT) {
            reinterpret_cast<TW_ENTRYPOINT*>(data)->Size = sizeof(TW_ENTRYPOINT);
        } else if (dat == DAT_SETUPFILEXFER) {
            reinterpret_cast<TW_SETUPFILEXFER*>(data)->Format = TWFF_BMP;
            std::snprintf(reinterpret_cast<TW_SETUPFILEXFER*>(data)->FileName, sizeof(TW_STR255), "%s",
                          hostFile_.c_str());
        } else if (dat == DAT_IMAGEMEMXFER) {
            reinterpret_cast<TW_IMAGEMEMXFER*>(data)->Memory = {TWMF_APPOWNS | TWMF_POINTER,
                                                                static_cast<TW_UINT32>(rows.size()), rows.data()};
        }

        const TW_UINT16 rc = Send(dg, dat, msg, data);
        const auto boxes = TakeErrorBoxes();
        const TW_UINT16 condition = ReadCondition();
        EXPECT_EQ(rc, want.ReturnCode);
        EXPECT_EQ(condition, want.Condition);
        EXPECT_EQ(boxes.size(), want.Box ? 1u : 0u);

        // What the host owns now.
        if (dat == DAT_CAPABILITY) {
            const auto& cap = *reinterpret_cast<TW_CAPABILITY*>(data);
            if (cap.hContainer && cap.hContainer != container) GlobalFree(cap.hContainer);
            GlobalFree(container);
        }
        if (dat == DAT_IMAGENATIVEXFER && rc == TWRC_XFERDONE) GlobalFree(*reinterpret_cast<TW_HANDLE*>(data));
    }

    std::string hostFile_;
    HMODULE module_ = nullptr;
    EntryProc entry_ = nullptr;
    bool state3Open_ = false;
};

// Every triplet that leaves the state as it is, in one session per state; the state is
// checked after each data argument type.
TEST_P(StateMatrix, TripletsAnswerAsTheirStatesSay) {
    const int state = GetParam().State;
    ASSERT_NO_FATAL_FAILURE(Reach(state));
    ASSERT_EQ(ObservedState(), state);
    for (const TableDat& td : kTableDats) {
        for (TW_UINT16 msg : kMessages) {
            const Expected want = Expect(td.DG, td.DAT, msg, state, GetParam().Manager);
            if (want.StateAfter != state) continue;  // a change of state has its own session
            Check(td.DG, td.DAT, msg, state, want);
        }
        ASSERT_EQ(ObservedState(), state) << "after the messages of DAT 0x" << std::hex << td.DAT;
    }
    // A data argument type of the other group's table, and a group the source lacks.
    for (const TableDat& td : kTableDats) {
        const TW_UINT32 other = td.DG == DG_CONTROL ? DG_IMAGE : DG_CONTROL;
        Check(other, td.DAT, MSG_GET, state, {TWRC_FAILURE, TWCC_BADPROTOCOL, false, state});
        Check(DG_AUDIO, td.DAT, MSG_GET, state, {TWRC_FAILURE, TWCC_BADPROTOCOL, false, state});
    }
    EXPECT_EQ(ObservedState(), state);
}

// Every triplet that changes the state, each from a fresh session in the state.
TEST_P(StateMatrix, TripletsThatChangeTheStateLeadWhereTheirStatesSay) {
    const int state = GetParam().State;
    for (const TableDat& td : kTableDats) {
        for (TW_UINT16 msg : kMessages) {
            const Expected want = Expect(td.DG, td.DAT, msg, state, GetParam().Manager);
            if (want.StateAfter == state) continue;
            ASSERT_NO_FATAL_FAILURE(Reach(state));
            Check(td.DG, td.DAT, msg, state, want);
            if (state == 3 && want.StateAfter == 4) state3Open_ = true;
            EXPECT_EQ(ObservedState(), want.StateAfter) << Name(td.DG, td.DAT, msg, state);
            if (state == 3) {
                if (state3Open_) Direct(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
                state3Open_ = false;
                TakeErrorBoxes();
            }
        }
    }
}

std::vector<MatrixCase> MatrixCases() {
    std::vector<MatrixCase> cases;
    for (ManagerKind manager : {ManagerKind::Twain32, ManagerKind::TwainDsm})
        for (int state = 3; state <= 7; ++state) cases.push_back({state, manager});
    return cases;
}

// The 1.x cases keep their names; the TWAIN 2 manager's carry its name.
INSTANTIATE_TEST_SUITE_P(States, StateMatrix, ::testing::ValuesIn(MatrixCases()),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) {
                             return "State" + std::to_string(info.param.State) +
                                    (info.param.Manager == ManagerKind::TwainDsm ? "ThroughTwainDsm" : "");
                         });

}  // namespace
