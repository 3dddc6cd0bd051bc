// The demultiplexer's program-stream parser on any bytes, whole and cut into two samples as
// the camera's may arrive: every packet lies inside the bytes given, its header inside the
// packet, and the same packets come out however the bytes were cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/program_stream_parser.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

struct Packet {
    uint8_t id;
    std::vector<uint8_t> bytes;
    size_t header;
    bool operator==(const Packet& o) const { return id == o.id && bytes == o.bytes && header == o.header; }
};

// Parses what is pending, as the demultiplexer does, keeping what is not done with.
void Take(std::vector<uint8_t>& pending, std::vector<Packet>& out) {
    // An exact copy, so that a read past the end is caught.
    const std::vector<uint8_t> exact(pending);
    const uint8_t* begin = exact.empty() ? nullptr : exact.data();
    const size_t done = media::ParseProgramStream(begin, exact.size(), [&](const media::ProgramStreamPacket& p) {
        Require(p.Data >= begin && p.Size >= 4 && p.Size <= exact.size() &&
                static_cast<size_t>(p.Data - begin) <= exact.size() - p.Size);
        Require(p.HeaderSize <= p.Size && p.StreamId == p.Data[3]);
        Require(media::PesHeaderLength(p.Data, p.Size) == p.HeaderSize);
        out.push_back({p.StreamId, std::vector<uint8_t>(p.Data, p.Data + p.Size), p.HeaderSize});
    });
    Require(done <= exact.size());
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(done));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte says where the second sample begins.
    const size_t cut = size > 1 ? 1 + data[0] % (size - 1) : 1;
    const std::vector<uint8_t> stream(data + 1, data + size);

    std::vector<Packet> whole, pieces;
    std::vector<uint8_t> pending(stream);
    Take(pending, whole);
    const size_t leftWhole = pending.size();

    pending.assign(stream.begin(), stream.begin() + static_cast<long>(cut - 1));
    Take(pending, pieces);
    pending.insert(pending.end(), stream.begin() + static_cast<long>(cut - 1), stream.end());
    Take(pending, pieces);
    Require(pieces == whole);
    Require(pending.size() == leftWhole);

    // Headers of packets as they stand, whatever they claim.
    const std::vector<uint8_t> exact(stream);
    Require(media::PesHeaderLength(exact.empty() ? nullptr : exact.data(), exact.size()) <= exact.size());
    return 0;
}
