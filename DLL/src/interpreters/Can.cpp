// CAN: the receive line at one of the standard bit rates, classic base and extended frames.
#include "Interpreter.h"
#include "LineScan.h"
#include "RecordFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr auto kBitrates = Choices({{"10k", 10000},
                                    {"20k", 20000},
                                    {"50k", 50000},
                                    {"100k", 100000},
                                    {"125k", 125000},
                                    {"250k", 250000},
                                    {"500k", 500000},
                                    {"800k", 800000},
                                    {"1M", 1000000}});

enum ParameterIndex : uint32_t { kFormat, kRxLine, kBitrate, kParameterCount };

constexpr auto kParameters = Parameters<kParameterCount>({
    {kFormat, kDisplayFormatParameter},
    {kRxLine, ChannelParameter("RX", kRequiredLine | kRecordLine)},
    {kBitrate, ChoiceParameter("Bitrate", kBitrates, 125000)},
});

constexpr RecordKind kRecordKinds[] = {
    NumberRecord(QUOR_RECORD_CAN_IDENTIFIER),
    NumberRecord(QUOR_RECORD_CAN_EXTENDED_IDENTIFIER),
    TextRecord(QUOR_RECORD_CAN_REMOTE_REQUEST, "RTR"),
    NumberRecord(QUOR_RECORD_CAN_DLC),
    NumberRecord(QUOR_RECORD_DATA),
    NumberRecord(QUOR_RECORD_CAN_CRC),
    NumberRecord(QUOR_RECORD_CRC_ERROR),
    TextRecord(QUOR_RECORD_CAN_ACK, "ACK"),
    TextRecord(QUOR_RECORD_CAN_NO_ACK, "NOACK"),
    TextRecord(QUOR_RECORD_STUFF_ERROR, "STUFF"),
    TextRecord(QUOR_RECORD_FORM_ERROR, "FORM"),
    TextRecord(QUOR_RECORD_CAN_FD_FRAME, "FD"),
};

// A bit must span at least four samples, so that its sample point (three quarters in) lies
// whole samples after the edge that synchronised it.
constexpr uint32_t kMinSamplesPerBit = 4;

int32_t CheckCanSetup(const SetupInput& input) {
    const uint64_t bitrate = ChoiceValue(input, kBitrate);
    return input.sampleRate >= kMinSamplesPerBit * bitrate ? QUOR_OK
                                                           : QUOR_ERR_INCONSISTENT_CONFIGURATION;
}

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

// The offsets up to bit k's sample point have k bits before them, so the table is filled
// range by range, one division a bit.
void TabulateBitsBefore(BitTiming& timing) {
    const uint64_t span =
        std::min<uint64_t>(QuarterOffset(timing.sampleRate, timing.bitrate, 4ull * kTabulatedBits),
                           kMaxTabulatedOffsets);
    timing.bitsBefore.assign(span, 0);
    uint64_t from = 0;
    for (uint32_t k = 0; from < span; ++k) {
        const uint64_t point = QuarterOffset(timing.sampleRate, timing.bitrate, 4ull * k + 3);
        const uint64_t to = std::min<uint64_t>(point + 1, span);
        std::fill(timing.bitsBefore.begin() + static_cast<std::ptrdiff_t>(from),
                  timing.bitsBefore.begin() + static_cast<std::ptrdiff_t>(to), k);
        from = std::max(from, to);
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

// The CRC-15 of n equal bits at a time (n = 1 ... kStuffRun): feeding the n bits v into
// the register gives ((crc << n) & 0x7FFF) ^ table[n][top n bits of crc ^ v], as bytewise
// CRC tables do for eight.
struct RunCrcTables {
    uint16_t entries[kStuffRun + 1][1u << kStuffRun];
};

constexpr RunCrcTables MakeRunCrcTables() {
    RunCrcTables tables{};
    for (uint32_t n = 1; n <= kStuffRun; ++n) {
        for (uint32_t v = 0; v < (1u << n); ++v) {
            uint32_t crc = 0;
            for (uint32_t i = n; i > 0; --i) {
                const uint32_t feedback = ((crc >> 14) & 1u) ^ ((v >> (i - 1)) & 1u);
                crc = ((crc << 1) & 0x7FFFu) ^ (feedback != 0 ? kCrcPolynomial : 0u);
            }
            tables.entries[n][v] = static_cast<uint16_t>(crc);
        }
    }
    return tables;
}

constexpr RunCrcTables kRunCrc = MakeRunCrcTables();

// `count` (1 ... kStuffRun) bits of `level` entering the CRC register.
inline uint32_t CrcOfRun(uint32_t crc, uint32_t level, uint32_t count) {
    const uint32_t ones = (1u << count) - 1;
    const uint32_t top = crc >> (15 - count);
    return ((crc << count) & 0x7FFFu) ^
           kRunCrc.entries[count][(top ^ (ones & (0u - level))) & ones];
}

// Bits a frame's reading may need: an extended frame with 8 data bytes has 118 bits from
// its start of frame to its CRC's end, at most 29 stuff bits among them and one after, and
// 10 fixed-form bits.
constexpr uint32_t kMaxFrameBits = 118 + 30 + 10;

// Recessive bits in a row after which a frame needs no further bit: more than five are a
// stuff error, and the ACK delimiter with the end of frame are eight.
constexpr uint32_t kFrameEndingRun = 8;

// Reading a frame off the line a stretch at a time: a stretch is the bits whose sample
// points lie between two toggles, all of the level before the later toggle; its bits are
// bit index, index + 1, ... after the edge at its anchor. The stretches of a frame are
// found first, in one short loop (ReadStretches), and the fields then read them.
struct FrameReader {
    const BitTiming* timing;
    const uint32_t* toggles;
    size_t toggleCount;
    uint32_t sampleCount;
    // The frame's stretches, each of at least one bit, and the toggles passed after them.
    uint32_t stretchCount;
    uint32_t nextStretch; // the stretch the next NextStretch loads
    size_t passed;
    bool captureEnded; // the last stretch ends at the capture's end
    uint32_t levelOf[kMaxFrameBits + 1];
    uint32_t bitsOf[kMaxFrameBits + 1];
    uint32_t anchorOf[kMaxFrameBits + 1];
    uint32_t indexOf[kMaxFrameBits + 1];
    // The current stretch: its level, its bits not yet taken, the first of them.
    uint32_t stretchLevel;
    uint32_t stretchLeft;
    uint32_t stretchAnchor;
    uint32_t stretchIndex;
    // The stuffed fields: the run of equal bits (stuff bits included) and the CRC register.
    uint32_t runLevel;
    uint32_t runLength;
    uint32_t crc;
    // The last bit taken, where the search for the next frame resumes.
    uint32_t lastAnchor;
    uint32_t lastIndex;
};

// Finds the stretches of the frame whose start of frame is the falling edge at `edge`:
// the bit clock is hard-synchronised to it; `passed` counts the toggles up to the start of
// frame's sample point, where the line is low. A recessive-to-dominant toggle after a
// sample point taken recessive starts a bit: the clock resynchronises to it, once between
// two sample points. Stops once the frame cannot need more bits: kMaxFrameBits, a
// recessive stretch of kFrameEndingRun bits, or the capture's end (its end closes the last
// stretch like a toggle).
void ReadStretches(FrameReader& reader, uint32_t edge, size_t passed) {
    const BitTiming& timing = *reader.timing;
    const uint32_t* toggles = reader.toggles;
    const size_t toggleCount = reader.toggleCount;
    uint32_t anchor = edge;
    uint32_t bitsSince = 0;
    uint32_t level = 0;
    uint32_t mayResync = 0;
    uint32_t total = 0;
    uint32_t count = 0;
    reader.captureEnded = false;
    while (total < kMaxFrameBits) {
        const bool haveToggle = passed < toggleCount;
        const uint32_t toggle = haveToggle ? toggles[passed] : reader.sampleCount;
        const uint32_t before = BitsBefore(timing, toggle - anchor);
        const uint32_t bits = before > bitsSince ? before - bitsSince : 0;
        if (bits > 0) {
            reader.levelOf[count] = level;
            reader.bitsOf[count] = bits;
            reader.anchorOf[count] = anchor;
            reader.indexOf[count] = bitsSince;
            ++count;
            total += bits;
            mayResync = level;
            if (level != 0 && bits >= kFrameEndingRun) {
                break;
            }
        }
        if (!haveToggle) {
            reader.captureEnded = true;
            break;
        }
        bitsSince += bits;
        level ^= 1u;
        ++passed;
        if (level == 0 && mayResync != 0) {
            anchor = toggle;
            bitsSince = 0;
            mayResync = 0;
        }
    }
    reader.stretchCount = count;
    reader.nextStretch = 0;
    reader.passed = passed;
    reader.stretchLeft = 0;
    reader.runLevel = 1;
    reader.runLength = 0;
    reader.crc = 0;
    reader.lastAnchor = edge;
    reader.lastIndex = 0;
}

// Moves on to the frame's next stretch; false when there is none (the capture ends, or the
// frame has ended before).
inline bool NextStretch(FrameReader& reader) {
    const uint32_t next = reader.nextStretch;
    if (next >= reader.stretchCount) {
        return false;
    }
    reader.stretchLevel = reader.levelOf[next];
    reader.stretchLeft = reader.bitsOf[next];
    reader.stretchAnchor = reader.anchorOf[next];
    reader.stretchIndex = reader.indexOf[next];
    reader.nextStretch = next + 1;
    return true;
}

// First sample of the current stretch's next bit.
uint32_t NextBitFirst(const FrameReader& reader) {
    return static_cast<uint32_t>(reader.stretchAnchor +
                                 BitStartOffset(*reader.timing, reader.stretchIndex));
}

// Last sample of the bit taken last: the sample before the next bit would begin by its
// clock, within the capture.
uint32_t LastBitLast(const FrameReader& reader) {
    const uint64_t end =
        reader.lastAnchor + BitStartOffset(*reader.timing, uint64_t{reader.lastIndex} + 1);
    return static_cast<uint32_t>(std::min<uint64_t>(end - 1, reader.sampleCount - 1));
}

// Takes `count` bits of the current stretch (count <= stretchLeft).
inline void TakeBits(FrameReader& reader, uint32_t count) {
    reader.lastAnchor = reader.stretchAnchor;
    reader.lastIndex = reader.stretchIndex + count - 1;
    reader.stretchIndex += count;
    reader.stretchLeft -= count;
}

// One bit off the line, outside the stuffed fields; false at the capture's end.
bool ReadPlainBit(FrameReader& reader, uint32_t& level, uint32_t& first, uint32_t& last) {
    if (reader.stretchLeft == 0 && !NextStretch(reader)) {
        return false;
    }
    level = reader.stretchLevel;
    first = NextBitFirst(reader);
    TakeBits(reader, 1);
    last = LastBitLast(reader);
    return true;
}

enum FieldResult : uint8_t {
    kFieldRead,
    kFieldCut,     // the capture ends inside the field
    kStuffFailure, // a stuff bit was due and had the run's level: the stretch's next bit
};

// Reads `count` (1 ... 32) data bits of a stuffed field, most significant first, into
// `value`, removing the stuff bit due after five equal bits and checking it; `first` and
// `last` are the field's first and last samples. The bits enter the CRC when `crc` is set.
// A stretch's bits are taken up to where a stuff bit is due, several at a time.
FieldResult ReadStuffedField(FrameReader& reader, uint32_t count, bool crc, uint32_t& value,
                             uint32_t& first, uint32_t& last) {
    // The loop keeps what it changes in locals (registers) and writes the reader back when it
    // needs the next stretch and at its end.
    uint64_t bits = 0;
    uint32_t left = count;
    uint32_t runLevel = reader.runLevel;
    uint32_t runLength = reader.runLength;
    uint32_t crcRegister = reader.crc;
    uint32_t level = reader.stretchLevel;
    uint32_t stretchLeft = reader.stretchLeft;
    uint32_t index = reader.stretchIndex;
    uint32_t firstAnchor = 0;
    uint32_t firstIndex = 0;
    FieldResult result = kFieldRead;
    while (left > 0) {
        if (stretchLeft == 0) {
            reader.stretchLeft = 0;
            if (!NextStretch(reader)) {
                result = kFieldCut;
                break;
            }
            level = reader.stretchLevel;
            stretchLeft = reader.stretchLeft;
            index = reader.stretchIndex;
        }
        if (runLength == kStuffRun) {
            if (level == runLevel) {
                result = kStuffFailure;
                break;
            }
            // The stuff bit starts the next run.
            ++index;
            --stretchLeft;
            runLength = 1;
            runLevel = level;
            continue;
        }
        runLength = level == runLevel ? runLength : 0;
        runLevel = level;
        const uint32_t take = std::min(std::min(stretchLeft, left), kStuffRun - runLength);
        if (left == count) {
            firstAnchor = reader.stretchAnchor;
            firstIndex = index;
        }
        index += take;
        stretchLeft -= take;
        const uint32_t ones = (1u << take) - 1;
        bits = bits << take | (ones & (0u - level));
        crcRegister = CrcOfRun(crcRegister, level, take);
        runLength += take;
        left -= take;
    }
    reader.stretchLeft = stretchLeft;
    reader.stretchIndex = index;
    if (result == kFieldRead) {
        // The field's last bit is the current stretch's last one taken.
        reader.lastAnchor = reader.stretchAnchor;
        reader.lastIndex = index - 1;
        first = static_cast<uint32_t>(firstAnchor + BitStartOffset(*reader.timing, firstIndex));
        last = LastBitLast(reader);
    }
    value = static_cast<uint32_t>(bits);
    reader.runLevel = runLevel;
    reader.runLength = runLength;
    reader.crc = crc ? crcRegister : reader.crc;
    return result;
}

// How a frame ended: well (the next frame may follow at once) or in a way after which the
// bus is idle again only once it rests (an error, a CAN FD frame), or at the capture's end.
enum FrameEnd : uint8_t { kFrameComplete, kFrameAborted, kCaptureEnded };

struct FrameDecoder {
    RecordWriter writer;
    uint32_t channel;
};

// A stuffed field that did not complete: a stuff error record at the offending bit (the
// current stretch's next one, taken here), or nothing at the capture's end.
FrameEnd FieldFailed(const FrameDecoder& decoder, FrameReader& reader, FieldResult result) {
    if (result != kStuffFailure) {
        return kCaptureEnded;
    }
    const uint32_t first = NextBitFirst(reader);
    TakeBits(reader, 1);
    WriteTextRecord(decoder.writer, QUOR_RECORD_STUFF_ERROR, decoder.channel, "STUFF", first,
                    LastBitLast(reader));
    return kFrameAborted;
}

// Reads a fixed-form bit that must be recessive: a dominant one is a form error record.
FrameEnd ReadRecessiveBit(const FrameDecoder& decoder, FrameReader& reader) {
    uint32_t level = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    if (!ReadPlainBit(reader, level, first, last)) {
        return kCaptureEnded;
    }
    if (level == 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_FORM_ERROR, decoder.channel, "FORM", first,
                        last);
        return kFrameAborted;
    }
    return kFrameComplete;
}

// Decodes one frame from its start of frame (sampled and dominant) to its end of frame,
// writing its records.
FrameEnd DecodeFrame(const FrameDecoder& decoder, FrameReader& reader, uint32_t edge) {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t idLast = 0;
    // Start of frame and base identifier, then RTR (base) or SRR (extended), then IDE.
    uint32_t header = 0;
    uint32_t rtr = 0;
    uint32_t rtrFirst = 0;
    uint32_t rtrLast = 0;
    uint32_t ide = 0;
    FieldResult result = ReadStuffedField(reader, 12, true, header, first, idLast);
    if (result == kFieldRead) {
        result = ReadStuffedField(reader, 1, true, rtr, rtrFirst, rtrLast);
    }
    if (result == kFieldRead) {
        result = ReadStuffedField(reader, 1, true, ide, first, last);
    }
    if (result != kFieldRead) {
        return FieldFailed(decoder, reader, result);
    }
    const bool extended = ide != 0;
    uint32_t identifier = header & 0x7FFu;
    if (extended) {
        uint32_t extension = 0;
        result = ReadStuffedField(reader, 18, true, extension, first, idLast);
        if (result == kFieldRead) {
            identifier = identifier << 18 | extension;
            result = ReadStuffedField(reader, 1, true, rtr, rtrFirst, rtrLast);
        }
        if (result != kFieldRead) {
            return FieldFailed(decoder, reader, result);
        }
    }
    uint32_t fdf = 0;
    uint32_t fdfLast = 0;
    result = ReadStuffedField(reader, 1, true, fdf, first, fdfLast);
    if (result != kFieldRead) {
        return FieldFailed(decoder, reader, result);
    }
    if (fdf != 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_FD_FRAME, decoder.channel, "FD", edge,
                        fdfLast);
        return kFrameAborted;
    }
    WriteWideRecord(decoder.writer,
                    extended ? QUOR_RECORD_CAN_EXTENDED_IDENTIFIER : QUOR_RECORD_CAN_IDENTIFIER,
                    decoder.channel, identifier, extended ? 29 : 11, edge, idLast);
    const bool remote = rtr != 0;
    if (remote) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_REMOTE_REQUEST, decoder.channel, "RTR",
                        rtrFirst, rtrLast);
    }
    // r0 of an extended frame, then the length code.
    uint32_t value = 0;
    uint32_t dlc = 0;
    result = kFieldRead;
    if (extended) {
        result = ReadStuffedField(reader, 1, true, value, first, last);
    }
    if (result == kFieldRead) {
        result = ReadStuffedField(reader, 4, true, dlc, first, last);
    }
    if (result != kFieldRead) {
        return FieldFailed(decoder, reader, result);
    }
    WriteWideRecord(decoder.writer, QUOR_RECORD_CAN_DLC, decoder.channel, dlc, 4, first, last);
    // A length code above 8 still means 8 bytes; a remote frame carries none.
    const uint32_t bytes = remote ? 0 : std::min<uint32_t>(dlc, 8);
    for (uint32_t i = 0; i < bytes; ++i) {
        result = ReadStuffedField(reader, 8, true, value, first, last);
        if (result != kFieldRead) {
            return FieldFailed(decoder, reader, result);
        }
        WriteRecord(decoder.writer, QUOR_RECORD_DATA, decoder.channel, value, 8, first, last);
    }
    const uint32_t computed = reader.crc;
    uint32_t received = 0;
    result = ReadStuffedField(reader, 15, false, received, first, last);
    if (result != kFieldRead) {
        return FieldFailed(decoder, reader, result);
    }
    // A stuff bit is due after the CRC sequence too when it ends in five equal bits.
    bool stuffFailure = false;
    if (reader.runLength == kStuffRun) {
        if (reader.stretchLeft == 0 && !NextStretch(reader)) {
            return kCaptureEnded;
        }
        stuffFailure = reader.stretchLevel == reader.runLevel;
        if (!stuffFailure) {
            TakeBits(reader, 1);
        }
    }
    WriteWideRecord(decoder.writer,
                    received == computed ? QUOR_RECORD_CAN_CRC : QUOR_RECORD_CRC_ERROR,
                    decoder.channel, received, 15, first, last);
    if (stuffFailure) {
        return FieldFailed(decoder, reader, kStuffFailure);
    }
    // CRC delimiter, ACK slot, ACK delimiter, end of frame.
    if (const FrameEnd end = ReadRecessiveBit(decoder, reader); end != kFrameComplete) {
        return end;
    }
    uint32_t ack = 0;
    if (!ReadPlainBit(reader, ack, first, last)) {
        return kCaptureEnded;
    }
    if (ack == 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_ACK, decoder.channel, "ACK", first, last);
    } else {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_NO_ACK, decoder.channel, "NOACK", first,
                        last);
    }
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

void DecodeCan(const DecodeInput& input, RecordWriter& writer) {
    const uint32_t bitrate = ChoiceValue(input, kBitrate);
    const InputLine rx = LineOf(input, kRxLine);
    const ChannelEdges& line = *rx.edges;
    BitTiming timing{};
    MakeBitTiming(timing, input.sampleRate, bitrate);
    TabulateBitsBefore(timing);

    const FrameDecoder decoder{writer, rx.channel};
    // The reader's stretches take some three kilobytes: on the heap, once.
    std::vector<FrameReader> readerStore(1);
    FrameReader& reader = readerStore[0];
    reader.timing = &timing;
    reader.toggles = line.toggles.data();
    reader.toggleCount = line.toggles.size();
    reader.sampleCount = input.sampleCount;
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
        ReadStretches(reader, edge, walk.passed);
        FrameEnd end = DecodeFrame(decoder, reader, edge);
        if (end == kCaptureEnded) {
            if (reader.captureEnded) {
                break;
            }
            end = kFrameAborted; // out of stretches before the capture's end: none is due
        }
        // The reader passed the toggles up to its last stretch's end: the walk goes on from
        // the sample point of the last bit the frame took.
        walk.passed = reader.passed;
        const uint32_t resume = static_cast<uint32_t>(
            reader.lastAnchor + SamplePointOffset(timing, reader.lastIndex) + 1);
        if (resume >= input.sampleCount) {
            break;
        }
        edge = end == kFrameComplete ? NextEdge(walk, resume, kFallingEdge)
                                     : NextEdgeAfterIdle(line, timing, resume);
    }
}

constexpr InterpreterDescriptor kDescriptor =
    MakeInterpreter("CAN", kParameters, kRecordKinds, CheckCanSetup, DecodeCan);

} // namespace

// Declared in the catalogue (Catalogue.h).
const InterpreterDescriptor& CanInterpreter() {
    return kDescriptor;
}
