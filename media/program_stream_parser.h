// The packs and packets of an MPEG program stream (MPEG-2, and MPEG-1 system streams) as they
// arrive from a camera: a buffer that may begin with garbage and end inside a packet. Plain
// standard C++ (no platform headers), so that it is built and fuzzed natively as well.
//
// Units start with 00 00 01 and a code: a pack header (BA: 14 bytes and its stuffing for MPEG-2,
// 12 for MPEG-1), the end code (B9, 4 bytes), or a system header or PES packet (BB and above:
// 6 bytes and the 16-bit length they state). Bytes that start no unit are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace media {

// One PES packet (stream id BD and above) whole, from its start code.
struct ProgramStreamPacket {
    uint8_t StreamId = 0;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t HeaderSize = 0;  // bytes before the payload: Size when none can be read
};

using ProgramStreamSink = std::function<void(const ProgramStreamPacket&)>;

// Hands every complete packet of the buffer to sink, in order, and returns how many bytes from
// the front are done with: what follows them (a unit not complete yet, or the last bytes that
// may begin a start code) is to be given again with the bytes that come next.
size_t ParseProgramStream(const uint8_t* data, size_t size, const ProgramStreamSink& sink);

// Bytes before the payload of a whole PES packet: none beyond the 6-byte start for the streams
// that carry no PES header (program stream map, padding, private stream 2, ECM, EMM, DSM-CC,
// H.222.1 type E, directory), else the MPEG-2 header with its header data, or the MPEG-1 one with
// its stuffing, buffer size and time stamps. length when the header cannot be read.
size_t PesHeaderLength(const uint8_t* packet, size_t length);

}  // namespace media
