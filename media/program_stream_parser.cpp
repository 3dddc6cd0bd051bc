/*
 * Cuts a byte buffer into the units of a program stream and reports the PES packets among them
 * without copying. ParseProgramStream finds a start code, works out the unit's length from its
 * first bytes, and moves on only when the whole unit is present. It keeps no state between calls,
 * so the caller has to keep the unconsumed tail.
 */
#include "media/program_stream_parser.h"

#include <algorithm>

namespace media {

namespace {

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kEndCode = 0xB9;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kFirstPesStream = 0xBD;
constexpr size_t kMpeg1StuffingLimit = 16;

// Reads three bytes, so the caller must have checked that pos + 3 is within the buffer.
bool StartCodeAt(const uint8_t* b, size_t pos) { return b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 1; }

// Streams whose packets go straight to their data after the length.
bool HasNoPesHeader(uint8_t id) {
    return id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8 ||
           id == 0xFF;
}

}  // namespace

size_t ParseProgramStream(const uint8_t* data, size_t size, const ProgramStreamSink& sink) {
    if (!data) return 0;
    size_t pos = 0;
    for (;;) {
        // Resynchronise on the next start code.
        while (pos + 3 <= size && !StartCodeAt(data, pos)) ++pos;
        // With no start code found, the search ends two bytes before the end, so a prefix split
        // between buffers is kept for the next call.
        if (pos + 4 > size) break;
        const uint8_t code = data[pos + 3];
        size_t length = 0;
        if (code == kPackStart) {
            if (pos + 5 > size) break;
            if ((data[pos + 4] >> 6) == 1) {  // MPEG-2
                if (pos + 14 > size) break;
                // The low three bits are the stuffing count: a value of 2 makes the header 16
                // bytes long.
                length = 14 + (data[pos + 13] & 7);
            } else {
                length = 12;
            }
        } else if (code == kEndCode) {
            length = 4;
        } else if (code >= kSystemHeader) {
            if (pos + 6 > size) break;
            // Length bytes 07 FA give 6 + 2042 = 2048 bytes.
            length = 6 + (static_cast<size_t>(data[pos + 4]) << 8 | data[pos + 5]);
        } else {
            ++pos;  // not a unit of the program stream: look further
            continue;
        }
        // The unit is incomplete: pos stays at its start, so the caller gives it again with more
        // bytes.
        if (length > size - pos) break;
        if (code >= kFirstPesStream && sink) {
            ProgramStreamPacket packet;
            packet.StreamId = code;
            packet.Data = data + pos;
            packet.Size = length;
            packet.HeaderSize = PesHeaderLength(packet.Data, length);
            sink(packet);
        }
        pos += length;
    }
    return std::min(pos, size);
}

size_t PesHeaderLength(const uint8_t* p, size_t length) {
    if (!p || length < 6) return length;
    if (HasNoPesHeader(p[3])) return 6;
    if (length > 6 && (p[6] >> 6) == 2) {  // MPEG-2: flags, header data length, header data
        if (length < 9) return length;
        // A header data length of 5 gives 14. One that reaches past the packet is cut to its end,
        // which leaves no payload.
        return std::min(length, static_cast<size_t>(9) + p[8]);
    }
    size_t i = 6;
    while (i < length && p[i] == 0xFF && i < 6 + kMpeg1StuffingLimit) ++i;
    if (i < length && (p[i] >> 6) == 1) i += 2;  // STD buffer scale and size
    if (i >= length) return length;
    // After two stuffing bytes and the buffer field, a 0x21 here gives 6 + 2 + 2 + 5 = 15.
    if ((p[i] >> 4) == 2) {
        i += 5;  // presentation time
    } else if ((p[i] >> 4) == 3) {
        i += 10;  // presentation and decoding time
    } else if (p[i] == 0x0F) {
        i += 1;  // no time stamps
    } else {
        return length;
    }
    return std::min(i, length);
}

}  // namespace media
