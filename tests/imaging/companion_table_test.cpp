// Marking the source's camera in the companion's device table: only the flags of the
// entries that name the device change, whatever the table holds.
#include "imaging/companion_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using imaging::kCompanionEntryBytes;
using imaging::kCompanionNameBytes;

const std::u16string kCamera = u"@device:pnp:\\\\?\\usb#vid_0ac8&pid_0417#cam";

class CompanionTable : public ::testing::Test {
protected:
    std::vector<uint8_t> view_ = std::vector<uint8_t>(4096, 0);

    void SetName(size_t entry, const std::u16string& name) {
        for (size_t k = 0; k < name.size() && 2 * k + 1 < kCompanionNameBytes; ++k) {
            view_[entry * kCompanionEntryBytes + 2 * k] = static_cast<uint8_t>(name[k]);
            view_[entry * kCompanionEntryBytes + 2 * k + 1] = static_cast<uint8_t>(name[k] >> 8);
        }
    }
    void SetLe32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) view_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void SetFlag(size_t entry, uint32_t v) { SetLe32(entry * kCompanionEntryBytes + kCompanionNameBytes, v); }
    void SetCount(uint32_t v) { SetLe32(3900, v); }
    uint32_t Flag(size_t entry) const {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(view_[entry * kCompanionEntryBytes + 256 + i]) << (8 * i);
        return v;
    }
    uint32_t Mark(bool hold, const std::u16string& name = kCamera) {
        return imaging::MarkCompanionEntries(view_.data(), 4000, name.data(), name.size(), hold);
    }
    // Every byte but the flags of the entries in mask is as before.
    void ExpectOnlyFlagsChanged(const std::vector<uint8_t>& before, uint32_t mask) {
        for (size_t at = 0; at < view_.size(); ++at) {
            const size_t entry = at / kCompanionEntryBytes;
            const bool flag = entry < 15 && at % kCompanionEntryBytes >= 256 && (mask & (1u << entry));
            if (!flag) {
                ASSERT_EQ(view_[at], before[at]) << "byte " << at;
            }
        }
    }
};

TEST_F(CompanionTable, HoldAndReleaseWriteOnlyTheMatchingFlags) {
    SetName(0, u"other camera");
    SetName(1, kCamera);
    SetName(2, u"@device:pnp:\\\\?\\USB#VID_0AC8&PID_0417#CAM");  // differs in case only
    SetName(3, kCamera);                                       // listed twice: both marked
    SetName(4, kCamera + u"2");
    SetFlag(0, 0x1234);
    SetCount(5);
    const std::vector<uint8_t> before = view_;
    EXPECT_EQ(Mark(true), 0b1010u);
    EXPECT_EQ(Flag(1), 0xFFFFu);
    EXPECT_EQ(Flag(3), 0xFFFFu);
    ExpectOnlyFlagsChanged(before, 0b1010);
    EXPECT_EQ(Mark(false), 0b1010u);
    EXPECT_EQ(view_, before);
}

TEST_F(CompanionTable, EntriesPastTheCountAreNotLookedAt) {
    struct Case {
        uint32_t Count;
        uint32_t Expected;  // entries 0, 7 and 14 name the camera
    } cases[] = {{0, 0}, {1, 0b1}, {7, 0b1}, {8, 0b10000001}, {15, 0x4081}, {16, 0x4081}, {0xFFFFFFFF, 0x4081}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Count);
        view_.assign(4096, 0);
        for (size_t e : {0, 7, 14}) SetName(e, kCamera);
        SetCount(c.Count);
        for (size_t at = 3904; at < view_.size(); ++at) view_[at] = 0xEE;
        const std::vector<uint8_t> before = view_;
        EXPECT_EQ(Mark(true), c.Expected);
        ExpectOnlyFlagsChanged(before, c.Expected);
    }
}

TEST_F(CompanionTable, HostileNamesMatchNothing) {
    // An entry of 128 units without a zero: equal to a 127-unit name in every unit it has.
    const std::u16string longName(127, u'x');
    std::u16string unterminated(128, u'x');
    SetName(0, unterminated);
    SetName(1, std::u16string(127, u'x'));  // the same, terminated: the only match
    SetCount(2);
    EXPECT_EQ(Mark(true, longName), 0b10u);
    // A device name that cannot end within an entry.
    EXPECT_EQ(Mark(true, unterminated), 0u);
    // An empty device name must not claim the empty entries.
    view_.assign(4096, 0);
    SetCount(15);
    EXPECT_EQ(Mark(true, u""), 0u);
    // A name with a zero inside would match its first part.
    SetName(0, u"ab");
    const std::vector<uint8_t> before = view_;
    EXPECT_EQ(Mark(true, std::u16string(u"ab\0cd", 5)), 0u);
    EXPECT_EQ(view_, before);
}

TEST_F(CompanionTable, TooSmallViewIsLeftAlone) {
    SetName(0, kCamera);
    SetCount(1);
    const std::vector<uint8_t> before = view_;
    EXPECT_EQ(imaging::MarkCompanionEntries(view_.data(), 3999, kCamera.data(), kCamera.size(), true), 0u);
    EXPECT_EQ(imaging::MarkCompanionEntries(nullptr, 4000, kCamera.data(), kCamera.size(), true), 0u);
    EXPECT_EQ(view_, before);
}

}  // namespace
