// Every capability with every message, through Wine's source manager.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/twain/twain_fixture.h"

namespace {

// The text that goes with TWCC_BADPROTOCOL. It is compared whole, so the two spaces after the
// period count.
constexpr char kCapsBox[] = "General failure in response to DAT_CAPS.  Bad protocol error.";

// The first three name the container of a successful answer. The last two are both failures:
// kUnsupported gives TWCC_CAPUNSUPPORTED without a box, kRefused gives TWCC_BADPROTOCOL with one
// box.
enum Kind { kOne, kEnum, kArray, kUnsupported, kRefused };

// Built with braces in member order, and members left out stay 0: {kArray, TWTY_UINT16, 18} puts
// 18 into Value, where an array's item count is looked for.
struct Expect {
    Kind What;
    TW_UINT16 ItemType = 0;
    TW_UINT32 Value = 0;  // one value's Item; enumeration's CurrentIndex; array's NumItems
    // Default and Items are compared for kEnum alone; the other kinds leave them at 0.
    TW_UINT32 Default = 0;
    TW_UINT32 Items = 0;
};

// The item is the raw 32 bits of the container, so a negative or fixed-point value has to be given
// as its bit pattern.
Expect One(TW_UINT16 type, TW_UINT32 item) { return {kOne, type, item}; }
Expect Enum(TW_UINT32 current, TW_UINT32 def, TW_UINT32 items) { return {kEnum, TWTY_UINT16, current, def, items}; }
const Expect kUnsup{kUnsupported};
const Expect kRefuse{kRefused};
// The count -1 with its sign carried through all 32 bits; 0x0000FFFF would not match.
const TW_UINT32 kMinusOne = 0xFFFFFFFF;
const TW_UINT32 k300 = 300;  // whole part in the low 16 bits, fraction 0

// The four answers stand in the order in which the messages are sent, with the reset last because
// it can change the current value.
struct Row {
    const char* Name;
    TW_UINT16 Cap;
    Expect Get, GetCurrent, GetDefault, Reset;
};

// The values are those of a source just opened. ICAP_UNITS shows why the order matters: it starts
// at index 0 while its default is 5, so the three gets see 0 as current and the reset then answers
// 5.
const Row kTable[] = {
    {"CAP_XFERCOUNT", CAP_XFERCOUNT, One(TWTY_INT16, kMinusOne), One(TWTY_INT16, kMinusOne),
     One(TWTY_INT16, kMinusOne), One(TWTY_INT16, kMinusOne)},
    {"ICAP_COMPRESSION", ICAP_COMPRESSION, One(TWTY_UINT16, 0), One(TWTY_UINT16, 0), One(TWTY_UINT16, 0), kRefuse},
    {"ICAP_PIXELTYPE", ICAP_PIXELTYPE, One(TWTY_UINT16, 2), One(TWTY_UINT16, 2), One(TWTY_UINT16, 2),
     One(TWTY_UINT16, 2)},
    {"ICAP_UNITS", ICAP_UNITS, Enum(0, 5, 6), Enum(0, 5, 6), Enum(0, 5, 6), Enum(5, 5, 6)},
    {"ICAP_XFERMECH", ICAP_XFERMECH, Enum(0, 0, 3), Enum(0, 0, 3), Enum(0, 0, 3), Enum(0, 0, 3)},
    {"CAP_FEEDERENABLED", CAP_FEEDERENABLED, kUnsup, kUnsup, kUnsup, kUnsup},
    {"CAP_SUPPORTEDCAPS", CAP_SUPPORTEDCAPS, {kArray, TWTY_UINT16, 18}, {kArray, TWTY_UINT16, 18},
     {kArray, TWTY_UINT16, 18}, kRefuse},
    {"CAP_UICONTROLLABLE", CAP_UICONTROLLABLE, One(TWTY_BOOL, 0), One(TWTY_BOOL, 0), One(TWTY_BOOL, 0), kRefuse},
    {"CAP_DEVICEONLINE", CAP_DEVICEONLINE, One(TWTY_BOOL, 1), One(TWTY_BOOL, 1), One(TWTY_BOOL, 1), kUnsup},
    // 6.0 and 4.0: the whole part in the low 16 bits, fraction 0.
    {"ICAP_PHYSICALWIDTH", ICAP_PHYSICALWIDTH, One(TWTY_FIX32, 6), One(TWTY_FIX32, 6), One(TWTY_FIX32, 6), kRefuse},
    {"ICAP_PHYSICALHEIGHT", ICAP_PHYSICALHEIGHT, One(TWTY_FIX32, 4), One(TWTY_FIX32, 4), One(TWTY_FIX32, 4),
     kRefuse},
    {"ICAP_XNATIVERESOLUTION", ICAP_XNATIVERESOLUTION, One(TWTY_FIX32, k300), kUnsup, kUnsup, kUnsup},
    {"ICAP_YNATIVERESOLUTION", ICAP_YNATIVERESOLUTION, One(TWTY_FIX32, k300), kUnsup, kUnsup, kUnsup},
    {"ICAP_XRESOLUTION", ICAP_XRESOLUTION, One(TWTY_FIX32, k300), One(TWTY_FIX32, k300), One(TWTY_FIX32, k300),
     One(TWTY_FIX32, k300)},
    {"ICAP_YRESOLUTION", ICAP_YRESOLUTION, One(TWTY_FIX32, k300), One(TWTY_FIX32, k300), One(TWTY_FIX32, k300),
     One(TWTY_FIX32, k300)},
    {"ICAP_BITORDER", ICAP_BITORDER, One(TWTY_UINT16, 1), One(TWTY_UINT16, 1), One(TWTY_UINT16, 1),
     One(TWTY_UINT16, 1)},
    {"ICAP_PIXELFLAVOR", ICAP_PIXELFLAVOR, One(TWTY_UINT16, 0), One(TWTY_UINT16, 0), One(TWTY_UINT16, 0),
     One(TWTY_UINT16, 0)},
    {"ICAP_PLANARCHUNKY", ICAP_PLANARCHUNKY, One(TWTY_UINT16, 0), One(TWTY_UINT16, 0), One(TWTY_UINT16, 0), kRefuse},
    {"ICAP_BITDEPTH", ICAP_BITDEPTH, One(TWTY_UINT16, 8), One(TWTY_UINT16, 8), One(TWTY_UINT16, 8),
     One(TWTY_UINT16, 8)},
    // BMP (2) is the one file format the source writes.
    {"ICAP_IMAGEFILEFORMAT", ICAP_IMAGEFILEFORMAT, One(TWTY_UINT16, 2), One(TWTY_UINT16, 2), One(TWTY_UINT16, 2),
     One(TWTY_UINT16, 2)},
    {"CAP_INDICATORS (not in the table)", CAP_INDICATORS, kUnsup, kUnsup, kUnsup, kUnsup},
};

// A container of the host's, allocated as a host would.
HGLOBAL OneValue(TW_UINT16 type, TW_UINT32 item) {
    // GHND gives a movable, zeroed block, so the handle must be locked to get a pointer. The block
    // passes to the caller, and Set frees it once it has been sent.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    // The item is stored as given, whatever the type says. A TW_INT16 of -1 cast to TW_UINT16
    // arrives here as 0x0000FFFF.
    one->Item = item;
    GlobalUnlock(h);
    return h;
}

// A numItems of 0xFFFFFFFF means "count the list". Any other number goes into the header as it is,
// so a test can claim 5000 items in a block that holds one.
HGLOBAL Enumeration(std::vector<TW_UINT16> items, TW_UINT32 current, TW_UINT32 numItems = 0xFFFFFFFF) {
    // Sized from the offset of ItemList, so the block holds the head and the given 16-bit items
    // with nothing to spare: one item takes 14 + 2 = 16 bytes.
    HGLOBAL h = GlobalAlloc(GHND, offsetof(TW_ENUMERATION, ItemList) + items.size() * 2);
    auto* e = static_cast<TW_ENUMERATION*>(GlobalLock(h));
    e->ItemType = TWTY_UINT16;
    e->NumItems = numItems == 0xFFFFFFFF ? static_cast<TW_UINT32>(items.size()) : numItems;
    e->CurrentIndex = current;
    e->DefaultIndex = 0;
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (!items.empty()) memcpy(reinterpret_cast<char*>(e) + offsetof(TW_ENUMERATION, ItemList), items.data(), items.size() * 2);
    GlobalUnlock(h);
    return h;
}

// Each test gets a fresh fixture with the source open but not yet enabled. The helpers send one
// DAT_CAPABILITY message each and free the containers they receive or are given, so the tests hold
// on to no handles of their own.
class TwainCapabilities : public TwainSession {
protected:
    void SetUp() override {
        // The base set-up has to be called by hand, since this override replaces it, and it must
        // come before the source is opened.
        TwainSession::SetUp();
        OpenSource();
    }

    // Asks for a capability and checks the answer against the expectation.
    void ExpectAnswer(TW_UINT16 capId, TW_UINT16 msg, const Expect& expect) {
        // A recognisable value that is no real handle. If it is still there afterwards, the source
        // wrote no container; it must never be locked or freed.
        HGLOBAL sentinel = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A));
        TW_CAPABILITY cap = {capId, 0, sentinel};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
        // The condition code belongs to the last operation, so it is fetched before anything else
        // is asked of the source.
        const TW_UINT16 cc = Condition();
        // Collected ahead of the switch because the silent outcomes are checked too: an
        // unsupported capability and a successful answer must show no box.
        const auto boxes = TakeErrorBoxes();
        switch (expect.What) {
        case kUnsupported:
            EXPECT_EQ(rc, TWRC_FAILURE);
            EXPECT_EQ(cc, TWCC_CAPUNSUPPORTED);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(cap.hContainer, sentinel) << "the host's handle is left alone";
            return;
        case kRefused:
            EXPECT_EQ(rc, TWRC_FAILURE);
            EXPECT_EQ(cc, TWCC_BADPROTOCOL);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], kCapsBox);
            return;
        default:
            break;
        }
        // From here on the container is read, so a wrong result has to stop the check. ASSERT
        // leaves this helper only; the calling test goes on with its next message.
        ASSERT_EQ(rc, TWRC_SUCCESS);
        EXPECT_EQ(cc, TWCC_SUCCESS);
        EXPECT_TRUE(boxes.empty());
        // With the sentinel still in place, the lock below would be given a handle that does not
        // exist.
        ASSERT_NE(cap.hContainer, sentinel);
        const auto* memory = static_cast<const char*>(GlobalLock(cap.hContainer));
        ASSERT_NE(memory, nullptr);
        if (expect.What == kOne) {
            EXPECT_EQ(cap.ConType, TWON_ONEVALUE);
            const auto* one = reinterpret_cast<const TW_ONEVALUE*>(memory);
            EXPECT_EQ(one->ItemType, expect.ItemType);
            // All 32 bits are compared, also for 16-bit types, so a count of -1 must come back as
            // 0xFFFFFFFF.
            EXPECT_EQ(one->Item, expect.Value);
        } else if (expect.What == kEnum) {
            EXPECT_EQ(cap.ConType, TWON_ENUMERATION);
            const auto* e = reinterpret_cast<const TW_ENUMERATION*>(memory);
            EXPECT_EQ(e->ItemType, TWTY_UINT16);
            // Indexes are compared, not values. They are the same number here because the items
            // are checked below to be 0, 1, 2 and so on: index 5 of ICAP_UNITS is the value 5,
            // TWUN_PIXELS.
            EXPECT_EQ(e->CurrentIndex, expect.Value);
            EXPECT_EQ(e->DefaultIndex, expect.Default);
            ASSERT_EQ(e->NumItems, expect.Items);
            // Guards the loop below, which trusts NumItems: the 6 units need 14 + 12 = 26 bytes.
            ASSERT_GE(GlobalSize(cap.hContainer), offsetof(TW_ENUMERATION, ItemList) + 2 * e->NumItems);
            // ItemList is declared as bytes, so the 16-bit items are reached through its offset.
            const auto* items = reinterpret_cast<const TW_UINT16*>(memory + offsetof(TW_ENUMERATION, ItemList));
            for (TW_UINT32 i = 0; i < e->NumItems; ++i) EXPECT_EQ(items[i], i) << "items are 0, 1, 2, ...";
        } else {
            EXPECT_EQ(cap.ConType, TWON_ARRAY);
            const auto* a = reinterpret_cast<const TW_ARRAY*>(memory);
            EXPECT_EQ(a->ItemType, expect.ItemType);
            // The array's contents are left to the test of the supported list; here its type and
            // length are enough.
            EXPECT_EQ(a->NumItems, expect.Value);
        }
        GlobalUnlock(cap.hContainer);
        GlobalFree(cap.hContainer);  // the host owns the answer
    }

    // Sets a capability with a container of the host's; returns rc and fills *cc.
    TW_UINT16 Set(TW_UINT16 capId, TW_UINT16 conType, HGLOBAL container, TW_UINT16* cc = nullptr) {
        // Takes over the container: it is freed below whatever the source answers, so a caller
        // must not use or free it again. A handle that is already freed must not come through
        // here.
        TW_CAPABILITY cap = {capId, conType, container};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        // Fetched even when the caller does not want it, so the call sequence is the same for all
        // callers.
        const TW_UINT16 code = Condition();
        if (cc) *cc = code;
        EXPECT_EQ(cap.hContainer, container) << "the source never frees or replaces the host's container";
        if (container) GlobalFree(container);
        return rc;
    }

    // For capabilities whose MSG_GET answers with a one value; the container type is not checked,
    // so an enumeration would be misread. The item is copied out before the block is unlocked and
    // freed.
    TW_UINT32 CurrentOneValue(TW_UINT16 capId) {
        TW_CAPABILITY cap = {capId, 0, nullptr};
        EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
        const TW_UINT32 item = static_cast<TW_ONEVALUE*>(GlobalLock(cap.hContainer))->Item;
        GlobalUnlock(cap.hContainer);
        GlobalFree(cap.hContainer);
        return item;
    }

    // The counterpart for ICAP_UNITS and ICAP_XFERMECH, which answer with an enumeration. As their
    // items equal their indexes, callers compare the result directly with TWUN_ and TWSX_
    // constants.
    TW_UINT32 CurrentIndex(TW_UINT16 capId) {
        TW_CAPABILITY cap = {capId, 0, nullptr};
        EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
        const TW_UINT32 index = static_cast<TW_ENUMERATION*>(GlobalLock(cap.hContainer))->CurrentIndex;
        GlobalUnlock(cap.hContainer);
        GlobalFree(cap.hContainer);
        return index;
    }
};

TEST_F(TwainCapabilities, EveryCapabilityAnswersEveryGetAndResetAsItsRowSays) {
    // All rows share one open source, so what a reset changes stays changed for the rows after it:
    // the units remain at index 5 from their row on.
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.Name);
        {
            // The block ends the trace with its message; otherwise the names would pile up in
            // later failures.
            SCOPED_TRACE("MSG_GET");
            ExpectAnswer(row.Cap, MSG_GET, row.Get);
        }
        {
            SCOPED_TRACE("MSG_GETCURRENT");
            ExpectAnswer(row.Cap, MSG_GETCURRENT, row.GetCurrent);
        }
        {
            SCOPED_TRACE("MSG_GETDEFAULT");
            ExpectAnswer(row.Cap, MSG_GETDEFAULT, row.GetDefault);
        }
        {
            SCOPED_TRACE("MSG_RESET");
            ExpectAnswer(row.Cap, MSG_RESET, row.Reset);
        }
    }
}

TEST_F(TwainCapabilities, EveryCapabilityAnswersMsgSetAsItsRowSays) {
    // One container per capability, all sent as TWTY_UINT16 whatever the published type. The table
    // is about whether the set is accepted, not about what is stored.
    struct SetRow {
        const char* Name;
        TW_UINT16 Cap;
        TW_UINT32 Value;
        // Accepted does not mean taken over: 0 for CAP_DEVICEONLINE, 100 for the resolutions and 1
        // for ICAP_PIXELFLAVOR all succeed, yet the checks after the loop still find 1, 300 and 0.
        Kind What;  // kOne: accepted
    } rows[] = {
        {"CAP_XFERCOUNT", CAP_XFERCOUNT, 3, kOne},
        {"ICAP_COMPRESSION", ICAP_COMPRESSION, 0, kRefused},
        {"ICAP_PIXELTYPE", ICAP_PIXELTYPE, 2, kOne},
        {"ICAP_UNITS", ICAP_UNITS, 5, kOne},
        {"ICAP_XFERMECH", ICAP_XFERMECH, 1, kOne},
        {"CAP_FEEDERENABLED", CAP_FEEDERENABLED, 1, kUnsupported},
        {"CAP_SUPPORTEDCAPS", CAP_SUPPORTEDCAPS, 0, kRefused},
        {"CAP_UICONTROLLABLE", CAP_UICONTROLLABLE, 1, kRefused},
        {"CAP_DEVICEONLINE", CAP_DEVICEONLINE, 0, kOne},
        {"ICAP_PHYSICALWIDTH", ICAP_PHYSICALWIDTH, 6, kRefused},
        {"ICAP_PHYSICALHEIGHT", ICAP_PHYSICALHEIGHT, 4, kRefused},
        {"ICAP_XNATIVERESOLUTION", ICAP_XNATIVERESOLUTION, 100, kOne},
        {"ICAP_YNATIVERESOLUTION", ICAP_YNATIVERESOLUTION, 100, kOne},
        {"ICAP_XRESOLUTION", ICAP_XRESOLUTION, 100, kOne},
        {"ICAP_YRESOLUTION", ICAP_YRESOLUTION, 100, kOne},
        {"ICAP_BITORDER", ICAP_BITORDER, 1, kOne},
        {"ICAP_PIXELFLAVOR", ICAP_PIXELFLAVOR, 1, kOne},
        {"ICAP_PLANARCHUNKY", ICAP_PLANARCHUNKY, 0, kRefused},
        {"ICAP_BITDEPTH", ICAP_BITDEPTH, 8, kOne},
        {"ICAP_IMAGEFILEFORMAT", ICAP_IMAGEFILEFORMAT, TWFF_BMP, kOne},
        {"CAP_INDICATORS", CAP_INDICATORS, 1, kUnsupported},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TW_UINT16 cc = 0;
        const TW_UINT16 rc = Set(row.Cap, TWON_ONEVALUE, OneValue(TWTY_UINT16, row.Value), &cc);
        const auto boxes = TakeErrorBoxes();
        // An accepted set is judged by its return code and the absence of a box; the condition
        // code matters for the two failures.
        if (row.What == kOne) {
            EXPECT_EQ(rc, TWRC_SUCCESS);
            EXPECT_TRUE(boxes.empty());
        } else if (row.What == kRefused) {
            EXPECT_EQ(rc, TWRC_FAILURE);
            EXPECT_EQ(cc, TWCC_BADPROTOCOL);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], kCapsBox);
        } else {
            EXPECT_EQ(rc, TWRC_FAILURE);
            EXPECT_EQ(cc, TWCC_CAPUNSUPPORTED);
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The fixed values did not move.
    EXPECT_EQ(CurrentOneValue(CAP_DEVICEONLINE), 1u);
    // The host sent 100 and was told it succeeded, so a host has to read the value back to learn
    // the real resolution.
    EXPECT_EQ(CurrentOneValue(ICAP_XRESOLUTION), k300);
    EXPECT_EQ(CurrentOneValue(ICAP_PIXELFLAVOR), 0u);
}

// The item type of each listed capability as the TWAIN specification publishes it.
TW_UINT16 PublishedItemType(TW_UINT16 capId) {
    // The count is signed because -1 is one of its values. The sizes and resolutions are
    // fixed-point numbers, and the rest falls to the default.
    switch (capId) {
    case CAP_XFERCOUNT: return TWTY_INT16;
    case CAP_UICONTROLLABLE:
    case CAP_DEVICEONLINE: return TWTY_BOOL;
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT:
    case ICAP_XNATIVERESOLUTION:
    case ICAP_YNATIVERESOLUTION:
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: return TWTY_FIX32;
    default: return TWTY_UINT16;  // the enumerated capabilities and the bit depth
    }
}

TEST_F(TwainCapabilities, SupportedCapsListsOnlyWhatAnswersWithItsPublishedType) {
    TW_CAPABILITY cap = {CAP_SUPPORTEDCAPS, 0, nullptr};
    ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    const auto* array = static_cast<const TW_ARRAY*>(GlobalLock(cap.hContainer));
    ASSERT_EQ(array->NumItems, 18u);
    // 18 identifiers of 2 bytes each make 36 bytes after the head; checked before they are read.
    ASSERT_GE(GlobalSize(cap.hContainer), offsetof(TW_ARRAY, ItemList) + 36);
    const auto* items = reinterpret_cast<const TW_UINT16*>(reinterpret_cast<const char*>(array) + offsetof(TW_ARRAY, ItemList));
    // Copied out, as the container is freed before the list is compared and walked.
    const std::vector<TW_UINT16> got(items, items + 18);
    GlobalUnlock(cap.hContainer);
    GlobalFree(cap.hContainer);
    // The supported rows of kTable without CAP_SUPPORTEDCAPS itself: 21 rows, less the 2
    // unsupported ones and this one, make 18. Vectors compare item by item, so the order is part
    // of the expectation.
    const std::vector<TW_UINT16> expected = {
        CAP_DEVICEONLINE, CAP_XFERCOUNT, CAP_UICONTROLLABLE, ICAP_COMPRESSION, ICAP_PLANARCHUNKY,
        ICAP_PHYSICALHEIGHT, ICAP_PHYSICALWIDTH, ICAP_PIXELFLAVOR, ICAP_BITDEPTH, ICAP_BITORDER,
        ICAP_PIXELTYPE, ICAP_UNITS, ICAP_XFERMECH, ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION,
        ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_IMAGEFILEFORMAT};
    EXPECT_EQ(got, expected);
    // A host asks each listed capability: every one answers, in its published type.
    for (TW_UINT16 listed : got) {
        SCOPED_TRACE(listed);
        TW_CAPABILITY one = {listed, 0, nullptr};
        // The streamed Condition() runs only when the assertion fails, so a passing loop sends no
        // extra query.
        ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &one), TWRC_SUCCESS) << "condition " << Condition();
        // The cast also serves ICAP_UNITS and ICAP_XFERMECH, which answer with enumerations,
        // because ItemType is the first field of either container. Nothing past it may be read
        // through this pointer.
        EXPECT_EQ(static_cast<const TW_ONEVALUE*>(GlobalLock(one.hContainer))->ItemType, PublishedItemType(listed));
        GlobalUnlock(one.hContainer);
        GlobalFree(one.hContainer);
    }
}

TEST_F(TwainCapabilities, TransferCountKeepsAllowedValuesAndRefusesOthersWithABox) {
    EXPECT_EQ(CurrentOneValue(CAP_XFERCOUNT), kMinusOne);
    EXPECT_EQ(Set(CAP_XFERCOUNT, TWON_ONEVALUE, OneValue(TWTY_INT16, 5)), TWRC_SUCCESS);
    EXPECT_EQ(CurrentOneValue(CAP_XFERCOUNT), 5u);
    // The allowed range is -1 to 1000 with both ends included; 1001 and -2 lie just outside it.
    struct Case {
        TW_INT16 Value;
        bool Allowed;
    } cases[] = {{1000, true}, {-1, true}, {1001, false}, {-2, false}, {0, true}};
    // Follows the last accepted count. The source holds 5 at this point, not -1, so the first case
    // has to be an allowed one: it sets this variable before the first comparison.
    TW_UINT32 current = kMinusOne;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        TW_UINT16 cc = 0;
        const TW_UINT16 rc =
            Set(CAP_XFERCOUNT, TWON_ONEVALUE, OneValue(TWTY_INT16, static_cast<TW_UINT16>(c.Value)), &cc);
        // TakeBoxes gives caption, text and owner, which this refusal needs: its box differs from
        // the general failure box in caption and text.
        const auto boxes = TakeBoxes();
        if (c.Allowed) {
            EXPECT_EQ(rc, TWRC_SUCCESS);
            EXPECT_TRUE(boxes.empty());
            // Widened with its sign: -1 is sent as 0x0000FFFF but must read back as 0xFFFFFFFF, so
            // the source has to treat the low 16 bits as signed.
            current = static_cast<TW_UINT32>(static_cast<TW_INT32>(c.Value));
        } else {
            EXPECT_EQ(rc, TWRC_FAILURE);
            EXPECT_EQ(cc, TWCC_BADVALUE);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Caption, "MSG_SET - CAP_XFERCOUNT");
            EXPECT_EQ(boxes[0].Text, "IsCapAllowed");
            // No owner window: the source has not been enabled in this test.
            EXPECT_EQ(boxes[0].Owner, nullptr);
        }
        EXPECT_EQ(CurrentOneValue(CAP_XFERCOUNT), current) << "a refused count is never stored";
    }
    // A reset answers with a container just as a get does, and the host has to free it.
    TW_CAPABILITY reset = {CAP_XFERCOUNT, 0, nullptr};
    ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset), TWRC_SUCCESS);
    GlobalFree(reset.hContainer);
    EXPECT_EQ(CurrentOneValue(CAP_XFERCOUNT), kMinusOne);
}

TEST_F(TwainCapabilities, UnitsTakeOnlyPixels) {
    TW_UINT16 cc = 0;
    // Inches are what the units start at, and still a host may not set them. The refused set
    // leaves index 0 in place.
    EXPECT_EQ(Set(ICAP_UNITS, TWON_ONEVALUE, OneValue(TWTY_UINT16, TWUN_INCHES), &cc), TWRC_FAILURE);
    EXPECT_EQ(cc, TWCC_BADVALUE);
    EXPECT_EQ(CurrentIndex(ICAP_UNITS), TWUN_INCHES);
    EXPECT_EQ(Set(ICAP_UNITS, TWON_ONEVALUE, OneValue(TWTY_UINT16, TWUN_PIXELS)), TWRC_SUCCESS);
    EXPECT_EQ(CurrentIndex(ICAP_UNITS), TWUN_PIXELS);

    // The reset goes to the default, index 5, and not back to the inches the session began with,
    // so the lists below start from pixels.
    TW_CAPABILITY reset = {ICAP_UNITS, 0, nullptr};
    ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset), TWRC_SUCCESS);
    GlobalFree(reset.hContainer);
    // Any non-empty list makes the units pixels; an empty one changes nothing.
    EXPECT_EQ(Set(ICAP_UNITS, TWON_ENUMERATION, Enumeration({}, 0)), TWRC_SUCCESS);
    EXPECT_EQ(CurrentIndex(ICAP_UNITS), TWUN_PIXELS);
    EXPECT_EQ(Set(ICAP_UNITS, TWON_ENUMERATION, Enumeration({TWUN_CENTIMETERS}, 0)), TWRC_SUCCESS);
    EXPECT_EQ(CurrentIndex(ICAP_UNITS), TWUN_PIXELS);
    // Covers the refused inches as well: unlike a refused transfer count, they give a bad value
    // without a box.
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(TwainCapabilities, TransferMechanismTakesZeroToTwoAndIgnoresTheRest) {
    EXPECT_EQ(Set(ICAP_XFERMECH, TWON_ONEVALUE, OneValue(TWTY_UINT16, TWSX_MEMORY)), TWRC_SUCCESS);
    EXPECT_EQ(CurrentIndex(ICAP_XFERMECH), TWSX_MEMORY);
    // A value above 2 is dropped although the call succeeds, so the memory mechanism set before
    // stays.
    EXPECT_EQ(Set(ICAP_XFERMECH, TWON_ONEVALUE, OneValue(TWTY_UINT16, 5)), TWRC_SUCCESS);
    EXPECT_EQ(CurrentIndex(ICAP_XFERMECH), TWSX_MEMORY) << "5 is not stored";
    // From an enumeration the current index itself names the mechanism.
    EXPECT_EQ(Set(ICAP_XFERMECH, TWON_ENUMERATION, Enumeration({TWSX_MEMORY, TWSX_FILE, TWSX_NATIVE}, 1)),
              TWRC_SUCCESS);
    EXPECT_EQ(CurrentIndex(ICAP_XFERMECH), TWSX_FILE);
    // The container type alone decides here. The block is really a one value of 0; had it been
    // read, the mechanism would have gone back to TWSX_NATIVE.
    EXPECT_EQ(Set(ICAP_XFERMECH, TWON_ARRAY, OneValue(TWTY_UINT16, 0)), TWRC_SUCCESS) << "other containers: no effect";
    EXPECT_EQ(CurrentIndex(ICAP_XFERMECH), TWSX_FILE);
}

TEST_F(TwainCapabilities, PixelTypeBitOrderAndBitDepthAcceptOnlyTheirValue) {
    struct Case {
        const char* Name;
        TW_UINT16 Cap;
        // A value the capability must refuse when it comes as a one value.
        TW_UINT32 Bad;
        const char* BoxCaption;  // null: no box
    } cases[] = {
        {"pixel type", ICAP_PIXELTYPE, TWPT_GRAY, "MSG_SET - ICAP_PIXELTYPE"},
        {"bit order", ICAP_BITORDER, TWBO_LSBFIRST, "MSG_SET - ICAP_BITORDER"},
        {"bit depth", ICAP_BITDEPTH, 16, nullptr},
        {"file format TIFF", ICAP_IMAGEFILEFORMAT, 0, nullptr},
        {"file format JFIF", ICAP_IMAGEFILEFORMAT, 4, nullptr},
    };
    // All five give the same return and condition codes; only pixel type and bit order also tell
    // the user with a box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TW_UINT16 cc = 0;
        EXPECT_EQ(Set(c.Cap, TWON_ONEVALUE, OneValue(TWTY_UINT16, c.Bad), &cc), TWRC_FAILURE);
        EXPECT_EQ(cc, TWCC_BADVALUE);
        const auto boxes = TakeBoxes();
        if (c.BoxCaption) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Caption, c.BoxCaption);
            EXPECT_EQ(boxes[0].Text, "IsCapAllowed");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The same gray that was refused above as a one value passes as a list, because the list is
    // not looked at; the current type stays RGB.
    EXPECT_EQ(Set(ICAP_PIXELTYPE, TWON_ENUMERATION, Enumeration({TWPT_GRAY}, 0)), TWRC_SUCCESS)
        << "a pixel type list is accepted without effect";
    EXPECT_EQ(CurrentOneValue(ICAP_PIXELTYPE), TWPT_RGB);
}

TEST_F(TwainCapabilities, OtherMessagesAreRefusedForEveryCapability) {
    // These stand for a one value, an enumeration and an unsupported capability. CAP_INDICATORS
    // gives TWCC_BADPROTOCOL here, not TWCC_CAPUNSUPPORTED, so an unknown message counts before an
    // unknown capability.
    for (TW_UINT16 capId : {CAP_XFERCOUNT, ICAP_UNITS, CAP_INDICATORS}) {
        for (TW_UINT16 msg : {MSG_QUERYSUPPORT, MSG_GETFIRST, MSG_GETNEXT}) {
            SCOPED_TRACE(testing::Message() << "cap " << capId << " msg " << msg);
            TW_CAPABILITY cap = {capId, 0, nullptr};
            EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap), TWRC_FAILURE);
            EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
            const auto boxes = TakeErrorBoxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], kCapsBox);
        }
    }
}

TEST_F(TwainCapabilities, SetIsAcceptedInEveryState) {
    // Builds a new container for each call, since Set frees the one it is given. A different count
    // each time shows that every set was really made.
    auto setCount = [&](TW_INT16 count) {
        return Set(CAP_XFERCOUNT, TWON_ONEVALUE, OneValue(TWTY_INT16, static_cast<TW_UINT16>(count)));
    };
    EXPECT_EQ(setCount(4), TWRC_SUCCESS);
    Enable();
    EXPECT_EQ(setCount(5), TWRC_SUCCESS);
    StagePicture(MakeTestPicture(64, 48, 1), 0);
    ListStagedPictures();
    HWND transfer = GetDlgItem(SourceDialog(), 1061);
    // Posted rather than sent, so this call returns at once and the click is handled while the
    // messages are pumped.
    PostMessageA(transfer, BM_CLICK, 0, 0);
    // The transfer below is valid only after the source has announced a picture, so the test
    // cannot go on without it.
    ASSERT_EQ(host_->WaitForNotification(10000), MSG_XFERREADY);
    EXPECT_EQ(setCount(6), TWRC_SUCCESS);
    // State 7: one strip of a memory transfer.
    std::vector<uint8_t> buffer(65535);
    TW_IMAGEMEMXFER xfer = {};
    // The flags say that the memory belongs to the host and is passed as a plain pointer, so the
    // buffer must outlive the call.
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
    // 64 pixels of 3 bytes make rows of 192 bytes, so two rows are 384 of the picture's 48 rows.
    // The source must answer TWRC_SUCCESS rather than TWRC_XFERDONE, which keeps the transfer open
    // for the next set.
    xfer.Memory.Length = 64 * 3 * 2;  // two rows: the transfer goes on
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    EXPECT_EQ(setCount(7), TWRC_SUCCESS);
    EXPECT_EQ(CurrentOneValue(CAP_XFERCOUNT), 7u);
}

TEST_F(TwainCapabilities, BadContainersAreRefusedWithBadValue) {
    // Freed at once to get a handle that was valid but names nothing any more. It must not be
    // freed a second time.
    HGLOBAL freed = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    GlobalFree(freed);
    // The short blocks miss by little: 3 bytes cannot hold the 2-byte type and 4-byte item of a
    // one value, and 13 bytes end one short of the 14-byte head of an enumeration. The 5000
    // claimed items would need 10014 bytes where 16 were asked for.
    struct Case {
        const char* Name;
        TW_UINT16 Cap;
        TW_UINT16 ConType;
        HGLOBAL Container;
        // True where this test allocated the block and has to free it; false for the null and the
        // freed handle.
        bool Owned;
    } cases[] = {
        {"null container", ICAP_BITDEPTH, TWON_ONEVALUE, nullptr, false},
        {"freed container", CAP_XFERCOUNT, TWON_ONEVALUE, freed, false},
        {"container smaller than a one value", ICAP_BITDEPTH, TWON_ONEVALUE, GlobalAlloc(GHND, 3), true},
        {"enumeration claims more items than it holds", ICAP_UNITS, TWON_ENUMERATION,
         Enumeration({TWUN_PIXELS}, 0, 5000), true},
        {"enumeration head cut short", ICAP_XFERMECH, TWON_ENUMERATION, GlobalAlloc(GHND, 13), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Sent directly instead of through Set, which would free the stale handle again.
        TW_CAPABILITY cap = {c.Cap, c.ConType, c.Container};
        EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
        EXPECT_EQ(cap.hContainer, c.Container);
        if (c.Owned) GlobalFree(c.Container);
    }
    // A bad container is refused silently for all of these capabilities, including the count,
    // which shows a box for a value out of range.
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(CurrentOneValue(CAP_XFERCOUNT), kMinusOne) << "nothing was stored";
    EXPECT_EQ(CurrentIndex(ICAP_UNITS), TWUN_INCHES);
    EXPECT_EQ(CurrentIndex(ICAP_XFERMECH), TWSX_NATIVE);
}

// Hosts send containers that are not quite what they should be, and MSG_SET takes them as
// each capability's rule says: the value read whatever the ConType, other containers
// accepted without effect, indexes and item types not held against the host.
TEST_F(TwainCapabilities, SetReadsHostContainersAsEachCapabilityRuleSays) {
    // Returns the handle it was given, so that it can wrap a container inside the table below.
    // 0x99 stands for an item type the source does not know.
    auto unknownItems = [](HGLOBAL h) {
        static_cast<TW_ENUMERATION*>(GlobalLock(h))->ItemType = 0x99;
        GlobalUnlock(h);
        return h;
    };
    // Changes the default index alone; the current index stays as Enumeration wrote it.
    auto defaultIndex = [](HGLOBAL h, TW_UINT32 index) {
        static_cast<TW_ENUMERATION*>(GlobalLock(h))->DefaultIndex = index;
        GlobalUnlock(h);
        return h;
    };
    // The cases run in order on one source, so the last three columns carry over: the count goes
    // from 5 to 7 and stays, the mechanism moves to memory and then to file, and the units become
    // pixels in the last case. A case added in between has to fit the values around it.
    struct Case {
        const char* Name;
        TW_UINT16 Cap;
        TW_UINT16 ConType;
        HGLOBAL Container;
        // The one failure is the bit depth of 16, which is read despite the unknown container
        // type. Gray as a pixel type succeeds under 0x77, because there the container is not read.
        TW_UINT16 Rc;
        TW_UINT32 Count, Units, Mech;  // current values afterwards
    } cases[] = {
        {"count, unknown container type: read as one value", CAP_XFERCOUNT, 0x77, OneValue(TWTY_INT16, 5),
         TWRC_SUCCESS, 5, TWUN_INCHES, TWSX_NATIVE},
        {"count, an array: read as one value", CAP_XFERCOUNT, TWON_ARRAY, OneValue(TWTY_INT16, 7), TWRC_SUCCESS, 7,
         TWUN_INCHES, TWSX_NATIVE},
        {"bit depth, unknown container type: 8 read and taken", ICAP_BITDEPTH, 0x77, OneValue(TWTY_INT16, 8),
         TWRC_SUCCESS, 7, TWUN_INCHES, TWSX_NATIVE},
        {"bit depth, unknown container type: 16 read and refused", ICAP_BITDEPTH, 0x77, OneValue(TWTY_INT16, 16),
         TWRC_FAILURE, 7, TWUN_INCHES, TWSX_NATIVE},
        {"bit order, unknown container type", ICAP_BITORDER, 0x77, OneValue(TWTY_INT16, TWBO_MSBFIRST), TWRC_SUCCESS,
         7, TWUN_INCHES, TWSX_NATIVE},
        {"resolution, unknown container type", ICAP_XRESOLUTION, 0x77, OneValue(TWTY_FIX32, 100), TWRC_SUCCESS, 7,
         TWUN_INCHES, TWSX_NATIVE},
        {"pixel type, unknown container type", ICAP_PIXELTYPE, 0x77, OneValue(TWTY_INT16, TWPT_GRAY), TWRC_SUCCESS,
         7, TWUN_INCHES, TWSX_NATIVE},
        {"units, unknown container type", ICAP_UNITS, 0x77, OneValue(TWTY_UINT16, TWUN_PIXELS), TWRC_SUCCESS, 7,
         TWUN_INCHES, TWSX_NATIVE},
        {"mechanism, unknown container type", ICAP_XFERMECH, 0x77, OneValue(TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS,
         7, TWUN_INCHES, TWSX_NATIVE},
        {"mechanism, current index past the items and above 2: not stored", ICAP_XFERMECH, TWON_ENUMERATION,
         Enumeration({0, 1, 2}, 7), TWRC_SUCCESS, 7, TWUN_INCHES, TWSX_NATIVE},
        {"mechanism, the index itself names it, whatever the item count", ICAP_XFERMECH, TWON_ENUMERATION,
         Enumeration({TWSX_NATIVE}, 2), TWRC_SUCCESS, 7, TWUN_INCHES, TWSX_MEMORY},
        {"mechanism, default index out of range", ICAP_XFERMECH, TWON_ENUMERATION,
         defaultIndex(Enumeration({0, 1, 2}, 1), 40), TWRC_SUCCESS, 7, TWUN_INCHES, TWSX_FILE},
        {"units, items of an unknown type", ICAP_UNITS, TWON_ENUMERATION, unknownItems(Enumeration({5}, 0)),
         TWRC_SUCCESS, 7, TWUN_PIXELS, TWSX_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Frees the container, so each row of the table can be used once.
        EXPECT_EQ(Set(c.Cap, c.ConType, c.Container), c.Rc);
        // All three values are read after each case, so a set that disturbs another capability
        // shows up as well.
        EXPECT_EQ(CurrentOneValue(CAP_XFERCOUNT), c.Count);
        EXPECT_EQ(CurrentIndex(ICAP_UNITS), c.Units);
        EXPECT_EQ(CurrentIndex(ICAP_XFERMECH), c.Mech);
    }
    // Even the refused bit depth must not put up a box.
    EXPECT_TRUE(TakeBoxes().empty());
    for (TW_UINT16 capId : {CAP_XFERCOUNT, ICAP_UNITS, ICAP_XFERMECH}) {
        TW_CAPABILITY reset = {capId, 0, nullptr};
        ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset), TWRC_SUCCESS);
        // The answer to each reset belongs to the host.
        GlobalFree(reset.hContainer);
    }
}

TEST_F(TwainCapabilities, NullDataPointerIsABadValue) {
    // There is no structure to answer into, so the source has to notice the null before it reads
    // the capability's number.
    EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    // Here the bad value does come with a box, unlike the bad containers of MSG_SET, which share
    // its condition code.
    const auto boxes = TakeErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Differs from kCapsBox in its last sentence, which names the condition: bad value instead of
    // bad protocol.
    EXPECT_EQ(boxes[0], "General failure in response to DAT_CAPS.  Bad value error.");
}

}  // namespace
