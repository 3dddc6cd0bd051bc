// A host's capability container read from its bytes: well-formed containers give their
// fields, containers that claim more than their block holds give nothing.
#include "imaging/twain_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using imaging::ContainerFields;
using imaging::ContainerParse;
using imaging::kTwainEnumeration;
using imaging::kTwainOneValue;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> OneValue(uint16_t itemType, uint32_t item) {
    std::vector<uint8_t> b(6);
    Put16(b, 0, itemType);
    Put32(b, 2, item);
    return b;
}

// An enumeration with room for itemsRoom items of its type, whatever numItems claims.
std::vector<uint8_t> Enumeration(uint16_t itemType, uint32_t numItems, uint32_t current, uint32_t def,
                                 size_t itemsRoom) {
    std::vector<uint8_t> b(14 + itemsRoom * imaging::TwainItemBytes(itemType));
    Put16(b, 0, itemType);
    Put32(b, 2, numItems);
    Put32(b, 6, current);
    Put32(b, 10, def);
    return b;
}

// The container with that many more bytes behind it.
std::vector<uint8_t> WithRoom(std::vector<uint8_t> b, size_t extra) {
    b.resize(b.size() + extra, 0x41);
    return b;
}

// Parses a copy in a block of exactly its size, so that a read past it is caught.
ContainerParse Parse(const std::vector<uint8_t>& bytes, uint16_t asType, ContainerFields& out) {
    std::vector<uint8_t> exact(bytes);
    return imaging::ParseHostContainer(exact.empty() ? nullptr : exact.data(), exact.size(), asType, out);
}

TEST(TwainContainer, ItemSizesOfTheTypes) {
    const size_t expected[] = {1, 2, 4, 1, 2, 4, 2, 4};  // TWTY_INT8 .. TWTY_FIX32
    for (uint16_t type = 0; type < 8; ++type) EXPECT_EQ(imaging::TwainItemBytes(type), expected[type]) << type;
    for (uint16_t type : {8, 9, 0x0C, 0xFFFF}) EXPECT_EQ(imaging::TwainItemBytes(type), 0u) << type;
}

TEST(TwainContainer, OneValueGivesItsItemWhateverItsType) {
    for (uint16_t type : {uint16_t{1}, uint16_t{4}, uint16_t{7}, uint16_t{0x99}}) {
        ContainerFields f;
        ASSERT_EQ(Parse(OneValue(type, 0xFFFE0005u), kTwainOneValue, f), ContainerParse::Ok) << type;
        EXPECT_EQ(f.OneValueItem, 0xFFFE0005u);
    }
    // A larger block (a host's allocation rounded up) is fine.
    std::vector<uint8_t> padded = OneValue(4, 8);
    padded.resize(32, 0xEE);
    ContainerFields f;
    ASSERT_EQ(Parse(padded, kTwainOneValue, f), ContainerParse::Ok);
    EXPECT_EQ(f.OneValueItem, 8u);
}

TEST(TwainContainer, EnumerationGivesCountAndCurrentIndex) {
    struct Case {
        uint16_t Type;
        uint32_t NumItems, Current, Default;
    } cases[] = {{4, 3, 2, 0}, {4, 1, 0, 0}, {0, 5, 4, 4}, {7, 2, 1, 0}, {4, 0, 77, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.NumItems));
        ContainerFields f;
        ASSERT_EQ(Parse(Enumeration(c.Type, c.NumItems, c.Current, c.Default, c.NumItems), kTwainEnumeration, f),
                  ContainerParse::Ok);
        EXPECT_EQ(f.NumItems, c.NumItems);
        EXPECT_EQ(f.CurrentIndex, c.Current);
    }
}

// What hosts send and MSG_SET takes: the indexes are handed on as they are, whatever
// the item count, and items of a type the source does not know still count.
TEST(TwainContainer, EnumerationIndexesAndItemTypesAreReadLeniently) {
    struct Case {
        const char* What;
        std::vector<uint8_t> Bytes;
        uint32_t NumItems, Current;
    } cases[] = {
        {"default index out of range", Enumeration(4, 3, 1, 7, 3), 3, 1},
        {"current index beyond the items", Enumeration(4, 3, 9, 0, 3), 3, 9},
        {"current index of an empty list", Enumeration(4, 0, 2, 0, 0), 0, 2},
        {"unknown item type", WithRoom(Enumeration(0x20, 1, 0, 0, 0), 40), 1, 0},
        {"unknown item type, a byte an item", WithRoom(Enumeration(0x0B, 2, 1, 5, 0), 2), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ContainerFields f;
        ASSERT_EQ(Parse(c.Bytes, kTwainEnumeration, f), ContainerParse::Ok);
        EXPECT_EQ(f.NumItems, c.NumItems);
        EXPECT_EQ(f.CurrentIndex, c.Current);
    }
}

TEST(TwainContainer, BrokenContainersAreRefusedAndLeaveTheFieldsAlone) {
    struct Case {
        const char* What;
        std::vector<uint8_t> Bytes;
        uint16_t AsType;
    } cases[] = {
        {"empty one-value", {}, kTwainOneValue},
        {"one-value cut short", std::vector<uint8_t>(5, 1), kTwainOneValue},
        {"enumeration head cut short", std::vector<uint8_t>(13, 0), kTwainEnumeration},
        {"more items than the block holds", Enumeration(4, 3, 0, 0, 2), kTwainEnumeration},
        {"huge item count", Enumeration(7, 0xFFFFFFFFu, 0, 0, 1), kTwainEnumeration},
        {"count whose bytes wrap 32 bits", Enumeration(7, 0x40000001u, 0, 0, 1), kTwainEnumeration},
        {"items of an unknown type, fewer bytes than items", Enumeration(0x20, 3, 0, 0, 0), kTwainEnumeration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ContainerFields f;
        f.OneValueItem = 11;
        f.NumItems = 12;
        f.CurrentIndex = 13;
        EXPECT_EQ(Parse(c.Bytes, c.AsType, f), ContainerParse::Malformed);
        EXPECT_EQ(f.OneValueItem, 11u);
        EXPECT_EQ(f.NumItems, 12u);
        EXPECT_EQ(f.CurrentIndex, 13u);
    }
}

}  // namespace
