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
    std::vector<uint32_t> bitsBefore;     // BitsBefore of the first offsets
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

// Bits after a synchronising edge whose sample points lie before `offset` samples after it:
// sample point k = floor((4 k + 3) x sampleRate / (4 x bitrate)) < offset exactly when
// (4 k + 3) x sampleRate < 4 x bitrate x offset.
uint32_t CountBitsBefore(uint32_t sampleRate, uint32_t bitrate, uint64_t offset) {
    const uint64_t scaled = 4ull * bitrate * offset;
    const uint64_t firstPoint = 3ull * sampleRate;
    if (scaled <= firstPoint) {
        return 0;
    }
    const uint64_t step = 4ull * sampleRate;
    return static_cast<uint32_t>((scaled - firstPoint + step - 1) / step);
}

// Offsets the table of BitsBefore holds at most: the bits of a frame between two falling
// edges at the usual sample rates, without a table of megabytes at high ones.
constexpr uint64_t kMaxTabulatedOffsets = 1u << 16;

void TabulateBitsBefore(BitTiming& timing) {
    const uint64_t span =
        std::min<uint64_t>(QuarterOffset(timing.sampleRate, timing.bitrate, 4ull * kTabulatedBits),
                           kMaxTabulatedOffsets);
    timing.bitsBefore.resize(span);
    for (uint64_t offset = 0; offset < span; ++offset) {
        timing.bitsBefore[offset] = CountBitsBefore(timing.sampleRate, timing.bitrate, offset);
    }
}

inline uint32_t BitsBefore(const BitTiming& timing, uint64_t offset) {
    if (offset < timing.bitsBefore.size()) {
        return timing.bitsBefore[offset];
    }
    return CountBitsBefore(timing.sampleRate, timing.bitrate, offset);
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

// Bits one frame can take: an extended frame with 8 data bytes has 118 bits from its start
// of frame to its CRC's end, at most 29 stuff bits among them and one after, and 10
// fixed-form bits; the sampler reads at most a chunk less one ahead.
constexpr uint32_t kSampleChunk = 16;
constexpr uint32_t kMaxFrameBits = 118 + 30 + 10 + kSampleChunk;

// A frame's bits as the line shows them (stuff bits included), sampled a chunk at a time
// ahead of the fields that read them. Bit r lies at bit index[r] after the edge at
// anchor[r].
struct FrameSampler {
    const BitTiming* timing;
    const uint32_t* toggles;
    size_t toggleCount;
    uint32_t sampleCount;
    // The bit clock: the edge it last synchronised to and the bits since; the line's level
    // and the toggles passed; whether the last bit sampled was recessive and no edge has
    // resynchronised the clock since.
    uint32_t anchor;
    uint32_t bitsSince;
    uint32_t level;
    size_t passed;
    uint32_t mayResync;
    bool captureEnded; // the bits up to the capture's end are sampled
    uint32_t count;    // bits sampled
    uint32_t levelOf[kMaxFrameBits];
    uint32_t anchorOf[kMaxFrameBits];
    uint32_t indexOf[kMaxFrameBits];
};

// Synchronises the bit clock to the start of frame at `edge` (a falling edge); `passed`
// counts the toggles up to the start of frame's sample point, where the line is low.
void HardSync(FrameSampler& sampler, uint32_t edge, size_t passed) {
    sampler.anchor = edge;
    sampler.bitsSince = 0;
    sampler.level = 0;
    sampler.passed = passed;
    sampler.mayResync = 0;
    sampler.captureEnded = false;
    sampler.count = 0;
}

// Samples up to a chunk of further bits, each at its sample point, a stretch between two
// toggles at a time: the bits whose sample points lie before a toggle have the level before
// it. A recessive-to-dominant edge after a sample point taken recessive starts a bit: the
// clock resynchronises to it, once between two sample points. Stops at the capture's end.
void SampleBits(FrameSampler& sampler) {
    const BitTiming& timing = *sampler.timing;
    const uint32_t* toggles = sampler.toggles;
    const size_t toggleCount = sampler.toggleCount;
    uint32_t anchor = sampler.anchor;
    uint32_t bitsSince = sampler.bitsSince;
    uint32_t level = sampler.level;
    size_t passed = sampler.passed;
    uint32_t mayResync = sampler.mayResync;
    uint32_t count = sampler.count;
    const uint32_t end = std::min(count + kSampleChunk, kMaxFrameBits);
    while (count < end) {
        const bool haveToggle = passed < toggleCount;
        // The capture's end stops the stretch like a toggle.
        const uint32_t toggle = haveToggle ? toggles[passed] : sampler.sampleCount;
        const uint32_t before = BitsBefore(timing, toggle - anchor);
        const uint32_t stretch = std::min(before > bitsSince ? before - bitsSince : 0, end - count);
        for (uint32_t i = 0; i < stretch; ++i) {
            sampler.levelOf[count + i] = level;
            sampler.anchorOf[count + i] = anchor;
            sampler.indexOf[count + i] = bitsSince + i;
        }
        count += stretch;
        bitsSince += stretch;
        mayResync = stretch > 0 ? level : mayResync;
        if (bitsSince < before) {
            break; // the chunk is full inside the stretch: its toggle waits
        }
        if (!haveToggle) {
            sampler.captureEnded = true;
            break;
        }
        level ^= 1u;
        ++passed;
        if (level == 0 && mayResync != 0) {
            anchor = toggle;
            bitsSince = 0;
            mayResync = 0;
        }
    }
    sampler.anchor = anchor;
    sampler.bitsSince = bitsSince;
    sampler.level = level;
    sampler.passed = passed;
    sampler.mayResync = mayResync;
    sampler.count = count;
}

// Whether bit `bit` has been sampled, sampling further when needed; false when the capture
// ends before it.
inline bool HaveBit(FrameSampler& sampler, uint32_t bit) {
    while (bit >= sampler.count) {
        if (sampler.captureEnded || sampler.count >= kMaxFrameBits) {
            return false;
        }
        SampleBits(sampler);
    }
    return true;
}

// First sample of bit `bit`.
uint32_t BitFirst(const FrameSampler& sampler, uint32_t bit) {
    return static_cast<uint32_t>(sampler.anchorOf[bit] +
                                 BitStartOffset(*sampler.timing, sampler.indexOf[bit]));
}

// Last sample of bit `bit` by the bit clock it was read with (the sample before the next
// bit's nominal start), inside the capture.
uint32_t BitLast(const FrameSampler& sampler, uint32_t bit) {
    const uint64_t end =
        sampler.anchorOf[bit] + BitStartOffset(*sampler.timing, uint64_t{sampler.indexOf[bit]} + 1);
    return static_cast<uint32_t>(std::min<uint64_t>(end - 1, sampler.sampleCount - 1));
}

// Sample point of bit `bit`.
uint32_t BitSamplePoint(const FrameSampler& sampler, uint32_t bit) {
    return static_cast<uint32_t>(sampler.anchorOf[bit] +
                                 SamplePointOffset(*sampler.timing, sampler.indexOf[bit]));
}

// Where the stuffed fields stand: the next bit on the line, the run of equal bits (stuff
// bits included) and the CRC-15 register over the unstuffed bits so far.
struct Destuffer {
    uint32_t bit;
    uint32_t runLevel;
    uint32_t runLength;
    uint32_t crc;
};

enum FieldResult : uint8_t {
    kFieldRead,
    kFieldCut,     // the capture ends inside the field
    kStuffFailure, // a stuff bit was due and had the run's level: Destuffer::bit is it
};

// Reads `count` (at most 32) bits of a stuffed field, most significant first, into `value`,
// removing the stuff bit due after five equal bits and checking it. The bits enter the CRC
// when `crc` is set. `first` and `last` are the field's first and last bits on the line.
FieldResult ReadStuffedField(FrameSampler& sampler, Destuffer& shared, uint32_t count, bool crc,
                             uint32_t& value, uint32_t& first, uint32_t& last) {
    // A local copy, so that its fields stay in registers.
    Destuffer d = shared;
    FieldResult result = kFieldRead;
    uint32_t bits = 0;
    // The field with its stuff bits, sampled at once: then no bit needs the check, and the
    // loop keeps to the levels, the run and the CRC.
    if (HaveBit(sampler, d.bit + count + count / 4)) {
        const uint32_t* levels = sampler.levelOf;
        uint32_t bit = d.bit;
        uint32_t runLevel = d.runLevel;
        uint32_t runLength = d.runLength;
        uint32_t crcRegister = d.crc;
        first = runLength == kStuffRun ? bit + 1 : bit;
        for (uint32_t i = 0; i < count; ++i) {
            if (runLength == kStuffRun) {
                const uint32_t stuff = levels[bit];
                if (stuff == runLevel) {
                    result = kStuffFailure;
                    break;
                }
                runLevel = stuff;
                runLength = 1;
                ++bit;
            }
            const uint32_t level = levels[bit];
            // One more in the run, or a new run of one.
            runLength = (runLength & (0u - (level == runLevel ? 1u : 0u))) + 1;
            runLevel = level;
            const uint32_t feedback = ((crcRegister >> 14) & 1u) ^ level;
            crcRegister = ((crcRegister << 1) & 0x7FFFu) ^ (kCrcPolynomial & (0u - feedback));
            bits = bits << 1 | level;
            ++bit;
        }
        last = bit - 1;
        d.bit = bit;
        d.runLevel = runLevel;
        d.runLength = runLength;
        d.crc = crc ? crcRegister : d.crc;
        value = bits;
        shared = d;
        return result;
    }
    // Near the capture's end: each bit checked.
    for (uint32_t i = 0; i < count; ++i) {
        if (d.runLength == kStuffRun) {
            if (!HaveBit(sampler, d.bit)) {
                result = kFieldCut;
                break;
            }
            const uint32_t stuff = sampler.levelOf[d.bit];
            if (stuff == d.runLevel) {
                result = kStuffFailure;
                break;
            }
            d.runLevel = stuff;
            d.runLength = 1;
            ++d.bit;
        }
        if (!HaveBit(sampler, d.bit)) {
            result = kFieldCut;
            break;
        }
        const uint32_t level = sampler.levelOf[d.bit];
        first = i == 0 ? d.bit : first;
        last = d.bit;
        const uint32_t same = level == d.runLevel ? 1u : 0u;
        d.runLength = (d.runLength & (0u - same)) + 1;
        d.runLevel = level;
        if (crc) {
            const uint32_t feedback = ((d.crc >> 14) & 1u) ^ level;
            d.crc = ((d.crc << 1) & 0x7FFFu) ^ (kCrcPolynomial & (0u - feedback));
        }
        bits = bits << 1 | level;
        ++d.bit;
    }
    value = bits;
    shared = d;
    return result;
}

// How a frame ended: well (the next frame may follow at once) or in a way after which the
// bus is idle again only once it rests (an error, a CAN FD frame), or at the capture's end.
enum FrameEnd : uint8_t { kFrameComplete, kFrameAborted, kCaptureEnded };

struct FrameDecoder {
    RecordWriter writer;
    uint32_t channel;
};

// A stuffed field that did not complete: a stuff error record at the offending bit, or
// nothing at the capture's end.
FrameEnd FieldFailed(const FrameDecoder& decoder, const FrameSampler& sampler, const Destuffer& d,
                     FieldResult result) {
    if (result != kStuffFailure) {
        return kCaptureEnded;
    }
    WriteTextRecord(decoder.writer, QUOR_RECORD_STUFF_ERROR, decoder.channel, "STUFF",
                    BitFirst(sampler, d.bit), BitLast(sampler, d.bit));
    return kFrameAborted;
}

// Reads a fixed-form bit that must be recessive: a dominant one is a form error record.
FrameEnd ReadRecessiveBit(const FrameDecoder& decoder, FrameSampler& sampler, uint32_t bit) {
    if (!HaveBit(sampler, bit)) {
        return kCaptureEnded;
    }
    if (sampler.levelOf[bit] == 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_FORM_ERROR, decoder.channel, "FORM",
                        BitFirst(sampler, bit), BitLast(sampler, bit));
        return kFrameAborted;
    }
    return kFrameComplete;
}

// Decodes one frame from its start of frame (sampled and dominant) to its end of frame,
// writing its records. `lastBit` is the last bit it read.
FrameEnd DecodeFrame(const FrameDecoder& decoder, FrameSampler& sampler, uint32_t edge,
                     uint32_t& lastBit) {
    Destuffer d{0, 1, 0, 0};
    uint32_t value = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    // Start of frame and base identifier, then RTR (base) or SRR (extended), then IDE.
    uint32_t header = 0;
    uint32_t idLast = 0;
    uint32_t rtr = 0;
    uint32_t rtrBit = 0;
    uint32_t ide = 0;
    FieldResult result = ReadStuffedField(sampler, d, 12, true, header, first, idLast);
    if (result == kFieldRead) {
        result = ReadStuffedField(sampler, d, 1, true, rtr, rtrBit, last);
    }
    if (result == kFieldRead) {
        result = ReadStuffedField(sampler, d, 1, true, ide, first, last);
    }
    lastBit = d.bit;
    if (result != kFieldRead) {
        return FieldFailed(decoder, sampler, d, result);
    }
    const bool extended = ide != 0;
    uint32_t identifier = header & 0x7FFu;
    if (extended) {
        uint32_t extension = 0;
        result = ReadStuffedField(sampler, d, 18, true, extension, first, idLast);
        if (result == kFieldRead) {
            identifier = identifier << 18 | extension;
            result = ReadStuffedField(sampler, d, 1, true, rtr, rtrBit, last);
        }
        lastBit = d.bit;
        if (result != kFieldRead) {
            return FieldFailed(decoder, sampler, d, result);
        }
    }
    uint32_t fdf = 0;
    uint32_t fdfBit = 0;
    result = ReadStuffedField(sampler, d, 1, true, fdf, fdfBit, last);
    lastBit = d.bit;
    if (result != kFieldRead) {
        return FieldFailed(decoder, sampler, d, result);
    }
    if (fdf != 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_FD_FRAME, decoder.channel, "FD", edge,
                        BitLast(sampler, fdfBit));
        lastBit = fdfBit;
        return kFrameAborted;
    }
    WriteWideRecord(
        decoder.writer, extended ? QUOR_RECORD_CAN_EXTENDED_IDENTIFIER : QUOR_RECORD_CAN_IDENTIFIER,
        decoder.channel, identifier, extended ? 29 : 11, edge, BitLast(sampler, idLast));
    const bool remote = rtr != 0;
    if (remote) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_REMOTE_REQUEST, decoder.channel, "RTR",
                        BitFirst(sampler, rtrBit), BitLast(sampler, rtrBit));
    }
    // r0 of an extended frame, then the length code.
    uint32_t dlc = 0;
    result = kFieldRead;
    if (extended) {
        result = ReadStuffedField(sampler, d, 1, true, value, first, last);
    }
    if (result == kFieldRead) {
        result = ReadStuffedField(sampler, d, 4, true, dlc, first, last);
    }
    lastBit = d.bit;
    if (result != kFieldRead) {
        return FieldFailed(decoder, sampler, d, result);
    }
    WriteWideRecord(decoder.writer, QUOR_RECORD_CAN_DLC, decoder.channel, dlc, 4,
                    BitFirst(sampler, first), BitLast(sampler, last));
    // A length code above 8 still means 8 bytes; a remote frame carries none.
    const uint32_t bytes = remote ? 0 : std::min<uint32_t>(dlc, 8);
    for (uint32_t i = 0; i < bytes; ++i) {
        result = ReadStuffedField(sampler, d, 8, true, value, first, last);
        lastBit = d.bit;
        if (result != kFieldRead) {
            return FieldFailed(decoder, sampler, d, result);
        }
        WriteRecord(decoder.writer, QUOR_RECORD_DATA, decoder.channel, value, 8,
                    BitFirst(sampler, first), BitLast(sampler, last));
    }
    const uint32_t computed = d.crc;
    uint32_t received = 0;
    result = ReadStuffedField(sampler, d, 15, false, received, first, last);
    lastBit = d.bit;
    if (result != kFieldRead) {
        return FieldFailed(decoder, sampler, d, result);
    }
    // A stuff bit is due after the CRC sequence too when it ends in five equal bits.
    bool stuffFailure = false;
    if (d.runLength == kStuffRun) {
        if (!HaveBit(sampler, d.bit)) {
            return kCaptureEnded;
        }
        stuffFailure = sampler.levelOf[d.bit] == d.runLevel;
        d.bit += stuffFailure ? 0 : 1;
    }
    WriteWideRecord(
        decoder.writer, received == computed ? QUOR_RECORD_CAN_CRC : QUOR_RECORD_CRC_ERROR,
        decoder.channel, received, 15, BitFirst(sampler, first), BitLast(sampler, last));
    lastBit = d.bit;
    if (stuffFailure) {
        return FieldFailed(decoder, sampler, d, kStuffFailure);
    }
    // CRC delimiter, ACK slot, ACK delimiter, end of frame.
    const uint32_t delimiter = d.bit;
    lastBit = delimiter;
    if (const FrameEnd end = ReadRecessiveBit(decoder, sampler, delimiter); end != kFrameComplete) {
        return end;
    }
    const uint32_t ack = delimiter + 1;
    lastBit = ack;
    if (!HaveBit(sampler, ack)) {
        return kCaptureEnded;
    }
    if (sampler.levelOf[ack] == 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_ACK, decoder.channel, "ACK",
                        BitFirst(sampler, ack), BitLast(sampler, ack));
    } else {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_NO_ACK, decoder.channel, "NOACK",
                        BitFirst(sampler, ack), BitLast(sampler, ack));
    }
    for (uint32_t bit = ack + 1; bit <= ack + 1 + kEndOfFrameBits; ++bit) {
        lastBit = bit;
        if (const FrameEnd end = ReadRecessiveBit(decoder, sampler, bit); end != kFrameComplete) {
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
    TabulateBitsBefore(timing);
    // A frame's records take at least a few of its falling edges.
    ReserveRecords(writer, line.toggles.size() / 4 + 16);

    const FrameDecoder decoder{writer, rx.channel};
    // The sampler's arrays take some two kilobytes: on the heap, once.
    std::vector<FrameSampler> samplerStore(1);
    FrameSampler& sampler = samplerStore[0];
    sampler.timing = &timing;
    sampler.toggles = line.toggles.data();
    sampler.toggleCount = line.toggles.size();
    sampler.sampleCount = input.sampleCount;
    LineWalk walk = MakeLineWalk(line);
    const uint32_t sofPoint = timing.samplePoint[0];
    // A line low from the capture's first sample is inside a frame: wait for the bus to rest.
    uint32_t edge = line.initialLevel != 0 ? NextEdge(walk, 0, kFallingEdge)
                                           : NextEdgeAfterIdle(line, timing, 0);
    while (edge != kNoEdge) {
        const uint64_t sofSample = uint64_t{edge} + sofPoint;
        if (sofSample >= input.sampleCount) {
            break;
        }
        if (LevelAt(walk, static_cast<uint32_t>(sofSample)) != 0) {
            // Too short for a start of frame: a glitch.
            edge = NextEdge(walk, static_cast<uint32_t>(sofSample) + 1, kFallingEdge);
            continue;
        }
        HardSync(sampler, edge, walk.passed);
        uint32_t lastBit = 0;
        const FrameEnd end = DecodeFrame(decoder, sampler, edge, lastBit);
        if (end == kCaptureEnded) {
            break;
        }
        // The sampler may have read ahead: the walk goes on from the last bit the frame used.
        walk.passed = sampler.passed;
        const uint32_t resume = BitSamplePoint(sampler, lastBit) + 1;
        if (resume >= input.sampleCount) {
            break;
        }
        edge = end == kFrameComplete ? NextEdge(walk, resume, kFallingEdge)
                                     : NextEdgeAfterIdle(line, timing, resume);
    }
    return QUOR_OK;
}

} // namespace

const InterpreterDescriptor kCanInterpreter = MakeInterpreter("CAN", kParameters, DecodeCan);
