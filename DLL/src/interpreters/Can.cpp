// CAN: the receive line at one of the standard bit rates, classic base and extended frames.
#include "Interpreter.h"
#include "LineScan.h"
#include "RecordFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("RX", true),
    SelectionParameter("Bitrate", "1=10k 2=20k 3=50k 4=100k 5=125k 6=250k 7=500k 8=800k 9=1M", 9,
                       5),
};

enum ParameterIndex : uint32_t {
    kFormat = 0,
    kRxLine = 1,
    kBitrate = 2,
};
static_assert(IsParameter(kParameters, kFormat, QUOR_PARAMETER_SELECTION, "Darstellung"));
static_assert(IsParameter(kParameters, kRxLine, QUOR_PARAMETER_CHANNEL, "RX"));
static_assert(IsParameter(kParameters, kBitrate, QUOR_PARAMETER_SELECTION, "Bitrate"));

const uint32_t kBitrates[] = {10000, 20000, 50000, 100000, 125000, 250000, 500000, 800000, 1000000};

// A bit must span at least four samples, so that its sample point (three quarters in) lies
// whole samples after the edge that synchronised it.
constexpr uint32_t kMinSamplesPerBit = 4;

// Equal bits after which a stuff bit of the other level follows.
constexpr uint32_t kStuffRun = 5;

// Recessive bits of a bus at rest between two frames: ACK delimiter, end of frame and
// intermission are eleven; ten leave room for a transmitter's clock a few percent fast.
constexpr uint32_t kIdleBits = 10;

constexpr uint32_t kEndOfFrameBits = 7;

// The CRC-15 generator x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1.
constexpr uint32_t kCrcPolynomial = 0x4599;

// Quarter-bit offsets from a synchronising edge that the table holds; later ones are
// computed.
constexpr uint32_t kTabulatedQuarters = 4 * 64;

struct BitTiming {
    uint32_t sampleRate;
    uint32_t bitrate;
    uint32_t quarters[kTabulatedQuarters]; // floor(q x sampleRate / (4 x bitrate))
    uint64_t idleSamples;                  // ceil(kIdleBits x sampleRate / bitrate)
};

void MakeBitTiming(BitTiming& timing, uint32_t sampleRate, uint32_t bitrate) {
    timing.sampleRate = sampleRate;
    timing.bitrate = bitrate;
    for (uint32_t q = 0; q < kTabulatedQuarters; ++q) {
        timing.quarters[q] = static_cast<uint32_t>(uint64_t{q} * sampleRate / (4ull * bitrate));
    }
    timing.idleSamples = (uint64_t{kIdleBits} * sampleRate + bitrate - 1) / bitrate;
}

// Samples from a synchronising edge to quarter bit `q` after it, rounded down: the bit time
// sampleRate / bitrate is kept exact.
uint64_t QuarterOffset(const BitTiming& timing, uint64_t q) {
    if (q < kTabulatedQuarters) {
        return timing.quarters[q];
    }
    return q * timing.sampleRate / (4ull * timing.bitrate);
}

// One bit read off the line.
struct Bit {
    uint32_t level;
    uint32_t first; // first sample of the bit
    uint32_t last;  // last sample of the bit at the current synchronisation
};

// Reading bits one after another: the position of the bit clock (an edge it last
// synchronised to and the bits counted since), the level sampled last and, for the stuffed
// fields, the run of equal bits.
struct BitReader {
    const BitTiming* timing;
    LineWalk walk;
    uint32_t sampleCount;
    uint32_t anchor;      // sample of the edge the bit clock last synchronised to
    uint32_t bitsSince;   // bits read since that edge
    uint32_t lastSampled; // sample point of the bit read last
    uint32_t lastLevel;   // its level
    uint32_t runLevel;    // level of the current run of equal bits (stuffed fields)
    uint32_t runLength;   // bits in that run, stuff bits included
    uint32_t crc;         // CRC-15 register over the unstuffed bits so far
    bool stuffError;      // a stuff bit was due and had the run's level
    Bit stuffErrorBit;    // that bit
};

// Synchronises the bit clock to the start of frame at `edge` (a falling edge).
void HardSync(BitReader& reader, uint32_t edge) {
    reader.anchor = edge;
    reader.bitsSince = 0;
    reader.lastSampled = edge;
    reader.lastLevel = 0; // no resynchronisation inside the start of frame
    reader.runLevel = 1;
    reader.runLength = 0;
    reader.crc = 0;
    reader.stuffError = false;
}

// Reads the next bit at its sample point. A recessive-to-dominant edge after the previous
// sample point (taken recessive) and at or before this one starts the bit: the clock
// resynchronises to it. Answers false when the sample point lies beyond the capture.
bool ReadBit(BitReader& reader, Bit& bit) {
    const BitTiming& timing = *reader.timing;
    uint64_t sample = reader.anchor + QuarterOffset(timing, 4ull * reader.bitsSince + 3);
    if (reader.lastLevel != 0) {
        // The line is high at the previous sample point, so its next toggle falls.
        const uint32_t edge = NextEdge(reader.walk, reader.lastSampled + 1, kFallingEdge);
        if (edge != kNoEdge && edge <= sample) {
            reader.anchor = edge;
            reader.bitsSince = 0;
            sample = edge + QuarterOffset(timing, 3);
        }
    }
    if (sample >= reader.sampleCount) {
        return false;
    }
    const uint64_t first = reader.anchor + QuarterOffset(timing, 4ull * reader.bitsSince);
    const uint64_t end = reader.anchor + QuarterOffset(timing, 4ull * reader.bitsSince + 4);
    bit.level = LevelAt(reader.walk, static_cast<uint32_t>(sample));
    bit.first = static_cast<uint32_t>(first);
    bit.last = static_cast<uint32_t>(std::min<uint64_t>(end - 1, reader.sampleCount - 1));
    reader.lastSampled = static_cast<uint32_t>(sample);
    reader.lastLevel = bit.level;
    ++reader.bitsSince;
    return true;
}

// Reads the next bit of a stuffed field, removing a stuff bit before it when one is due
// (and checking it: one of the run's level is a stuff error, which stops the frame). The bit
// enters the CRC when `crc` is set. Answers false on a stuff error or at the capture's end.
bool ReadStuffedBit(BitReader& reader, Bit& bit, bool crc) {
    if (reader.runLength == kStuffRun) {
        Bit stuff{};
        if (!ReadBit(reader, stuff)) {
            return false;
        }
        if (stuff.level == reader.runLevel) {
            reader.stuffError = true;
            reader.stuffErrorBit = stuff;
            return false;
        }
        reader.runLevel = stuff.level;
        reader.runLength = 1;
    }
    if (!ReadBit(reader, bit)) {
        return false;
    }
    if (bit.level == reader.runLevel) {
        ++reader.runLength;
    } else {
        reader.runLevel = bit.level;
        reader.runLength = 1;
    }
    if (crc) {
        const uint32_t feedback = ((reader.crc >> 14) & 1u) ^ bit.level;
        reader.crc = (reader.crc << 1) & 0x7FFFu;
        if (feedback != 0) {
            reader.crc ^= kCrcPolynomial;
        }
    }
    return true;
}

// Reads `count` (at most 32) stuffed bits, most significant first, into `value`; `first`
// and `last` span them.
bool ReadStuffedField(BitReader& reader, uint32_t count, bool crc, uint32_t& value, uint32_t& first,
                      uint32_t& last) {
    value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Bit bit{};
        if (!ReadStuffedBit(reader, bit, crc)) {
            return false;
        }
        if (i == 0) {
            first = bit.first;
        }
        last = bit.last;
        value = value << 1 | bit.level;
    }
    return true;
}

// How a frame ended: well (the next frame may follow at once) or in a way after which the
// bus is idle again only once it rests (an error, a CAN FD frame, the capture's end).
enum FrameEnd : uint8_t { kFrameComplete, kFrameAborted, kCaptureEnded };

struct FrameDecoder {
    RecordWriter writer;
    uint32_t channel;
};

void WriteDataByte(const FrameDecoder& decoder, uint32_t value, uint32_t first, uint32_t last) {
    WriteRecord(decoder.writer, QUOR_RECORD_DATA, decoder.channel, value, 8, first, last);
}

// A stuffed field that did not complete: a stuff error record at the offending bit, or
// nothing at the capture's end.
FrameEnd StuffedFieldFailed(const FrameDecoder& decoder, const BitReader& reader) {
    if (!reader.stuffError) {
        return kCaptureEnded;
    }
    WriteTextRecord(decoder.writer, QUOR_RECORD_STUFF_ERROR, decoder.channel, "STUFF",
                    reader.stuffErrorBit.first, reader.stuffErrorBit.last);
    return kFrameAborted;
}

// Reads a fixed-form bit that must be recessive: a dominant one is a form error record.
FrameEnd ReadRecessiveBit(const FrameDecoder& decoder, BitReader& reader) {
    Bit bit{};
    if (!ReadBit(reader, bit)) {
        return kCaptureEnded;
    }
    if (bit.level == 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_FORM_ERROR, decoder.channel, "FORM", bit.first,
                        bit.last);
        return kFrameAborted;
    }
    return kFrameComplete;
}

// Decodes one frame from its start of frame at `edge` (already known dominant at its sample
// point) to the end of frame, writing its records.
FrameEnd DecodeFrame(const FrameDecoder& decoder, BitReader& reader, uint32_t edge) {
    HardSync(reader, edge);
    Bit sof{};
    ReadStuffedBit(reader, sof, true);
    uint32_t baseId = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    if (!ReadStuffedField(reader, 11, true, baseId, first, last)) {
        return StuffedFieldFailed(decoder, reader);
    }
    uint32_t idLast = last;
    // Base frame: RTR, IDE, r0 (FDF). Extended: SRR, IDE, 18 identifier bits, RTR, r1 (FDF),
    // r0.
    Bit rtr{};
    Bit ide{};
    if (!ReadStuffedBit(reader, rtr, true) || !ReadStuffedBit(reader, ide, true)) {
        return StuffedFieldFailed(decoder, reader);
    }
    const bool extended = ide.level != 0;
    uint32_t identifier = baseId;
    if (extended) {
        uint32_t extension = 0;
        if (!ReadStuffedField(reader, 18, true, extension, first, idLast) ||
            !ReadStuffedBit(reader, rtr, true)) {
            return StuffedFieldFailed(decoder, reader);
        }
        identifier = baseId << 18 | extension;
    }
    Bit fdf{};
    if (!ReadStuffedBit(reader, fdf, true)) {
        return StuffedFieldFailed(decoder, reader);
    }
    if (fdf.level != 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_FD_FRAME, decoder.channel, "FD", edge,
                        fdf.last);
        return kFrameAborted;
    }
    WriteWideRecord(decoder.writer,
                    extended ? QUOR_RECORD_CAN_EXTENDED_IDENTIFIER : QUOR_RECORD_CAN_IDENTIFIER,
                    decoder.channel, identifier, extended ? 29 : 11, edge, idLast);
    const bool remote = rtr.level != 0;
    if (remote) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_REMOTE_REQUEST, decoder.channel, "RTR",
                        rtr.first, rtr.last);
    }
    if (extended) {
        Bit r0{};
        if (!ReadStuffedBit(reader, r0, true)) {
            return StuffedFieldFailed(decoder, reader);
        }
    }
    uint32_t dlc = 0;
    if (!ReadStuffedField(reader, 4, true, dlc, first, last)) {
        return StuffedFieldFailed(decoder, reader);
    }
    WriteWideRecord(decoder.writer, QUOR_RECORD_CAN_DLC, decoder.channel, dlc, 4, first, last);
    // A length code above 8 still means 8 bytes; a remote frame carries none.
    const uint32_t bytes = remote ? 0 : std::min<uint32_t>(dlc, 8);
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t value = 0;
        if (!ReadStuffedField(reader, 8, true, value, first, last)) {
            return StuffedFieldFailed(decoder, reader);
        }
        WriteDataByte(decoder, value, first, last);
    }
    const uint32_t computed = reader.crc;
    uint32_t received = 0;
    if (!ReadStuffedField(reader, 15, false, received, first, last)) {
        return StuffedFieldFailed(decoder, reader);
    }
    // A stuff bit is due after the CRC sequence too when it ends in five equal bits.
    if (reader.runLength == kStuffRun) {
        Bit stuff{};
        if (!ReadBit(reader, stuff)) {
            return kCaptureEnded;
        }
        if (stuff.level == reader.runLevel) {
            reader.stuffError = true;
            reader.stuffErrorBit = stuff;
        }
    }
    WriteWideRecord(decoder.writer,
                    received == computed ? QUOR_RECORD_CAN_CRC : QUOR_RECORD_CRC_ERROR,
                    decoder.channel, received, 15, first, last);
    if (reader.stuffError) {
        return StuffedFieldFailed(decoder, reader);
    }
    if (const FrameEnd end = ReadRecessiveBit(decoder, reader); end != kFrameComplete) {
        return end; // CRC delimiter
    }
    Bit ack{};
    if (!ReadBit(reader, ack)) {
        return kCaptureEnded;
    }
    if (ack.level == 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_ACK, decoder.channel, "ACK", ack.first,
                        ack.last);
    } else {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_NO_ACK, decoder.channel, "NOACK", ack.first,
                        ack.last);
    }
    // ACK delimiter and end of frame.
    for (uint32_t i = 0; i < 1 + kEndOfFrameBits; ++i) {
        if (const FrameEnd end = ReadRecessiveBit(decoder, reader); end != kFrameComplete) {
            return end;
        }
    }
    return kFrameComplete;
}

// The first falling edge at or after `from` that ends a recessive stretch of at least the
// idle time (a stretch from the capture's first sample counts by its length too), or
// kNoEdge.
uint32_t NextEdgeAfterIdle(const ChannelEdges& line, const BitTiming& timing, uint32_t from) {
    const std::vector<uint32_t>& toggles = line.toggles;
    LineWalk walk = MakeLineWalk(line);
    SeekLine(walk, from);
    size_t index = walk.passed; // first toggle after `from`
    // The recessive stretch that `from` lies in or that the next rising edge starts.
    uint32_t stretchStart = 0;
    if (LevelAfterToggles(line, index) != 0) {
        stretchStart = index > 0 ? toggles[index - 1] : 0;
    } else {
        if (index >= toggles.size()) {
            return kNoEdge;
        }
        stretchStart = toggles[index++];
    }
    // toggles[index] falls, toggles[index + 1] rises.
    while (index < toggles.size()) {
        const uint32_t falling = toggles[index];
        if (falling - stretchStart >= timing.idleSamples) {
            return falling;
        }
        if (index + 1 >= toggles.size()) {
            return kNoEdge;
        }
        stretchStart = toggles[index + 1];
        index += 2;
    }
    return kNoEdge;
}

int32_t DecodeCan(const DecodeInput& input, RecordWriter& writer) {
    const uint32_t bitrateChoice = SelectionOf(input, kBitrate);
    if (bitrateChoice < 1 || bitrateChoice > CountOf(kBitrates)) {
        return QUOR_ERR_INCONSISTENT_CONFIGURATION;
    }
    const uint32_t bitrate = kBitrates[bitrateChoice - 1];
    if (input.sampleRate == 0 ||
        uint64_t{input.sampleRate} < uint64_t{kMinSamplesPerBit} * bitrate) {
        return QUOR_ERR_INCONSISTENT_CONFIGURATION;
    }
    const InputLine rx = LineOf(input, kRxLine);
    const ChannelEdges& line = *rx.edges;
    BitTiming timing{};
    MakeBitTiming(timing, input.sampleRate, bitrate);
    // A frame's records take at least a few of its falling edges.
    ReserveRecords(writer, line.toggles.size() / 4 + 16);

    const FrameDecoder decoder{writer, rx.channel};
    BitReader reader{};
    reader.timing = &timing;
    reader.walk = MakeLineWalk(line);
    reader.sampleCount = input.sampleCount;
    const uint32_t sofPoint = QuarterOffset(timing, 3);
    // A line low from the capture's first sample is inside a frame: wait for the bus to rest.
    uint32_t edge = line.initialLevel != 0 ? NextEdge(reader.walk, 0, kFallingEdge)
                                           : NextEdgeAfterIdle(line, timing, 0);
    while (edge != kNoEdge) {
        const uint64_t sofSample = uint64_t{edge} + sofPoint;
        if (sofSample >= input.sampleCount) {
            break;
        }
        if (LevelAt(reader.walk, static_cast<uint32_t>(sofSample)) != 0) {
            // Too short for a start of frame: a glitch.
            edge = NextEdge(reader.walk, static_cast<uint32_t>(sofSample) + 1, kFallingEdge);
            continue;
        }
        const FrameEnd end = DecodeFrame(decoder, reader, edge);
        if (end == kCaptureEnded) {
            break;
        }
        const uint32_t resume = reader.lastSampled + 1;
        if (resume >= input.sampleCount) {
            break;
        }
        edge = end == kFrameComplete ? NextEdge(reader.walk, resume, kFallingEdge)
                                     : NextEdgeAfterIdle(line, timing, resume);
    }
    return QUOR_OK;
}

} // namespace

const InterpreterDescriptor kCanInterpreter = MakeInterpreter("CAN", kParameters, DecodeCan);
