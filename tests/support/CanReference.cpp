#include "CanReference.h"

#include "DecoderLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

int64_t Floor(int64_t dividend, int64_t divisor) {
    const int64_t quotient = dividend / divisor;
    return dividend % divisor != 0 && dividend < 0 ? quotient - 1 : quotient;
}

int64_t Ceil(int64_t dividend, int64_t divisor) {
    return -Floor(-dividend, divisor);
}

// One bit as the receiver sampled it. Positions are in units of 1/(4 x bitrate) of a sample
// from sample 0, at the bit rate that took the bit.
struct SampledBit {
    uint8_t level;
    uint32_t point; // its sample point
    uint32_t first; // its first sample
    uint32_t last;  // the sample before the next bit begins, within the capture
    int64_t start;
    int64_t bitrate;
};

// The bit clock, stepping through the samples.
struct Receiver {
    const std::vector<uint8_t>* levels;
    uint32_t samples;
    int64_t sampleRate;
    int64_t bitrate;  // of the bits now read
    int64_t bitStart; // of the next bit
    uint32_t cursor;  // the next sample to look at
    bool mayResync;   // the last sample point read recessive, and no resynchronisation since
    std::deque<SampledBit> readAhead;
};

uint8_t LevelAt(const Receiver& receiver, uint32_t sample) {
    return (*receiver.levels)[sample] != 0 ? 1 : 0;
}

// The next bit: every sample up to its sample point is looked at; a falling edge after a
// recessive sample point moves the bit's start towards the edge's instant (half a sample
// before the edge's first low sample) by at most a quarter bit.
bool SampleBit(Receiver& receiver, SampledBit& bit) {
    const int64_t units = 4 * receiver.bitrate;
    const int64_t quarter = receiver.sampleRate;
    int64_t point = Floor(receiver.bitStart + 3 * quarter, units);
    for (uint32_t t = receiver.cursor; t < receiver.samples; ++t) {
        const bool falling = t > 0 && LevelAt(receiver, t) == 0 && LevelAt(receiver, t - 1) == 1;
        if (falling && receiver.mayResync) {
            const int64_t instant = units * t - 2 * receiver.bitrate;
            const int64_t error = instant - receiver.bitStart;
            receiver.bitStart += std::clamp(error, -quarter, quarter);
            receiver.mayResync = false;
            point = Floor(receiver.bitStart + 3 * quarter, units);
        }
        if (t == point) {
            const int64_t next = receiver.bitStart + 4 * quarter;
            bit.level = LevelAt(receiver, t);
            bit.point = t;
            bit.first = static_cast<uint32_t>(std::max<int64_t>(Ceil(receiver.bitStart, units), 0));
            bit.last = static_cast<uint32_t>(
                std::min<int64_t>(Ceil(next, units) - 1, int64_t{receiver.samples} - 1));
            bit.start = receiver.bitStart;
            bit.bitrate = receiver.bitrate;
            receiver.bitStart = next;
            receiver.mayResync = bit.level == 1;
            receiver.cursor = t + 1;
            return true;
        }
    }
    return false;
}

// The next bit, from the bits read ahead first.
bool TakeBit(Receiver& receiver, SampledBit& bit) {
    if (!receiver.readAhead.empty()) {
        bit = receiver.readAhead.front();
        receiver.readAhead.pop_front();
        return true;
    }
    return SampleBit(receiver, bit);
}

void HardSynchronise(Receiver& receiver, uint32_t edge, int64_t bitrate) {
    receiver.bitrate = bitrate;
    receiver.bitStart = 4 * bitrate * edge - 2 * bitrate;
    receiver.cursor = edge;
    receiver.mayResync = false;
    receiver.readAhead.clear();
}

// At the sample point of the bit just taken, the clock goes on at `bitrate`: the next bit
// starts a quarter of the new bit later. The instant is carried over rounded down.
void SwitchBitrate(Receiver& receiver, int64_t bitrate) {
    const int64_t point = receiver.bitStart - receiver.sampleRate;
    const int64_t carried =
        point / receiver.bitrate * bitrate + point % receiver.bitrate * bitrate / receiver.bitrate;
    receiver.bitStart = carried + receiver.sampleRate;
    receiver.bitrate = bitrate;
}

// The last sample of the bit just taken, by the clock now running.
uint32_t LastOfTaken(const Receiver& receiver) {
    return static_cast<uint32_t>(std::min<int64_t>(
        Ceil(receiver.bitStart, 4 * receiver.bitrate) - 1, int64_t{receiver.samples} - 1));
}

std::string ValueText(uint32_t value, uint32_t bits, uint32_t format, bool dataByte) {
    char text[40];
    switch (format) {
    case QUOR_FORMAT_DECIMAL:
        std::snprintf(text, sizeof text, "%u", value);
        return text;
    case QUOR_FORMAT_BINARY: {
        std::string binary;
        for (uint32_t i = bits; i > 0; --i) {
            binary.push_back(((value >> (i - 1)) & 1u) != 0 ? '1' : '0');
        }
        return binary;
    }
    case QUOR_FORMAT_ASCII:
        if (dataByte && value >= 0x20 && value < 0x7F) {
            return std::string(1, static_cast<char>(value));
        }
        break;
    default:
        break;
    }
    std::snprintf(text, sizeof text, "%0*X", static_cast<int>((bits + 3) / 4), value);
    return text;
}

enum Outcome { kComplete, kAborted, kCut };

// CRC registers fed a bit at a time: CRC-15 of classic frames, CRC-17 and CRC-21 of CAN FD.
struct CrcRegister {
    uint32_t width;
    uint32_t polynomial;
    uint32_t value;
};

void Feed(CrcRegister& crc, uint32_t bit) {
    const uint32_t top = (crc.value >> (crc.width - 1)) & 1u;
    crc.value = (crc.value << 1) & ((1u << crc.width) - 1);
    if ((top ^ bit) != 0) {
        crc.value ^= crc.polynomial;
    }
}

struct FrameReading {
    const CanReferenceSetup* setup;
    Receiver* receiver;
    std::vector<DecodedRecord>* records;
    SampledBit lastTaken;
    // Destuffing: the run of equal bits on the wire, the stuff bits seen.
    uint8_t runLevel;
    uint32_t runLength;
    uint32_t stuffBits;
    CrcRegister crc15;
    CrcRegister crc17;
    CrcRegister crc21;
};

void Write(FrameReading& frame, uint8_t type, const std::string& value, uint32_t first,
           uint32_t last) {
    DecodedRecord record;
    std::memset(&record, 0, sizeof record);
    record.text = static_cast<uint8_t>(frame.setup->format);
    record.type = type;
    record.color = frame.setup->color;
    record.channel = frame.setup->channel;
    std::memcpy(record.value, value.c_str(), std::min<size_t>(value.size(), 32));
    for (int i = 0; i < 4; ++i) {
        record.start[i] = static_cast<uint8_t>(first >> (8 * i));
        record.nLength[i] = static_cast<uint8_t>((last - first + 1) >> (8 * i));
    }
    frame.records->push_back(record);
}

bool Take(FrameReading& frame, SampledBit& bit) {
    if (!TakeBit(*frame.receiver, bit)) {
        return false;
    }
    frame.lastTaken = bit;
    return true;
}

Outcome Fault(FrameReading& frame, uint8_t type, const char* text, const SampledBit& bit) {
    Write(frame, type, text, bit.first, bit.last);
    return kAborted;
}

// One data bit of a stuffed field; a stuff bit due before it is removed and checked.
Outcome DataBit(FrameReading& frame, SampledBit& bit) {
    if (!Take(frame, bit)) {
        return kCut;
    }
    if (frame.runLength == 5) {
        if (bit.level == frame.runLevel) {
            return Fault(frame, QUOR_RECORD_STUFF_ERROR, "STUFF", bit);
        }
        ++frame.stuffBits;
        Feed(frame.crc17, bit.level);
        Feed(frame.crc21, bit.level);
        frame.runLevel = bit.level;
        frame.runLength = 1;
        if (!Take(frame, bit)) {
            return kCut;
        }
    }
    frame.runLength = bit.level == frame.runLevel ? frame.runLength + 1 : 1;
    frame.runLevel = bit.level;
    Feed(frame.crc17, bit.level);
    Feed(frame.crc21, bit.level);
    return kComplete;
}

// `count` bits of a stuffed field, most significant first.
Outcome Field(FrameReading& frame, uint32_t count, bool crc, uint32_t& value, uint32_t& first,
              uint32_t& last) {
    value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        SampledBit bit{};
        if (const Outcome outcome = DataBit(frame, bit); outcome != kComplete) {
            return outcome;
        }
        if (crc) {
            Feed(frame.crc15, bit.level);
        }
        value = value << 1 | bit.level;
        first = i == 0 ? bit.first : first;
        last = bit.last;
    }
    return kComplete;
}

// The overload flag that `flagBit` begins, its delimiter, and the overload frames a dominant
// last delimiter bit begins.
Outcome Overload(FrameReading& frame, SampledBit flagBit) {
    for (;;) {
        const uint32_t first = flagBit.first;
        uint32_t last = flagBit.last;
        SampledBit bit{};
        for (;;) {
            if (!Take(frame, bit)) {
                return kCut;
            }
            if (bit.level == 1) {
                break;
            }
            last = bit.last;
        }
        Write(frame, QUOR_RECORD_CAN_OVERLOAD, "OVERLOAD", first, last);
        // `bit` is the delimiter's first bit; six more must be recessive, then the eighth.
        for (int i = 0; i < 6; ++i) {
            if (!Take(frame, bit)) {
                return kCut;
            }
            if (bit.level == 0) {
                return Fault(frame, QUOR_RECORD_FORM_ERROR, "FORM", bit);
            }
        }
        if (!Take(frame, bit)) {
            return kCut;
        }
        if (bit.level == 1) {
            return kComplete;
        }
        flagBit = bit;
    }
}

Outcome RecessiveBits(FrameReading& frame, int count) {
    for (int i = 0; i < count; ++i) {
        SampledBit bit{};
        if (!Take(frame, bit)) {
            return kCut;
        }
        if (bit.level == 0) {
            return Fault(frame, QUOR_RECORD_FORM_ERROR, "FORM", bit);
        }
    }
    return kComplete;
}

// ACK slot, ACK delimiter and end of frame; a dominant seventh end-of-frame bit begins an
// overload frame.
Outcome FrameEnd(FrameReading& frame, int ackBits) {
    uint32_t first = 0;
    uint32_t last = 0;
    bool acknowledged = false;
    for (int i = 0; i < ackBits; ++i) {
        SampledBit bit{};
        if (!Take(frame, bit)) {
            return kCut;
        }
        first = i == 0 ? bit.first : first;
        last = bit.last;
        acknowledged = acknowledged || bit.level == 0;
    }
    Write(frame, acknowledged ? QUOR_RECORD_CAN_ACK : QUOR_RECORD_CAN_NO_ACK,
          acknowledged ? "ACK" : "NOACK", first, last);
    if (const Outcome outcome = RecessiveBits(frame, 7); outcome != kComplete) {
        return outcome;
    }
    SampledBit bit{};
    if (!Take(frame, bit)) {
        return kCut;
    }
    return bit.level == 1 ? kComplete : Overload(frame, bit);
}

uint32_t FdDataBytes(uint32_t dlc) {
    const uint32_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    return bytes[dlc];
}

Outcome DataBytes(FrameReading& frame, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        uint32_t first = 0;
        uint32_t last = 0;
        if (const Outcome outcome = Field(frame, 8, true, value, first, last);
            outcome != kComplete) {
            return outcome;
        }
        Write(frame, QUOR_RECORD_DATA, ValueText(value, 8, frame.setup->format, true), first, last);
    }
    return kComplete;
}

std::string Wide(const FrameReading& frame, uint32_t value, uint32_t bits) {
    return ValueText(value, bits, frame.setup->format, false);
}

Outcome ClassicRest(FrameReading& frame, bool extended, bool remote, uint32_t rtrFirst,
                    uint32_t rtrLast) {
    if (remote) {
        Write(frame, QUOR_RECORD_CAN_REMOTE_REQUEST, "RTR", rtrFirst, rtrLast);
    }
    uint32_t value = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    if (extended) {
        if (const Outcome outcome = Field(frame, 1, true, value, first, last);
            outcome != kComplete) {
            return outcome;
        }
    }
    uint32_t dlc = 0;
    if (const Outcome outcome = Field(frame, 4, true, dlc, first, last); outcome != kComplete) {
        return outcome;
    }
    Write(frame, QUOR_RECORD_CAN_DLC, Wide(frame, dlc, 4), first, last);
    if (const Outcome outcome = DataBytes(frame, remote ? 0 : std::min<uint32_t>(dlc, 8));
        outcome != kComplete) {
        return outcome;
    }
    const uint32_t computed = frame.crc15.value;
    uint32_t received = 0;
    if (const Outcome outcome = Field(frame, 15, false, received, first, last);
        outcome != kComplete) {
        return outcome;
    }
    Write(frame, received == computed ? QUOR_RECORD_CAN_CRC : QUOR_RECORD_CRC_ERROR,
          Wide(frame, received, 15), first, last);
    if (frame.runLength == 5) {
        SampledBit bit{};
        if (!Take(frame, bit)) {
            return kCut;
        }
        if (bit.level == frame.runLevel) {
            return Fault(frame, QUOR_RECORD_STUFF_ERROR, "STUFF", bit);
        }
    }
    if (const Outcome outcome = RecessiveBits(frame, 1); outcome != kComplete) {
        return outcome;
    }
    return FrameEnd(frame, 1);
}

Outcome FdRest(FrameReading& frame, uint32_t fdfFirst) {
    uint32_t res = 0;
    uint32_t brs = 0;
    uint32_t esi = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    if (const Outcome outcome = Field(frame, 1, true, res, first, last); outcome != kComplete) {
        return outcome;
    }
    if (res != 0) {
        Write(frame, QUOR_RECORD_FORM_ERROR, "FORM", first, last);
        return kAborted;
    }
    if (const Outcome outcome = Field(frame, 1, true, brs, first, last); outcome != kComplete) {
        return outcome;
    }
    const CanReferenceSetup& setup = *frame.setup;
    if (brs != 0 && setup.dataBitrate == 0) {
        Write(frame, QUOR_RECORD_CAN_FD_FRAME, "FD BRS", fdfFirst, last);
        return kAborted;
    }
    if (brs != 0) {
        SwitchBitrate(*frame.receiver, setup.dataBitrate);
    }
    if (const Outcome outcome = Field(frame, 1, true, esi, first, last); outcome != kComplete) {
        return outcome;
    }
    std::string text = "FD";
    text += brs != 0 ? " BRS" : "";
    text += esi != 0 ? " ESI" : "";
    Write(frame, QUOR_RECORD_CAN_FD_FRAME, text, fdfFirst, last);
    uint32_t dlc = 0;
    if (const Outcome outcome = Field(frame, 4, true, dlc, first, last); outcome != kComplete) {
        return outcome;
    }
    Write(frame, QUOR_RECORD_CAN_DLC, Wide(frame, dlc, 4), first, last);
    const uint32_t bytes = FdDataBytes(dlc);
    if (const Outcome outcome = DataBytes(frame, bytes); outcome != kComplete) {
        return outcome;
    }
    // Stuff count and CRC sequence with a fixed stuff bit before every fourth bit.
    CrcRegister crc = bytes <= 16 ? frame.crc17 : frame.crc21;
    const uint32_t width = crc.width;
    uint8_t previous = frame.runLevel;
    uint32_t stuffCount = 0;
    uint32_t received = 0;
    uint32_t crcFirst = 0;
    for (uint32_t i = 0; i < 4 + width; ++i) {
        SampledBit bit{};
        if (i % 4 == 0) {
            if (!Take(frame, bit)) {
                return kCut;
            }
            if (bit.level == previous) {
                return Fault(frame, QUOR_RECORD_FORM_ERROR, "FORM", bit);
            }
            previous = bit.level;
        }
        if (!Take(frame, bit)) {
            return kCut;
        }
        previous = bit.level;
        if (i < 4) {
            stuffCount = stuffCount << 1 | bit.level;
            Feed(crc, bit.level);
        } else {
            crcFirst = i == 4 ? bit.first : crcFirst;
            received = received << 1 | bit.level;
        }
        last = bit.last;
    }
    const uint32_t count = frame.stuffBits % 8;
    const uint32_t gray = count ^ (count >> 1);
    const uint32_t parity = ((gray >> 2) ^ (gray >> 1) ^ gray) & 1u;
    const bool holds = received == crc.value && stuffCount == (gray << 1 | parity);
    Write(frame, holds ? QUOR_RECORD_CAN_CRC : QUOR_RECORD_CRC_ERROR, Wide(frame, received, width),
          crcFirst, last);
    SampledBit delimiter{};
    if (!Take(frame, delimiter)) {
        return kCut;
    }
    last = delimiter.last;
    if (brs != 0) {
        SwitchBitrate(*frame.receiver, setup.bitrate);
        last = LastOfTaken(*frame.receiver);
    }
    if (delimiter.level == 0) {
        Write(frame, QUOR_RECORD_FORM_ERROR, "FORM", delimiter.first, last);
        return kAborted;
    }
    return FrameEnd(frame, 2);
}

// A frame from its start of frame, which the receiver has in its bits read ahead.
Outcome Frame(FrameReading& frame, uint32_t sofFirst) {
    uint32_t value = 0;
    uint32_t first = 0;
    uint32_t idLast = 0;
    if (const Outcome outcome = Field(frame, 12, true, value, first, idLast);
        outcome != kComplete) {
        return outcome;
    }
    uint32_t identifier = value & 0x7FFu;
    uint32_t rtr = 0;
    uint32_t rtrFirst = 0;
    uint32_t rtrLast = 0;
    uint32_t ide = 0;
    uint32_t last = 0;
    if (const Outcome outcome = Field(frame, 1, true, rtr, rtrFirst, rtrLast);
        outcome != kComplete) {
        return outcome;
    }
    if (const Outcome outcome = Field(frame, 1, true, ide, first, last); outcome != kComplete) {
        return outcome;
    }
    if (ide != 0) {
        if (const Outcome outcome = Field(frame, 18, true, value, first, idLast);
            outcome != kComplete) {
            return outcome;
        }
        identifier = identifier << 18 | value;
        if (const Outcome outcome = Field(frame, 1, true, rtr, rtrFirst, rtrLast);
            outcome != kComplete) {
            return outcome;
        }
    }
    uint32_t fdf = 0;
    uint32_t fdfFirst = 0;
    if (const Outcome outcome = Field(frame, 1, true, fdf, fdfFirst, last); outcome != kComplete) {
        return outcome;
    }
    Write(frame, ide != 0 ? QUOR_RECORD_CAN_EXTENDED_IDENTIFIER : QUOR_RECORD_CAN_IDENTIFIER,
          Wide(frame, identifier, ide != 0 ? 29 : 11), sofFirst, idLast);
    return fdf != 0 ? FdRest(frame, fdfFirst)
                    : ClassicRest(frame, ide != 0, rtr != 0, rtrFirst, rtrLast);
}

enum BusState { kIntegrating, kRecovering, kIdle };

// The next falling edge at or after `from`; unless the bus is idle, only one that ends a
// recessive stretch of at least `samples` samples (from its first recessive sample).
int64_t NextStartEdge(const Receiver& receiver, BusState state, uint32_t from, uint64_t samples) {
    for (uint32_t t = std::max<uint32_t>(from, 1); t < receiver.samples; ++t) {
        if (LevelAt(receiver, t) != 0 || LevelAt(receiver, t - 1) == 0) {
            continue;
        }
        if (state == kIdle) {
            return t;
        }
        uint32_t stretchStart = t - 1;
        while (stretchStart > 0 && LevelAt(receiver, stretchStart - 1) != 0) {
            --stretchStart;
        }
        if (t - stretchStart >= samples) {
            return t;
        }
    }
    return -1;
}

} // namespace

bool CanReferenceRecords(const std::vector<uint8_t>& levels, const CanReferenceSetup& setup,
                         std::vector<DecodedRecord>& records) {
    records.clear();
    const uint64_t rate = setup.sampleRate;
    if (rate == 0 || rate < 2ull * setup.bitrate || rate < 2ull * setup.dataBitrate) {
        return false;
    }
    Receiver receiver{
        &levels, static_cast<uint32_t>(levels.size()), setup.sampleRate, 0, 0, 0, false, {}};
    const int64_t bitrate = setup.bitrate;
    const uint64_t integration = (43 * rate + 4 * bitrate - 1) / (4 * bitrate);
    const uint64_t recovery = (10 * rate + bitrate - 1) / bitrate;
    BusState state = kIntegrating;
    uint32_t from = 0;
    int64_t overloadUntil = -1;
    for (;;) {
        const int64_t found =
            NextStartEdge(receiver, state, from, state == kIntegrating ? integration : recovery);
        if (found < 0) {
            break;
        }
        const uint32_t edge = static_cast<uint32_t>(found);
        HardSynchronise(receiver, edge, bitrate);
        SampledBit sof{};
        if (!SampleBit(receiver, sof)) {
            break;
        }
        if (sof.level != 0) {
            state = kIdle; // a glitch
            from = sof.point + 1;
            continue;
        }
        FrameReading frame{&setup,
                           &receiver,
                           &records,
                           sof,
                           1,
                           0,
                           0,
                           {15, 0x4599, 0},
                           {17, 0x1685B, 1u << 16},
                           {21, 0x102899, 1u << 20}};
        receiver.readAhead.push_back(sof);
        // Six dominant bits early in the intermission are an overload flag.
        bool overload = false;
        if (edge <= overloadUntil) {
            SampledBit bit = sof;
            while (bit.level == 0 && receiver.readAhead.size() < 6 && SampleBit(receiver, bit)) {
                receiver.readAhead.push_back(bit);
            }
            overload = receiver.readAhead.size() == 6 &&
                       std::all_of(receiver.readAhead.begin(), receiver.readAhead.end(),
                                   [](const SampledBit& b) { return b.level == 0; });
        }
        Outcome outcome = kCut;
        if (overload) {
            SampledBit flag{};
            Take(frame, flag);
            outcome = Overload(frame, flag);
        } else {
            outcome = Frame(frame, sof.first);
        }
        if (outcome == kCut) {
            break;
        }
        const SampledBit& last = frame.lastTaken;
        if (uint64_t{last.point} + 1 >= receiver.samples) {
            break;
        }
        from = last.point + 1;
        if (outcome == kComplete) {
            state = kIdle;
            overloadUntil = Floor(last.start + 11 * int64_t{setup.sampleRate}, 4 * last.bitrate);
        } else {
            state = kRecovering;
            overloadUntil = -1;
        }
    }
    return true;
}
