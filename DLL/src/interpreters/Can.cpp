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

// Bits after a synchronising edge whose offsets the tables hold; later ones are computed
// (only long recessive stretches reach them).
constexpr uint32_t kTabulatedBits = 64;

struct BitTiming {
    uint32_t sampleRate;
    uint32_t bitrate;
    uint32_t samplePoint[kTabulatedBits]; // QuarterOffset(4 k + 3)
    uint32_t bitStart[kTabulatedBits];    // QuarterOffset(4 k)
    uint64_t idleSamples;                 // ceil(kIdleBits x sampleRate / bitrate)
};

// Samples from a synchronising edge to quarter bit `q` after it, rounded down: the bit time
// sampleRate / bitrate is kept exact.
uint64_t QuarterOffset(uint32_t sampleRate, uint32_t bitrate, uint64_t q) {
    return q * sampleRate / (4ull * bitrate);
}

void MakeBitTiming(BitTiming& timing, uint32_t sampleRate, uint32_t bitrate) {
    timing.sampleRate = sampleRate;
    timing.bitrate = bitrate;
    for (uint32_t k = 0; k < kTabulatedBits; ++k) {
        timing.samplePoint[k] =
            static_cast<uint32_t>(QuarterOffset(sampleRate, bitrate, 4 * k + 3));
        timing.bitStart[k] = static_cast<uint32_t>(QuarterOffset(sampleRate, bitrate, 4 * k));
    }
    timing.idleSamples = (uint64_t{kIdleBits} * sampleRate + bitrate - 1) / bitrate;
}

// Offset of bit k's sample point from its synchronising edge.
inline uint64_t SamplePointOffset(const BitTiming& timing, uint32_t k) {
    if (k < kTabulatedBits) {
        return timing.samplePoint[k];
    }
    return QuarterOffset(timing.sampleRate, timing.bitrate, 4ull * k + 3);
}

// Offset of bit k's first sample from its synchronising edge.
inline uint64_t BitStartOffset(const BitTiming& timing, uint64_t k) {
    if (k < kTabulatedBits) {
        return timing.bitStart[k];
    }
    return QuarterOffset(timing.sampleRate, timing.bitrate, 4 * k);
}

// One bit read off the line: its level and where it lies (bit `index` after the edge at
// `anchor`).
struct Bit {
    uint32_t level;
    uint32_t anchor;
    uint32_t index;
};

// Reading bits one after another: the position of the bit clock (an edge it last
// synchronised to and the bits counted since), the level sampled last and, for the stuffed
// fields, the run of equal bits.
struct BitReader {
    const BitTiming* timing;
    LineWalk walk;
    const uint32_t* toggles; // the line's toggles, kept at hand for the bit loop
    size_t toggleCount;
    uint32_t initialLevel;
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

// First sample of a bit.
uint32_t BitFirst(const BitReader& reader, const Bit& bit) {
    return static_cast<uint32_t>(bit.anchor + BitStartOffset(*reader.timing, bit.index));
}

// Last sample of a bit by the bit clock it was read with (the sample before the next bit's
// nominal start), inside the capture.
uint32_t BitLast(const BitReader& reader, const Bit& bit) {
    const uint64_t end = bit.anchor + BitStartOffset(*reader.timing, uint64_t{bit.index} + 1);
    return static_cast<uint32_t>(std::min<uint64_t>(end - 1, reader.sampleCount - 1));
}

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
// resynchronises to it. Answers false when the sample point lies beyond the capture. The
// walk steps over the toggles one by one: between two sample points there are few. Whether
// a bit resynchronises and whether a toggle lies before its sample point follow the data,
// so both are selects, not branches a processor would mispredict.
inline bool ReadBit(BitReader& reader, Bit& bit) {
    const BitTiming& timing = *reader.timing;
    const uint32_t* toggles = reader.toggles;
    const size_t toggleCount = reader.toggleCount;
    size_t passed = reader.walk.passed; // the toggles at or before the previous sample point
    const uint64_t next = passed < toggleCount ? toggles[passed] : uint64_t{kNoEdge};
    const uint64_t nominal = reader.anchor + SamplePointOffset(timing, reader.bitsSince);
    // The line is high at the previous sample point, so its next toggle falls.
    const bool resync = (reader.lastLevel != 0) & (next <= nominal);
    reader.anchor = resync ? static_cast<uint32_t>(next) : reader.anchor;
    reader.bitsSince = resync ? 0 : reader.bitsSince;
    const uint64_t sample = resync ? next + timing.samplePoint[0] : nominal;
    if (sample >= reader.sampleCount) {
        return false;
    }
    passed += next <= sample ? 1 : 0;
    while (passed < toggleCount && toggles[passed] <= sample) {
        ++passed; // a glitch: more than one toggle between two sample points
    }
    reader.walk.passed = passed;
    bit.level = reader.initialLevel ^ static_cast<uint32_t>(passed & 1u);
    bit.anchor = reader.anchor;
    bit.index = reader.bitsSince;
    reader.lastSampled = static_cast<uint32_t>(sample);
    reader.lastLevel = bit.level;
    ++reader.bitsSince;
    return true;
}

// Reads the next bit of a stuffed field, removing a stuff bit before it when one is due
// (and checking it: one of the run's level is a stuff error, which stops the frame). The bit
// enters the CRC when `crc` is set. Answers false on a stuff error or at the capture's end.
inline bool ReadStuffedBit(BitReader& reader, Bit& bit, bool crc) {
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
    // One more in the run, or a new run of one.
    const uint32_t same = bit.level == reader.runLevel ? 1u : 0u;
    reader.runLength = (reader.runLength & (0u - same)) + 1;
    reader.runLevel = bit.level;
    if (crc) {
        const uint32_t feedback = ((reader.crc >> 14) & 1u) ^ bit.level;
        reader.crc = ((reader.crc << 1) & 0x7FFFu) ^ (kCrcPolynomial & (0u - feedback));
    }
    return true;
}

// Reads `count` (at most 32) stuffed bits, most significant first, into `value`; `first`
// and `last` span them.
bool ReadStuffedField(BitReader& shared, uint32_t count, bool crc, uint32_t& value, uint32_t& first,
                      uint32_t& last) {
    // A local copy: its fields stay in registers, where stores into the shared reader could
    // alias the toggles read in between (both are 32-bit words).
    BitReader reader = shared;
    bool complete = true;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Bit bit{};
        if (!ReadStuffedBit(reader, bit, crc)) {
            complete = false;
            break;
        }
        if (i == 0) {
            first = BitFirst(reader, bit);
        }
        bits = bits << 1 | bit.level;
        if (i + 1 == count) {
            last = BitLast(reader, bit);
        }
    }
    value = bits;
    shared = reader;
    return complete;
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
                    BitFirst(reader, reader.stuffErrorBit), BitLast(reader, reader.stuffErrorBit));
    return kFrameAborted;
}

// Reads a fixed-form bit that must be recessive: a dominant one is a form error record.
FrameEnd ReadRecessiveBit(const FrameDecoder& decoder, BitReader& reader) {
    Bit bit{};
    if (!ReadBit(reader, bit)) {
        return kCaptureEnded;
    }
    if (bit.level == 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_FORM_ERROR, decoder.channel, "FORM",
                        BitFirst(reader, bit), BitLast(reader, bit));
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
                        BitLast(reader, fdf));
        return kFrameAborted;
    }
    WriteWideRecord(decoder.writer,
                    extended ? QUOR_RECORD_CAN_EXTENDED_IDENTIFIER : QUOR_RECORD_CAN_IDENTIFIER,
                    decoder.channel, identifier, extended ? 29 : 11, edge, idLast);
    const bool remote = rtr.level != 0;
    if (remote) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_REMOTE_REQUEST, decoder.channel, "RTR",
                        BitFirst(reader, rtr), BitLast(reader, rtr));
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
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_ACK, decoder.channel, "ACK",
                        BitFirst(reader, ack), BitLast(reader, ack));
    } else {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_NO_ACK, decoder.channel, "NOACK",
                        BitFirst(reader, ack), BitLast(reader, ack));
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
    reader.toggles = line.toggles.data();
    reader.toggleCount = line.toggles.size();
    reader.initialLevel = line.initialLevel;
    reader.sampleCount = input.sampleCount;
    const uint32_t sofPoint = timing.samplePoint[0];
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
