// The program-stream parser on streams as cameras and cables spoil them: garbage before and
// between packs, packets cut short or claiming more than arrives, empty packets, and MPEG-1
// system streams. Every stream is parsed whole and again a byte at a time, as samples may cut it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/program_stream_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A literal with the zero bytes in it.
template <size_t N>
Bytes Lit(const char (&s)[N]) {
    return Bytes(s, s + N - 1);
}

Bytes Length16(size_t n) { return {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)}; }

// MPEG-2 pack header with stuffing.
Bytes Pack2(int stuffing = 0) {
    Bytes b{0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, static_cast<uint8_t>(0xF8 | stuffing)};
    b.insert(b.end(), static_cast<size_t>(stuffing), 0xFF);
    return b;
}

// MPEG-1 pack header: SCR and mux rate, 12 bytes.
Bytes Pack1() { return {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83}; }

Bytes SystemHeader() { return Bytes{0, 0, 1, 0xBB, 0, 6, 0x80, 0x1B, 0x83, 0x04, 0xE1, 0xFF}; }

Bytes EndCode() { return {0, 0, 1, 0xB9}; }

// MPEG-2 PES packet: flags, header data (a PTS when 5 bytes), payload.
Bytes Pes2(uint8_t id, const Bytes& payload, int headerData = 5) {
    Bytes header{0x81, static_cast<uint8_t>(headerData >= 5 ? 0x80 : 0x00), static_cast<uint8_t>(headerData)};
    for (int i = 0; i < headerData; ++i) header.push_back(i == 0 ? 0x21 : 0x01);
    const Bytes body = header + payload;
    return Bytes{0, 0, 1, id} + Length16(body.size()) + body;
}

// A packet with no PES header (padding, private stream 2, ...).
Bytes Plain(uint8_t id, const Bytes& payload) { return Bytes{0, 0, 1, id} + Length16(payload.size()) + payload; }

enum class Stamps { None, Pts, PtsDts };

// MPEG-1 packet: stuffing, the STD buffer field, time stamps, payload.
Bytes Pes1(uint8_t id, const Bytes& payload, int stuffing, bool stdBuffer, Stamps stamps) {
    Bytes header(static_cast<size_t>(stuffing), 0xFF);
    if (stdBuffer) header = header + Bytes{0x60, 0x2E};
    if (stamps == Stamps::None) header.push_back(0x0F);
    if (stamps == Stamps::Pts) header = header + Bytes{0x21, 0x00, 0x01, 0x00, 0x01};
    if (stamps == Stamps::PtsDts) header = header + Bytes{0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01};
    const Bytes body = header + payload;
    return Bytes{0, 0, 1, id} + Length16(body.size()) + body;
}

// A packet whose length field claims more (or less) than the bytes that follow.
Bytes Claiming(size_t claimed, uint8_t id, const Bytes& body) { return Bytes{0, 0, 1, id} + Length16(claimed) + body; }

struct Delivered {
    uint8_t id;
    Bytes payload;
    bool operator==(const Delivered& o) const { return id == o.id && payload == o.payload; }
};

void PrintTo(const Delivered& d, std::ostream* os) {
    *os << std::hex << int(d.id) << ":\"";
    for (uint8_t c : d.payload) *os << (c >= 32 && c < 127 ? static_cast<char>(c) : '.');
    *os << "\"";
}

// Feeds the stream in pieces as the demultiplexer does: what is not done with waits for the
// next piece. Returns the packets and the bytes left waiting at the end.
std::pair<std::vector<Delivered>, size_t> Feed(const Bytes& stream, size_t piece) {
    std::vector<Delivered> got;
    Bytes pending;
    for (size_t at = 0; at < stream.size(); at += piece) {
        pending.insert(pending.end(), stream.begin() + static_cast<long>(at),
                       stream.begin() + static_cast<long>(std::min(stream.size(), at + piece)));
        // An exact copy, so that a read past the end is caught by the sanitizer.
        const Bytes exact(pending);
        const size_t done = media::ParseProgramStream(exact.data(), exact.size(), [&](const media::ProgramStreamPacket& p) {
            EXPECT_GE(p.Data, exact.data());
            EXPECT_LE(p.Data + p.Size, exact.data() + exact.size());
            EXPECT_LE(p.HeaderSize, p.Size);
            got.push_back({p.StreamId, Bytes(p.Data + p.HeaderSize, p.Data + p.Size)});
        });
        EXPECT_LE(done, exact.size());
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(done));
    }
    return {got, pending.size()};
}

struct ParseCase {
    const char* name;
    Bytes stream;
    std::vector<Delivered> packets;
    size_t leftWaiting;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ProgramStreamParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ProgramStreamParse, DeliversThePacketsWholeAndByteByByte) {
    const ParseCase& c = GetParam();
    for (size_t piece : {c.stream.size() ? c.stream.size() : 1, size_t{1}, size_t{7}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const auto got = Feed(c.stream, piece);
        EXPECT_EQ(got.first, c.packets);
        EXPECT_EQ(got.second, c.leftWaiting);
    }
}

const Bytes kFrame = Text("frame-1");
const Bytes kJunk = Lit("junk\x00\x00\x01\x05more\x00\x00junk");

INSTANTIATE_TEST_SUITE_P(
    Streams, ProgramStreamParse,
    ::testing::Values(
        ParseCase{"Mpeg2PackSystemHeaderVideoAndEnd", Pack2() + SystemHeader() + Pes2(0xE0, kFrame) + EndCode(),
                  {{0xE0, kFrame}}, 0},
        ParseCase{"Mpeg2PackStuffingAndNoHeaderData", Pack2(7) + Pes2(0xC0, Text("audio"), 0), {{0xC0, Text("audio")}}, 0},
        ParseCase{"GarbageBeforeTheFirstPack", Lit("garbage\x00\x00") + Pack2() + Pes2(0xE0, Text("a")),
                  {{0xE0, Text("a")}}, 0},
        ParseCase{"GarbageBetweenPacks",
                  Pack2() + Pes2(0xE0, Text("a")) + kJunk + Pack2() + Pes2(0xE0, Text("b")) + kJunk,
                  {{0xE0, Text("a")}, {0xE0, Text("b")}}, 2},
        ParseCase{"ZeroLengthPacketsBetweenOthers",
                  Pack2() + Plain(0xE0, {}) + Pes2(0xE0, Text("b")) + Plain(0xC0, {}),
                  {{0xE0, {}}, {0xE0, Text("b")}, {0xC0, {}}}, 0},
        ParseCase{"PaddingAndPrivateStream2CarryNoHeader",
                  Pack2() + Plain(0xBE, Bytes(10, 0xFF)) + Plain(0xBF, Lit("\x00nav-pack")),
                  {{0xBE, Bytes(10, 0xFF)}, {0xBF, Lit("\x00nav-pack")}}, 0},
        ParseCase{"HeaderDataLongerThanThePacket", Pack2() + Claiming(6, 0xE0, {0x81, 0x80, 200, 1, 2, 3}),
                  {{0xE0, {}}}, 0},
        ParseCase{"Mpeg2HeaderCutBeforeItsLength", Pack2() + Claiming(2, 0xE0, {0x81, 0x80}), {{0xE0, {}}}, 0},
        ParseCase{"PacketClaimingMoreThanArrivesWaits", Pack2() + Pes2(0xE0, Text("a")) + Claiming(100, 0xE0, kFrame),
                  {{0xE0, Text("a")}}, 13},
        // A packet cut short takes the bytes it claims from what follows; the stream is found
        // again after it and nothing past the input is read.
        ParseCase{"PacketCutShortSwallowsWhatItClaims",
                  Claiming(25, 0xE0, Bytes{0x81, 0x00, 0x00} + Text("abc")) + Pack2() + Pes2(0xE0, Text("b")) + Pack2() +
                      Pes2(0xE0, Text("c")),
                  {{0xE0, Text("abc") + Pack2() + Bytes{0, 0, 1, 0xE0, 0}}, {0xE0, Text("c")}}, 0},
        ParseCase{"Mpeg1PackAndPacketWithStuffingBufferAndPts",
                  Pack1() + Pes1(0xE0, Text("m1"), 3, true, Stamps::Pts) + EndCode(), {{0xE0, Text("m1")}}, 0},
        ParseCase{"Mpeg1PacketWithPtsAndDts", Pack1() + Pes1(0xC0, Text("snd"), 0, false, Stamps::PtsDts),
                  {{0xC0, Text("snd")}}, 0},
        ParseCase{"Mpeg1ShortPacketWithoutTimeStamps", Pack1() + Pes1(0xE0, Text("x"), 0, false, Stamps::None),
                  {{0xE0, Text("x")}}, 0},
        ParseCase{"Mpeg1BufferFieldWithoutTimeStamps", Pack1() + Pes1(0xE0, Text("yz"), 0, true, Stamps::None),
                  {{0xE0, Text("yz")}}, 0},
        ParseCase{"Mpeg1SixteenStuffingBytes", Pack1() + Pes1(0xE0, Text("s16"), 16, true, Stamps::Pts),
                  {{0xE0, Text("s16")}}, 0},
        ParseCase{"Mpeg1HeaderCutInsideTheTimeStamp", Pack1() + Claiming(3, 0xE0, {0xFF, 0x21, 0x00}), {{0xE0, {}}}, 0},
        ParseCase{"EndsInsideAStartCode", Pack2() + Pes2(0xE0, Text("a")) + Bytes{0, 0, 1}, {{0xE0, Text("a")}}, 3},
        ParseCase{"EndsInsideAPackHeader", Pack2() + Pes2(0xE0, Text("a")) + Bytes{0, 0, 1, 0xBA, 0x44, 0},
                  {{0xE0, Text("a")}}, 6},
        ParseCase{"OnlyGarbage", Text("no start code in here at all"), {}, 2},
        ParseCase{"Nothing", {}, {}, 0}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// PES header sizes of whole packets, as read by the elementary-stream output.
struct HeaderCase {
    const char* name;
    Bytes packet;
    size_t header;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class PesHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PesHeader, EndsWhereThePayloadBegins) {
    const HeaderCase& c = GetParam();
    const Bytes exact(c.packet);
    EXPECT_EQ(media::PesHeaderLength(exact.data(), exact.size()), c.header);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, PesHeader,
    ::testing::Values(HeaderCase{"Mpeg2WithPts", Pes2(0xE0, Text("pay")), 14},
                      HeaderCase{"Mpeg2WithoutHeaderData", Pes2(0xE0, Text("pay"), 0), 9},
                      HeaderCase{"Mpeg1StuffingBufferPtsDts", Pes1(0xE0, Text("pay"), 2, true, Stamps::PtsDts), 20},
                      HeaderCase{"Mpeg1Bare", Pes1(0xC0, Text("p"), 0, false, Stamps::None), 7},
                      HeaderCase{"ProgramStreamMap", Plain(0xBC, Text("map")), 6},
                      HeaderCase{"Padding", Plain(0xBE, Bytes(4, 0xFF)), 6},
                      HeaderCase{"UnknownMpeg1Marker", Claiming(3, 0xE0, {0x55, 0, 0}), 9},
                      HeaderCase{"TooShortForAnyHeader", Bytes{0, 0, 1, 0xE0, 0}, 5}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
