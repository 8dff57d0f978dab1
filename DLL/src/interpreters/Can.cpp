// CAN: the receive line at one of the standard bit rates: classic base and extended frames,
// CAN FD frames with their own data bit rate, and overload frames.
#include "Interpreter.h"
#include "LineScan.h"
#include "RecordFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The fastest data phase the parameter takes, in bit/s.
constexpr uint32_t kMaxDataBitrate = 20000000;

constexpr auto kBitrates = Choices({{"10k", 10000},
                                    {"20k", 20000},
                                    {"50k", 50000},
                                    {"100k", 100000},
                                    {"125k", 125000},
                                    {"250k", 250000},
                                    {"500k", 500000},
                                    {"800k", 800000},
                                    {"1M", 1000000}});

enum ParameterIndex : uint32_t { kFormat, kRxLine, kBitrate, kDataBitrate, kParameterCount };

constexpr auto kParameters = Parameters<kParameterCount>({
    {kFormat, kDisplayFormatParameter},
    {kRxLine, ChannelParameter("RX", kRequiredLine | kRecordLine)},
    {kBitrate, ChoiceParameter("Bitrate", kBitrates, 125000)},
    {kDataBitrate,
     NumberParameter("Datenbitrate", "Bit/s der FD-Datenphase (BRS), 0=keine, bis 20000000", 0,
                     kMaxDataBitrate, 0)},
});

constexpr const char* kFdTexts[] = {"FD", "FD BRS", "FD ESI", "FD BRS ESI"};

constexpr RecordKind kRecordKinds[] = {
    NumberRecord(QUOR_RECORD_CAN_IDENTIFIER),
    NumberRecord(QUOR_RECORD_CAN_EXTENDED_IDENTIFIER),
    TextRecord(QUOR_RECORD_CAN_REMOTE_REQUEST, "RTR"),
    TextRecord(QUOR_RECORD_CAN_FD_FRAME, kFdTexts),
    NumberRecord(QUOR_RECORD_CAN_DLC),
    NumberRecord(QUOR_RECORD_DATA),
    NumberRecord(QUOR_RECORD_CAN_CRC),
    NumberRecord(QUOR_RECORD_CRC_ERROR),
    TextRecord(QUOR_RECORD_CAN_ACK, "ACK"),
    TextRecord(QUOR_RECORD_CAN_NO_ACK, "NOACK"),
    TextRecord(QUOR_RECORD_CAN_OVERLOAD, "OVERLOAD"),
    TextRecord(QUOR_RECORD_STUFF_ERROR, "STUFF"),
    TextRecord(QUOR_RECORD_FORM_ERROR, "FORM"),
};

// A bit must span at least two samples, so that its sample point (three quarters of a bit
// after the edge's instant, half a sample before the edge's first sample) lies after the
// edge that synchronised it; a data phase's bits too.
constexpr uint32_t kMinSamplesPerBit = 2;

int32_t CheckCanSetup(const SetupInput& input) {
    const uint64_t fastest = std::max(ChoiceValue(input, kBitrate), NumberOf(input, kDataBitrate));
    return input.sampleRate >= kMinSamplesPerBit * fastest ? QUOR_OK
                                                           : QUOR_ERR_INCONSISTENT_CONFIGURATION;
}

// Equal bits after which a stuff bit of the other level follows.
constexpr uint32_t kStuffRun = 5;

// Bus integration: a start of frame counts once the sample points of eleven recessive bits
// have passed, 10.75 bit times (43 quarter bits) of a recessive line.
constexpr uint32_t kIntegrationQuarters = 43;

// Recessive bits of a bus at rest after a fault: an error delimiter and intermission are
// eleven; ten leave room for a transmitter's clock a few percent fast.
constexpr uint32_t kRecoveryBits = 10;

constexpr uint32_t kEndOfFrameBits = 7;
constexpr uint32_t kOverloadFlagBits = 6;
constexpr uint32_t kOverloadDelimiterBits = 8;

// The CRC-15 generator x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1.
constexpr uint32_t kCrcPolynomial = 0x4599;

// Bits after a synchronising edge whose offsets the tables hold; later ones are computed
// (only long recessive stretches reach them).
constexpr uint32_t kTabulatedBits = 64;

// --- the bit clock ---
//
// Positions on a bit clock are counted in units of 1/(4 x bitrate) of a sample, so that a
// quarter bit is sampleRate units and every position is a whole number. A clock synchronised
// to the edge whose first sample at the new level is `anchor` starts its bit 0 at the edge's
// instant, half a sample before that sample, moved by `phase` units when the jump width
// limited the synchronisation. Bit k starts k bits later; its first sample is the first at
// or after its start, its sample point the last sample no later than three quarters of the
// bit after its start.

int64_t FloorDivide(int64_t dividend, int64_t divisor) {
    const int64_t quotient = dividend / divisor;
    return dividend % divisor != 0 && dividend < 0 ? quotient - 1 : quotient;
}

int64_t CeilDivide(int64_t dividend, int64_t divisor) {
    return -FloorDivide(-dividend, divisor);
}

struct BitTiming {
    int64_t sampleRate;
    int64_t bitrate;
    uint32_t samplePoint[kTabulatedBits]; // PointOffset(k) of a clock of phase 0
    uint32_t bitStart[kTabulatedBits];    // StartOffset(k) of a clock of phase 0
    std::vector<uint32_t> bitsBefore;     // CountBitsBefore(phase 0) of the first offsets
};

// Units from the anchor sample to bit k's sample point instant and to its start.
inline int64_t PointUnits(const BitTiming& timing, int64_t phase, uint64_t k) {
    return static_cast<int64_t>(4 * k + 3) * timing.sampleRate - 2 * timing.bitrate + phase;
}

inline int64_t StartUnits(const BitTiming& timing, int64_t phase, uint64_t k) {
    return static_cast<int64_t>(4 * k) * timing.sampleRate - 2 * timing.bitrate + phase;
}

// Samples from the anchor to bit k's sample point and to its first sample.
inline int64_t PointOffset(const BitTiming& timing, int64_t phase, uint64_t k) {
    return FloorDivide(PointUnits(timing, phase, k), 4 * timing.bitrate);
}

inline int64_t StartOffset(const BitTiming& timing, int64_t phase, uint64_t k) {
    return CeilDivide(StartUnits(timing, phase, k), 4 * timing.bitrate);
}

// Bits whose sample points lie before `offset` samples after the anchor: bit k's does exactly
// when its point's units are below 4 x bitrate x offset.
uint32_t CountBitsBefore(const BitTiming& timing, int64_t phase, uint64_t offset) {
    const int64_t room = 4 * timing.bitrate * static_cast<int64_t>(offset) - 3 * timing.sampleRate +
                         2 * timing.bitrate - phase;
    if (room <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(CeilDivide(room, 4 * timing.sampleRate));
}

// Offsets the table of BitsBefore holds at most: the bits of a frame between two falling
// edges at the usual sample rates, without a table of megabytes at high ones.
constexpr uint64_t kMaxTabulatedOffsets = 1u << 16;

void MakeBitTiming(BitTiming& timing, uint32_t sampleRate, uint32_t bitrate) {
    timing.sampleRate = sampleRate;
    timing.bitrate = bitrate;
    for (uint32_t k = 0; k < kTabulatedBits; ++k) {
        timing.samplePoint[k] = static_cast<uint32_t>(PointOffset(timing, 0, k));
        timing.bitStart[k] = static_cast<uint32_t>(StartOffset(timing, 0, k));
    }
    // The offsets up to bit k's sample point have k bits before them, so the table is filled
    // range by range, one division a bit.
    const uint64_t span = std::min<uint64_t>(
        static_cast<uint64_t>(PointOffset(timing, 0, kTabulatedBits)), kMaxTabulatedOffsets);
    timing.bitsBefore.assign(span, 0);
    uint64_t from = 0;
    for (uint32_t k = 0; from < span; ++k) {
        const uint64_t to = std::min<uint64_t>(PointOffset(timing, 0, k) + 1, span);
        std::fill(timing.bitsBefore.begin() + static_cast<std::ptrdiff_t>(from),
                  timing.bitsBefore.begin() + static_cast<std::ptrdiff_t>(to), k);
        from = std::max(from, to);
    }
}

struct BitClock {
    const BitTiming* timing;
    uint32_t anchor;
    int64_t phase;
};

// Sample of bit k's sample point.
inline int64_t SamplePointOf(const BitClock& clock, uint64_t k) {
    if (clock.phase == 0 && k < kTabulatedBits) {
        return int64_t{clock.anchor} + clock.timing->samplePoint[k];
    }
    return int64_t{clock.anchor} + PointOffset(*clock.timing, clock.phase, k);
}

// Bit k's first sample.
inline int64_t FirstSampleOf(const BitClock& clock, uint64_t k) {
    if (clock.phase == 0 && k < kTabulatedBits) {
        return int64_t{clock.anchor} + clock.timing->bitStart[k];
    }
    return int64_t{clock.anchor} + StartOffset(*clock.timing, clock.phase, k);
}

// The clock after a recessive-to-dominant edge at sample `toggle` inside bit `bit` (the first
// whose sample point lies at or after the edge): the bit's start moves by its phase error
// towards the edge's instant, by at most a quarter bit (the jump width).
inline BitClock Resynchronised(const BitClock& clock, uint32_t bit, uint32_t toggle) {
    const BitTiming& timing = *clock.timing;
    const int64_t error = 4 * timing.bitrate * int64_t{toggle - clock.anchor} -
                          4 * timing.sampleRate * int64_t{bit} - clock.phase;
    const int64_t jump = std::clamp(error, -timing.sampleRate, timing.sampleRate);
    return BitClock{clock.timing, toggle, jump - error};
}

// The clock of another bit rate that takes over at bit k's sample point (the bit rate switch
// of a CAN FD frame): its bit 0 is sampled at that instant, so bit 1 starts a quarter of its
// bit later. The instant is carried over to the new clock's units, rounded down.
BitClock SwitchedAt(const BitClock& clock, uint64_t k, const BitTiming& next) {
    const BitTiming& timing = *clock.timing;
    const int64_t units = PointUnits(timing, clock.phase, k);
    const int64_t offset = FloorDivide(units, 4 * timing.bitrate);
    const int64_t rest = units - offset * 4 * timing.bitrate; // 0 ... 4 x bitrate - 1
    const int64_t nextRest = rest * next.bitrate / timing.bitrate;
    return BitClock{&next, static_cast<uint32_t>(clock.anchor + offset),
                    nextRest - 3 * next.sampleRate + 2 * next.bitrate};
}

// --- CRCs ---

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

// The CRC of CAN FD frames: CRC-17 for up to 16 data bytes, CRC-21 beyond, each register
// starting with its top bit set.
struct FdCrcKind {
    uint32_t width;
    uint32_t polynomial; // without its x^width term
};

constexpr FdCrcKind kFdCrc17{17, 0x1685B};  // x^17+x^16+x^14+x^13+x^11+x^6+x^4+x^3+x+1
constexpr FdCrcKind kFdCrc21{21, 0x102899}; // x^21+x^20+x^13+x^11+x^7+x^4+x^3+1

inline uint32_t FdCrcStep(const FdCrcKind& kind, uint32_t crc, uint32_t bit) {
    const uint32_t feedback = ((crc >> (kind.width - 1)) & 1u) ^ bit;
    const uint32_t mask = (1u << kind.width) - 1;
    return ((crc << 1) & mask) ^ (feedback != 0 ? kind.polynomial : 0u);
}

// Data bytes of a CAN FD length code.
constexpr uint8_t kFdDataBytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

// --- reading a frame's bits a stretch at a time ---

// Stretches a frame's reading holds at most: every stretch has a bit, and the longest CAN FD
// frame has some 740 bits from its start of frame to its last end-of-frame bit, beside the
// few read ahead.
constexpr uint32_t kMaxStretches = 1024;

// Bits read ahead at a time: a classic extended frame with 8 data bytes has 118 bits from its
// start of frame to its CRC's end, at most 30 stuff bits and 10 fixed-form bits.
constexpr uint32_t kStretchBatchBits = 118 + 30 + 10;

// Recessive bits in a row after which reading ahead pauses: a frame's end is near.
constexpr uint32_t kPauseRun = 8;

// Where reading stretches goes on: the bit clock, how many of its bits lie before toggle
// `passed`, the line's level before that toggle, whether the last sample point read
// recessive with no resynchronisation since.
struct StretchFill {
    BitClock clock;
    uint32_t bitsSince;
    uint32_t level;
    uint32_t mayResync;
    size_t passed;
    bool ended; // the capture's end closed the last stretch
};

// Reading a frame off the line a stretch at a time: a stretch is the bits whose sample
// points lie between two toggles, all of the level before the later toggle; its bits are
// bits index, index + 1, ... of its clock. Stretches are found ahead of the fields, a batch
// at a time in one short loop (ReadStretches), and the fields then read them.
struct FrameReader {
    const uint32_t* toggles;
    size_t toggleCount;
    uint32_t sampleCount;
    StretchFill fill;
    uint32_t stretchCount;
    uint32_t nextStretch; // the stretch the next NextStretch loads
    uint8_t levelOf[kMaxStretches];
    uint32_t bitsOf[kMaxStretches];
    uint32_t indexOf[kMaxStretches];
    BitClock clockOf[kMaxStretches];
    // The current stretch: its level, its bits not yet taken, the first of them.
    uint32_t stretchLevel;
    uint32_t stretchLeft;
    uint32_t stretchIndex;
    const BitClock* stretchClock;
    // The stuffed fields: the run of equal bits (stuff bits included) and the CRC register.
    uint32_t runLevel;
    uint32_t runLength;
    uint32_t crc;
    // The last bit taken, where the search for the next frame resumes: its clock is a
    // stretch's or one of the reader's own, the frame's first clock (or a copy kept when
    // stretches are dropped) and the one a bit rate switch made.
    const BitClock* lastClock;
    uint32_t lastIndex;
    BitClock ownClocks[2];
};

// Reads stretches ahead from where the fill stands: a recessive-to-dominant toggle after a
// sample point taken recessive resynchronises the clock, once between two sample points.
// Stops after a batch of bits, after a recessive stretch of kPauseRun bits or at the capture's
// end (its end closes the last stretch like a toggle). Recessive stretches end at falling
// toggles and dominant ones at rising toggles, so the loop takes the two in turn.
void ReadStretches(FrameReader& reader) {
    uint32_t count = reader.stretchCount;
    if (count + kStretchBatchBits > kMaxStretches) {
        return; // full; a batch records at most a stretch a bit
    }
    // The loop keeps the fill in locals (registers); the clock's timing stays the same.
    const uint32_t* toggles = reader.toggles;
    const size_t toggleCount = reader.toggleCount;
    const BitTiming* timing = reader.fill.clock.timing;
    const uint32_t* table = timing->bitsBefore.data();
    const size_t tableSize = timing->bitsBefore.size();
    uint32_t anchor = reader.fill.clock.anchor;
    int64_t phase = reader.fill.clock.phase;
    uint32_t bitsSince = reader.fill.bitsSince;
    uint32_t mayResync = reader.fill.mayResync;
    size_t passed = reader.fill.passed;
    uint32_t total = 0;
    // Records the stretch of `level` that toggle `toggle` ends and answers its bits.
    const auto record = [&](uint32_t level, uint32_t toggle) {
        const uint32_t offset = toggle - anchor;
        const uint32_t before = phase == 0 && offset < tableSize
                                    ? table[offset]
                                    : CountBitsBefore(*timing, phase, offset);
        const uint32_t bits = before > bitsSince ? before - bitsSince : 0;
        if (bits > 0) {
            reader.levelOf[count] = static_cast<uint8_t>(level);
            reader.bitsOf[count] = bits;
            reader.indexOf[count] = bitsSince;
            reader.clockOf[count] = BitClock{timing, anchor, phase};
            ++count;
            total += bits;
            bitsSince += bits;
        }
        return bits;
    };
    uint32_t level = reader.fill.level;
    bool ended = false;
    for (;;) {
        if (level != 0) {
            if (passed >= toggleCount) {
                record(1, reader.sampleCount);
                ended = true;
                break;
            }
            const uint32_t toggle = toggles[passed++];
            const uint32_t bits = record(1, toggle);
            mayResync |= bits;
            if (mayResync != 0) {
                const BitClock clock =
                    Resynchronised(BitClock{timing, anchor, phase}, bitsSince, toggle);
                anchor = clock.anchor;
                phase = clock.phase;
                bitsSince = 0;
                mayResync = 0;
            }
            level = 0;
            if (bits >= kPauseRun || total >= kStretchBatchBits) {
                break;
            }
        }
        if (passed >= toggleCount) {
            record(0, reader.sampleCount);
            ended = true;
            break;
        }
        if (record(0, toggles[passed++]) > 0) {
            mayResync = 0;
        }
        level = 1;
        if (total >= kStretchBatchBits) {
            break;
        }
    }
    reader.fill =
        StretchFill{BitClock{timing, anchor, phase}, bitsSince, level, mayResync, passed, ended};
    reader.stretchCount = count;
}

// Whether more stretches could be read (the arrays keep room for any frame).
bool ReadMoreStretches(FrameReader& reader) {
    if (reader.fill.ended || reader.stretchCount >= kMaxStretches) {
        return false;
    }
    const uint32_t before = reader.stretchCount;
    ReadStretches(reader);
    return reader.stretchCount > before;
}

// Starts reading the frame whose start of frame is the falling edge at `edge`: the bit clock
// is hard-synchronised to it; `passed` counts the toggles up to the start of frame's sample
// point, where the line is low.
void StartFrame(FrameReader& reader, const BitTiming& timing, uint32_t edge, size_t passed) {
    const BitClock clock{&timing, edge, 0};
    reader.fill = StretchFill{clock, 0, 0, 0, passed, false};
    reader.stretchCount = 0;
    reader.nextStretch = 0;
    reader.stretchLeft = 0;
    reader.runLevel = 1;
    reader.runLength = 0;
    reader.crc = 0;
    reader.ownClocks[0] = clock;
    reader.lastClock = &reader.ownClocks[0];
    reader.lastIndex = 0;
    ReadStretches(reader);
}

// Moves on to the frame's next stretch; false when there is none (the capture ends).
inline bool NextStretch(FrameReader& reader) {
    const uint32_t next = reader.nextStretch;
    if (next >= reader.stretchCount && !ReadMoreStretches(reader)) {
        return false;
    }
    reader.stretchLevel = reader.levelOf[next];
    reader.stretchLeft = reader.bitsOf[next];
    reader.stretchIndex = reader.indexOf[next];
    reader.stretchClock = &reader.clockOf[next];
    reader.nextStretch = next + 1;
    return true;
}

// Drops the stretches before the current one, so that a line of overload frames without end
// never fills the arrays.
void DropTakenStretches(FrameReader& reader) {
    reader.ownClocks[0] = *reader.lastClock;
    reader.lastClock = &reader.ownClocks[0];
    uint32_t from = reader.nextStretch;
    if (reader.stretchLeft > 0) {
        from = reader.nextStretch - 1;
        reader.bitsOf[from] = reader.stretchLeft;
        reader.indexOf[from] = reader.stretchIndex;
    }
    std::copy(reader.levelOf + from, reader.levelOf + reader.stretchCount, reader.levelOf);
    std::copy(reader.bitsOf + from, reader.bitsOf + reader.stretchCount, reader.bitsOf);
    std::copy(reader.indexOf + from, reader.indexOf + reader.stretchCount, reader.indexOf);
    std::copy(reader.clockOf + from, reader.clockOf + reader.stretchCount, reader.clockOf);
    reader.stretchCount -= from;
    reader.nextStretch = 0;
    reader.stretchLeft = 0;
}

// First sample of the current stretch's next bit.
inline uint32_t NextBitFirst(const FrameReader& reader) {
    return static_cast<uint32_t>(
        std::max<int64_t>(FirstSampleOf(*reader.stretchClock, reader.stretchIndex), 0));
}

// Last sample of the bit taken last: the sample before the next bit would begin by its
// clock, within the capture.
inline uint32_t LastBitLast(const FrameReader& reader) {
    const int64_t end = FirstSampleOf(*reader.lastClock, uint64_t{reader.lastIndex} + 1);
    return static_cast<uint32_t>(std::min<int64_t>(end - 1, int64_t{reader.sampleCount} - 1));
}

// Takes `count` bits of the current stretch (count <= stretchLeft).
inline void TakeBits(FrameReader& reader, uint32_t count) {
    reader.lastClock = reader.stretchClock;
    reader.lastIndex = reader.stretchIndex + count - 1;
    reader.stretchIndex += count;
    reader.stretchLeft -= count;
}

// The level of the next bit, without taking it; false at the capture's end.
inline bool PeekLevel(FrameReader& reader, uint32_t& level) {
    if (reader.stretchLeft == 0 && !NextStretch(reader)) {
        return false;
    }
    level = reader.stretchLevel;
    return true;
}

// One bit off the line, outside the stuffed fields; false at the capture's end.
bool ReadPlainBit(FrameReader& reader, uint32_t& level, uint32_t& first, uint32_t& last) {
    if (!PeekLevel(reader, level)) {
        return false;
    }
    first = NextBitFirst(reader);
    TakeBits(reader, 1);
    last = LastBitLast(reader);
    return true;
}

// Switches the bit clock to `timing` at the sample point of the bit taken last (a CAN FD
// frame's bit rate switch): the bits after it are read again by the new clock, from the
// toggle that ends the current stretch on.
void SwitchClock(FrameReader& reader, const BitTiming& timing) {
    const BitClock switched = SwitchedAt(*reader.lastClock, reader.lastIndex, timing);
    reader.ownClocks[1] = switched;
    const BitClock& clock = reader.ownClocks[1];
    const uint32_t current = reader.nextStretch - 1;
    reader.bitsOf[current] -= reader.stretchLeft;
    reader.stretchCount = reader.nextStretch;
    reader.stretchLeft = 0;
    const uint32_t* end = reader.toggles + reader.toggleCount;
    const size_t passed =
        static_cast<size_t>(std::upper_bound(reader.toggles, end, clock.anchor) - reader.toggles);
    reader.fill = StretchFill{clock, 1, reader.stretchLevel, reader.stretchLevel, passed, false};
    reader.lastClock = &clock;
    reader.lastIndex = 0;
}

enum FieldResult : uint8_t {
    kFieldRead,
    kFieldCut,     // the capture ends inside the field
    kStuffFailure, // a stuff bit was due and had the run's level: the stretch's next bit
};

// Reads `count` (1 ... 32) data bits of a stuffed field, most significant first, into
// `value`, removing the stuff bit due after five equal bits and checking it; `first` and
// `last` are the field's first and last samples. The bits enter the CRC-15 when `crc` is
// set. A stretch's bits are taken up to where a stuff bit is due, several at a time.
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
    const BitClock* firstClock = nullptr;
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
            firstClock = reader.stretchClock;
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
        reader.lastClock = reader.stretchClock;
        reader.lastIndex = index - 1;
        first = static_cast<uint32_t>(std::max<int64_t>(FirstSampleOf(*firstClock, firstIndex), 0));
        last = LastBitLast(reader);
    }
    value = static_cast<uint32_t>(bits);
    reader.runLevel = runLevel;
    reader.runLength = runLength;
    reader.crc = crc ? crcRegister : reader.crc;
    return result;
}

// --- a frame's fields ---

// How a frame ended: well (the next frame may follow at once, or an overload frame), in a
// way after which the bus is idle again only once it rests (a fault, a frame not decoded),
// or at the capture's end.
enum FrameEnd : uint8_t { kFrameComplete, kFrameAborted, kCaptureEnded };

struct FrameDecoder {
    RecordWriter writer;
    uint32_t channel;
    const BitTiming* nominal;
    const BitTiming* data; // nullptr: no data bit rate is set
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

// A stuffed field's bits, most significant first, and its first and last samples.
struct Field {
    uint32_t value;
    uint32_t first;
    uint32_t last;
};

// Reads a stuffed field of `count` bits, which enter the CRC-15; false when it does not
// complete, with `end` telling how the frame ended.
bool ReadField(const FrameDecoder& decoder, FrameReader& reader, uint32_t count, Field& field,
               FrameEnd& end) {
    const FieldResult result =
        ReadStuffedField(reader, count, true, field.value, field.first, field.last);
    if (result != kFieldRead) {
        end = FieldFailed(decoder, reader, result);
        return false;
    }
    return true;
}

FrameEnd FormError(const FrameDecoder& decoder, uint32_t first, uint32_t last) {
    WriteTextRecord(decoder.writer, QUOR_RECORD_FORM_ERROR, decoder.channel, "FORM", first, last);
    return kFrameAborted;
}

// Reads `count` fixed-form bits that must be recessive, a stretch's bits at a time: a
// dominant one is a form error record.
FrameEnd ReadRecessiveBits(const FrameDecoder& decoder, FrameReader& reader, uint32_t count) {
    while (count > 0) {
        uint32_t level = 0;
        if (!PeekLevel(reader, level)) {
            return kCaptureEnded;
        }
        if (level == 0) {
            const uint32_t first = NextBitFirst(reader);
            TakeBits(reader, 1);
            return FormError(decoder, first, LastBitLast(reader));
        }
        const uint32_t take = std::min(count, reader.stretchLeft);
        TakeBits(reader, take);
        count -= take;
    }
    return kFrameComplete;
}

// Overload frames from the next bit on, which is dominant: the flag is that bit and the
// dominant bits after it (other nodes' flags superposed), then a delimiter of eight recessive
// bits. A dominant last delimiter bit starts another overload frame.
FrameEnd ReadOverloadFrames(const FrameDecoder& decoder, FrameReader& reader) {
    for (;;) {
        DropTakenStretches(reader);
        uint32_t level = 0;
        if (!PeekLevel(reader, level)) {
            return kCaptureEnded;
        }
        const uint32_t first = NextBitFirst(reader);
        while (level == 0) {
            TakeBits(reader, reader.stretchLeft);
            if (!PeekLevel(reader, level)) {
                return kCaptureEnded;
            }
        }
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_OVERLOAD, decoder.channel, "OVERLOAD",
                        first, LastBitLast(reader));
        // The delimiter's first bit ended the flag.
        if (const FrameEnd end = ReadRecessiveBits(decoder, reader, kOverloadDelimiterBits - 1);
            end != kFrameComplete) {
            return end;
        }
        if (!PeekLevel(reader, level)) {
            return kCaptureEnded;
        }
        if (level != 0) {
            TakeBits(reader, 1);
            return kFrameComplete;
        }
    }
}

// The ACK delimiter and the end of frame: the first six bits must be recessive; a dominant
// seventh leaves the frame valid and starts an overload frame.
FrameEnd ReadFrameEnd(const FrameDecoder& decoder, FrameReader& reader) {
    if (const FrameEnd end = ReadRecessiveBits(decoder, reader, kEndOfFrameBits);
        end != kFrameComplete) {
        return end;
    }
    uint32_t level = 0;
    if (!PeekLevel(reader, level)) {
        return kCaptureEnded;
    }
    if (level != 0) {
        TakeBits(reader, 1);
        return kFrameComplete;
    }
    return ReadOverloadFrames(decoder, reader);
}

// The ACK slot of `bits` bits (two in CAN FD frames, whose acknowledge may come late): ACK
// when one of them is dominant.
FrameEnd ReadAckSlot(const FrameDecoder& decoder, FrameReader& reader, uint32_t bits) {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t acknowledged = 0;
    for (uint32_t i = 0; i < bits; ++i) {
        uint32_t level = 0;
        uint32_t bitFirst = 0;
        if (!ReadPlainBit(reader, level, bitFirst, last)) {
            return kCaptureEnded;
        }
        first = i == 0 ? bitFirst : first;
        acknowledged |= level ^ 1u;
    }
    if (acknowledged != 0) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_ACK, decoder.channel, "ACK", first, last);
    } else {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_NO_ACK, decoder.channel, "NOACK", first,
                        last);
    }
    return kFrameComplete;
}

// Reads `count` data bytes, a record each.
FrameEnd ReadDataBytes(const FrameDecoder& decoder, FrameReader& reader, uint32_t count) {
    FrameEnd end = kFrameComplete;
    for (uint32_t i = 0; i < count; ++i) {
        Field byte{};
        if (!ReadField(decoder, reader, 8, byte, end)) {
            return end;
        }
        WriteRecord(decoder.writer, QUOR_RECORD_DATA, decoder.channel, byte.value, 8, byte.first,
                    byte.last);
    }
    return end;
}

// The fields up to the FDF bit: start of frame, identifier, RTR (RRS in CAN FD) and IDE.
struct FrameHeader {
    uint32_t identifier;
    bool extended;
    uint32_t rtr;
    uint32_t rtrFirst;
    uint32_t rtrLast;
    uint32_t idLast;
    uint32_t fdf;
    uint32_t fdfFirst;
};

FieldResult ReadHeader(FrameReader& reader, FrameHeader& header) {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t ide = 0;
    // Start of frame and base identifier, then RTR (base) or SRR (extended), then IDE.
    uint32_t bits = 0;
    FieldResult result = ReadStuffedField(reader, 12, true, bits, first, header.idLast);
    if (result == kFieldRead) {
        result = ReadStuffedField(reader, 1, true, header.rtr, header.rtrFirst, header.rtrLast);
    }
    if (result == kFieldRead) {
        result = ReadStuffedField(reader, 1, true, ide, first, last);
    }
    header.identifier = bits & 0x7FFu;
    header.extended = ide != 0;
    if (result == kFieldRead && header.extended) {
        uint32_t extension = 0;
        result = ReadStuffedField(reader, 18, true, extension, first, header.idLast);
        header.identifier = header.identifier << 18 | extension;
        if (result == kFieldRead) {
            result = ReadStuffedField(reader, 1, true, header.rtr, header.rtrFirst, header.rtrLast);
        }
    }
    if (result == kFieldRead) {
        result = ReadStuffedField(reader, 1, true, header.fdf, header.fdfFirst, last);
    }
    return result;
}

// The classic CRC sequence and the stuff bit due after it when it ends in five equal bits;
// the sequence is recorded even when only that stuff bit is cut off by the capture's end.
FrameEnd ReadClassicCrc(const FrameDecoder& decoder, FrameReader& reader) {
    const uint32_t computed = reader.crc;
    uint32_t received = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    const FieldResult result = ReadStuffedField(reader, 15, false, received, first, last);
    if (result != kFieldRead) {
        return FieldFailed(decoder, reader, result);
    }
    WriteWideRecord(decoder.writer,
                    received == computed ? QUOR_RECORD_CAN_CRC : QUOR_RECORD_CRC_ERROR,
                    decoder.channel, received, 15, first, last);
    if (reader.runLength == kStuffRun) {
        uint32_t level = 0;
        if (!PeekLevel(reader, level)) {
            return kCaptureEnded;
        }
        if (level == reader.runLevel) {
            return FieldFailed(decoder, reader, kStuffFailure);
        }
        TakeBits(reader, 1);
    }
    return kFrameComplete;
}

FrameEnd DecodeClassicFrame(const FrameDecoder& decoder, FrameReader& reader,
                            const FrameHeader& header) {
    const bool remote = header.rtr != 0;
    if (remote) {
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_REMOTE_REQUEST, decoder.channel, "RTR",
                        header.rtrFirst, header.rtrLast);
    }
    // r0 of an extended frame, then the length code.
    Field r0{};
    Field dlc{};
    FrameEnd end = kFrameComplete;
    if ((header.extended && !ReadField(decoder, reader, 1, r0, end)) ||
        !ReadField(decoder, reader, 4, dlc, end)) {
        return end;
    }
    WriteWideRecord(decoder.writer, QUOR_RECORD_CAN_DLC, decoder.channel, dlc.value, 4, dlc.first,
                    dlc.last);
    // A length code above 8 still means 8 bytes; a remote frame carries none.
    end = ReadDataBytes(decoder, reader, remote ? 0 : std::min<uint32_t>(dlc.value, 8));
    if (end == kFrameComplete) {
        end = ReadClassicCrc(decoder, reader);
    }
    if (end == kFrameComplete) {
        end = ReadRecessiveBits(decoder, reader, 1); // CRC delimiter
    }
    if (end == kFrameComplete) {
        end = ReadAckSlot(decoder, reader, 1);
    }
    return end == kFrameComplete ? ReadFrameEnd(decoder, reader) : end;
}

// The CRC-17 or -21 of a CAN FD frame's bits on the wire so far (start of frame to the data's
// end, stuff bits included) and the number of stuff bits among them, from the stretches.
struct FdWireCheck {
    uint32_t crc;
    uint32_t stuffBits;
};

FdWireCheck CheckWireBits(const FrameReader& reader, const FdCrcKind& kind) {
    FdWireCheck check{1u << (kind.width - 1), 0};
    uint32_t runLevel = 1;
    uint32_t runLength = 0;
    for (uint32_t s = 0; s < reader.nextStretch; ++s) {
        const uint32_t level = reader.levelOf[s];
        const uint32_t bits =
            reader.bitsOf[s] - (s + 1 == reader.nextStretch ? reader.stretchLeft : 0);
        for (uint32_t b = 0; b < bits; ++b) {
            check.crc = FdCrcStep(kind, check.crc, level);
            if (runLength == kStuffRun) {
                ++check.stuffBits;
                runLength = 1;
            } else {
                runLength = level == runLevel ? runLength + 1 : 1;
            }
            runLevel = level;
        }
    }
    return check;
}

// The stuff count field of a count of stuff bits: the count modulo 8 Gray-coded, then a bit
// that makes the four bits' parity even.
uint32_t StuffCountField(uint32_t stuffBits) {
    const uint32_t count = stuffBits % 8;
    const uint32_t gray = count ^ (count >> 1);
    const uint32_t parity = (gray ^ (gray >> 1) ^ (gray >> 2)) & 1u;
    return gray << 1 | parity;
}

// A CAN FD frame's stuff count and CRC sequence: no dynamic stuff bits, but a fixed one (the
// other level than the bit before) ahead of the stuff count and after every fourth bit.
FrameEnd ReadFdCrc(const FrameDecoder& decoder, FrameReader& reader, uint32_t dataBytes) {
    const FdCrcKind& kind = dataBytes <= 16 ? kFdCrc17 : kFdCrc21;
    const FdWireCheck wire = CheckWireBits(reader, kind);
    uint32_t computed = wire.crc;
    uint32_t previous = reader.runLevel;
    uint32_t stuffCount = 0;
    uint32_t received = 0;
    uint32_t crcFirst = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    const uint32_t fieldBits = 4 + kind.width;
    for (uint32_t i = 0; i < fieldBits; ++i) {
        uint32_t level = 0;
        if (i % 4 == 0) {
            if (!ReadPlainBit(reader, level, first, last)) {
                return kCaptureEnded;
            }
            if (level == previous) {
                return FormError(decoder, first, last);
            }
        }
        if (!ReadPlainBit(reader, level, first, last)) {
            return kCaptureEnded;
        }
        previous = level;
        if (i < 4) {
            stuffCount = stuffCount << 1 | level;
            computed = FdCrcStep(kind, computed, level);
        } else {
            crcFirst = i == 4 ? first : crcFirst;
            received = received << 1 | level;
        }
    }
    const bool holds = received == computed && stuffCount == StuffCountField(wire.stuffBits);
    WriteWideRecord(decoder.writer, holds ? QUOR_RECORD_CAN_CRC : QUOR_RECORD_CRC_ERROR,
                    decoder.channel, received, kind.width, crcFirst, last);
    return kFrameComplete;
}

// A CAN FD frame after its FDF bit: res (dominant), BRS, ESI, the length code, the data at
// the data bit rate when BRS is set, the stuff count and CRC, and the frame's end at the
// nominal rate again from the CRC delimiter's sample point on.
FrameEnd DecodeFdFrame(const FrameDecoder& decoder, FrameReader& reader,
                       const FrameHeader& header) {
    Field res{};
    Field brs{};
    Field esi{};
    Field dlc{};
    FrameEnd end = kFrameComplete;
    if (!ReadField(decoder, reader, 1, res, end)) {
        return end;
    }
    if (res.value != 0) {
        return FormError(decoder, res.first, res.last);
    }
    if (!ReadField(decoder, reader, 1, brs, end)) {
        return end;
    }
    if (brs.value != 0 && decoder.data == nullptr) {
        // No data bit rate to read the rest with.
        WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_FD_FRAME, decoder.channel, kFdTexts[1],
                        header.fdfFirst, brs.last);
        return kFrameAborted;
    }
    if (brs.value != 0) {
        SwitchClock(reader, *decoder.data);
    }
    if (!ReadField(decoder, reader, 1, esi, end)) {
        return end;
    }
    WriteTextRecord(decoder.writer, QUOR_RECORD_CAN_FD_FRAME, decoder.channel,
                    kFdTexts[brs.value + 2 * esi.value], header.fdfFirst, esi.last);
    if (!ReadField(decoder, reader, 4, dlc, end)) {
        return end;
    }
    WriteWideRecord(decoder.writer, QUOR_RECORD_CAN_DLC, decoder.channel, dlc.value, 4, dlc.first,
                    dlc.last);
    end = ReadDataBytes(decoder, reader, kFdDataBytes[dlc.value]);
    if (end == kFrameComplete) {
        end = ReadFdCrc(decoder, reader, kFdDataBytes[dlc.value]);
    }
    if (end != kFrameComplete) {
        return end;
    }
    uint32_t delimiter = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    if (!ReadPlainBit(reader, delimiter, first, last)) {
        return kCaptureEnded;
    }
    if (brs.value != 0) {
        SwitchClock(reader, *decoder.nominal);
        last = LastBitLast(reader);
    }
    if (delimiter == 0) {
        return FormError(decoder, first, last);
    }
    end = ReadAckSlot(decoder, reader, 2);
    return end == kFrameComplete ? ReadFrameEnd(decoder, reader) : end;
}

// Decodes one frame from its start of frame (sampled and dominant) to its end of frame,
// writing its records; the identifier once the FDF bit has told the frame's format.
FrameEnd DecodeFrame(const FrameDecoder& decoder, FrameReader& reader, uint32_t edge) {
    FrameHeader header{};
    const FieldResult result = ReadHeader(reader, header);
    if (result != kFieldRead) {
        return FieldFailed(decoder, reader, result);
    }
    WriteWideRecord(
        decoder.writer,
        header.extended ? QUOR_RECORD_CAN_EXTENDED_IDENTIFIER : QUOR_RECORD_CAN_IDENTIFIER,
        decoder.channel, header.identifier, header.extended ? 29 : 11, edge, header.idLast);
    return header.fdf != 0 ? DecodeFdFrame(decoder, reader, header)
                           : DecodeClassicFrame(decoder, reader, header);
}

// Dominant bits from the start of the frame just begun, up to kOverloadFlagBits.
uint32_t LeadingDominantBits(FrameReader& reader) {
    uint32_t bits = 0;
    for (uint32_t s = 0; bits < kOverloadFlagBits; ++s) {
        if (s >= reader.stretchCount && !ReadMoreStretches(reader)) {
            break;
        }
        if (reader.levelOf[s] != 0) {
            break;
        }
        bits += reader.bitsOf[s];
    }
    return bits;
}

// --- the bus between frames ---

// The first falling edge at or after `from` that ends a recessive stretch of at least
// `samples` samples (counted from its rising edge, or from sample 0), or kNoEdge.
uint32_t NextEdgeAfterIdle(const ChannelEdges& line, uint64_t samples, uint32_t from) {
    const std::vector<uint32_t>& toggles = line.toggles;
    size_t index = static_cast<size_t>(std::lower_bound(toggles.begin(), toggles.end(), from) -
                                       toggles.begin());
    index = NextToggleOf(line, index, kFallingEdge);
    for (; index < toggles.size(); index += 2) {
        const uint32_t stretchStart = index > 0 ? toggles[index - 1] : 0;
        if (toggles[index] - stretchStart >= samples) {
            return toggles[index];
        }
    }
    return kNoEdge;
}

// The falling edge that may start the next frame after one that ended as `end`, searched from
// the sample point of the last bit it took: after a frame that ended well any edge (and
// `overloadUntil` says how far an overload flag may start), after a fault the first after the
// bus rested for `recovery` samples.
uint32_t EdgeAfterFrame(const ChannelEdges& line, LineWalk& walk, const FrameReader& reader,
                        FrameEnd end, uint64_t recovery, int64_t& overloadUntil) {
    walk.passed = reader.fill.passed;
    const int64_t resume = SamplePointOf(*reader.lastClock, reader.lastIndex) + 1;
    overloadUntil = -1;
    if (resume >= int64_t{reader.sampleCount}) {
        return kNoEdge;
    }
    if (end != kFrameComplete) {
        return NextEdgeAfterIdle(line, recovery, static_cast<uint32_t>(resume));
    }
    overloadUntil = SamplePointOf(*reader.lastClock, uint64_t{reader.lastIndex} + 2);
    return NextEdge(walk, static_cast<uint32_t>(resume), kFallingEdge);
}

void DecodeCan(const DecodeInput& input, RecordWriter& writer) {
    const uint32_t bitrate = ChoiceValue(input, kBitrate);
    const uint32_t dataBitrate = NumberOf(input, kDataBitrate);
    const InputLine rx = LineOf(input, kRxLine);
    const ChannelEdges& line = *rx.edges;
    // The bit timings and the reader's stretches take some hundred kilobytes: on the heap,
    // once.
    std::vector<BitTiming> timings(2);
    BitTiming& nominal = timings[0];
    MakeBitTiming(nominal, input.sampleRate, bitrate);
    if (dataBitrate != 0) {
        MakeBitTiming(timings[1], input.sampleRate, dataBitrate);
    }

    const FrameDecoder decoder{writer, rx.channel, &nominal,
                               dataBitrate != 0 ? &timings[1] : nullptr};
    std::vector<FrameReader> readerStore(1);
    FrameReader& reader = readerStore[0];
    reader.toggles = line.toggles.data();
    reader.toggleCount = line.toggles.size();
    reader.sampleCount = input.sampleCount;
    LineWalk walk = MakeLineWalk(line);
    const uint64_t integration =
        (uint64_t{kIntegrationQuarters} * input.sampleRate + 4 * bitrate - 1) / (4 * bitrate);
    const uint64_t recovery = (uint64_t{kRecoveryBits} * input.sampleRate + bitrate - 1) / bitrate;
    const uint32_t sofPoint = nominal.samplePoint[0];
    // After a frame that ended well, a falling edge up to the second intermission bit's
    // sample point may start an overload flag.
    int64_t overloadUntil = -1;
    uint32_t edge = NextEdgeAfterIdle(line, integration, 0);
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
        StartFrame(reader, nominal, edge, walk.passed);
        FrameEnd end = edge <= overloadUntil && LeadingDominantBits(reader) >= kOverloadFlagBits
                           ? ReadOverloadFrames(decoder, reader)
                           : DecodeFrame(decoder, reader, edge);
        if (end == kCaptureEnded) {
            if (reader.fill.ended) {
                break;
            }
            end = kFrameAborted; // out of stretches before the capture's end: none is due
        }
        edge = EdgeAfterFrame(line, walk, reader, end, recovery, overloadUntil);
    }
}

constexpr InterpreterDescriptor kDescriptor =
    MakeInterpreter("CAN", kParameters, kRecordKinds, CheckCanSetup, DecodeCan);

} // namespace

// Declared in the catalogue (Catalogue.h).
const InterpreterDescriptor& CanInterpreter() {
    return kDescriptor;
}
