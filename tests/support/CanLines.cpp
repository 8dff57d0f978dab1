// CAN frames built bit by bit for the tests (CanLines.h), from the bus rules alone.
#include "CanLines.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

void PushBits(std::vector<uint8_t>& bits, uint32_t value, uint32_t count) {
    for (uint32_t i = count; i > 0; --i) {
        bits.push_back(static_cast<uint8_t>((value >> (i - 1)) & 1u));
    }
}

std::string HexText(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The remainder of bits(x) x^width divided by the generator (its bits from x^width down), by
// long division.
uint32_t DivisionRemainder(const std::vector<uint8_t>& bits,
                           const std::vector<uint8_t>& generator) {
    const size_t width = generator.size() - 1;
    std::vector<uint8_t> dividend = bits;
    dividend.resize(bits.size() + width, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (dividend[i] != 0) {
            for (size_t j = 0; j < generator.size(); ++j) {
                dividend[i + j] ^= generator[j];
            }
        }
    }
    uint32_t crc = 0;
    for (size_t i = bits.size(); i < dividend.size(); ++i) {
        crc = crc << 1 | dividend[i];
    }
    return crc;
}

// The CRC-17 or CRC-21 of CAN FD: a register starting with its top bit set gives the
// remainder of the bits with their first bit inverted (the set bit, shifted through the
// message, adds x^(width - 1 + length)).
uint32_t CanFdCrc(std::vector<uint8_t> bits, uint32_t width) {
    const std::vector<uint8_t> crc17 = {1, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1};
    const std::vector<uint8_t> crc21 = {1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1,
                                        0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1};
    bits[0] ^= 1u;
    return DivisionRemainder(bits, width == 17 ? crc17 : crc21);
}

// A field of the unstuffed bit sequence and the record it gives.
struct LogicalField {
    uint8_t type;
    std::string value;
    size_t firstBit; // into the unstuffed bits
    size_t lastBit;
};

// The frame's logical bits from the start of frame to the data's end, and its fields.
struct LogicalFrame {
    std::vector<uint8_t> bits;
    std::vector<LogicalField> fields;
    size_t fdfBit = 0;
    size_t resBit = 0;
    size_t brsBit = 0;
};

void PushIdentifier(const CanFrame& frame, LogicalFrame& out, uint8_t rtrLevel) {
    out.bits.push_back(0); // start of frame
    size_t rtrBit = 0;
    if (frame.extended) {
        PushBits(out.bits, frame.id >> 18, 11);
        out.bits.push_back(1); // SRR
        out.bits.push_back(1); // IDE
        PushBits(out.bits, frame.id & 0x3FFFFu, 18);
        out.fields.push_back(
            {QUOR_RECORD_CAN_EXTENDED_IDENTIFIER, HexText(frame.id, 8), 0, out.bits.size() - 1});
        rtrBit = out.bits.size();
        out.bits.push_back(rtrLevel);
    } else {
        PushBits(out.bits, frame.id, 11);
        out.fields.push_back(
            {QUOR_RECORD_CAN_IDENTIFIER, HexText(frame.id, 3), 0, out.bits.size() - 1});
        rtrBit = out.bits.size();
        out.bits.push_back(rtrLevel);
        out.bits.push_back(0); // IDE
    }
    if (!frame.fd && frame.remote) {
        out.fields.push_back({QUOR_RECORD_CAN_REMOTE_REQUEST, "RTR", rtrBit, rtrBit});
    }
}

void PushLengthAndData(const CanFrame& frame, LogicalFrame& out) {
    out.fields.push_back(
        {QUOR_RECORD_CAN_DLC, HexText(frame.dlc, 1), out.bits.size(), out.bits.size() + 3});
    PushBits(out.bits, frame.dlc, 4);
    for (uint8_t byte : frame.data) {
        out.fields.push_back(
            {QUOR_RECORD_DATA, HexText(byte, 2), out.bits.size(), out.bits.size() + 7});
        PushBits(out.bits, byte, 8);
    }
}

LogicalFrame ClassicBits(const CanFrame& frame) {
    LogicalFrame out;
    PushIdentifier(frame, out, frame.remote ? 1 : 0);
    out.fdfBit = out.bits.size();
    if (frame.extended) {
        out.bits.push_back(0); // r1 (FDF)
        out.bits.push_back(0); // r0
    } else {
        out.bits.push_back(0); // r0 (FDF)
    }
    PushLengthAndData(frame, out);
    return out;
}

LogicalFrame FdBits(const CanFrame& frame, CanFault fault) {
    LogicalFrame out;
    PushIdentifier(frame, out, 0); // RRS
    out.fdfBit = out.bits.size();
    out.bits.push_back(1);
    out.resBit = out.bits.size();
    out.bits.push_back(fault == kCanFdResRecessive ? 1 : 0);
    out.brsBit = out.bits.size();
    out.bits.push_back(frame.brs ? 1 : 0);
    out.bits.push_back(frame.esi ? 1 : 0);
    const char* texts[4] = {"FD", "FD ESI", "FD BRS", "FD BRS ESI"};
    out.fields.push_back({QUOR_RECORD_CAN_FD_FRAME,
                          texts[(frame.brs ? 2 : 0) + (frame.esi ? 1 : 0)], out.fdfBit,
                          out.bits.size() - 1});
    PushLengthAndData(frame, out);
    return out;
}

// Dynamic stuffing of the logical bits onto the wire: after five equal bits the other level.
struct StuffedBits {
    std::vector<size_t> wireIndex; // of each logical bit
    size_t firstStuffBit = SIZE_MAX;
    uint32_t stuffBits = 0;
    uint8_t runLevel = 2;
    uint32_t run = 0;
};

void Stuff(const std::vector<uint8_t>& bits, CanFault fault, std::vector<uint8_t>& wire,
           StuffedBits& stuffed) {
    for (size_t i = 0; i < bits.size(); ++i) {
        // The stuff bit due after five equal bits goes before the next bit: a run of five at
        // the end gets none here (classic frames add a marker bit after their CRC for it; a
        // CAN FD frame's data is followed by a fixed stuff bit).
        if (stuffed.run == 5) {
            if (stuffed.firstStuffBit == SIZE_MAX) {
                stuffed.firstStuffBit = wire.size();
            }
            const uint8_t stuff = static_cast<uint8_t>(1 - stuffed.runLevel);
            wire.push_back(fault == kCanStuffBitFlipped && stuffed.firstStuffBit == wire.size()
                               ? stuffed.runLevel
                               : stuff);
            ++stuffed.stuffBits;
            stuffed.runLevel = stuff;
            stuffed.run = 1;
        }
        stuffed.wireIndex.push_back(wire.size());
        wire.push_back(bits[i]);
        stuffed.run = bits[i] == stuffed.runLevel ? stuffed.run + 1 : 1;
        stuffed.runLevel = bits[i];
    }
}

// Where a fault ends the frame, and the record it gives.
struct FaultBit {
    size_t bit = SIZE_MAX;
    uint8_t type = 0;
    std::string text;
};

// Every field's record in order, up to where a fault ends the frame; the identifier only
// once the FDF bit has been read.
void PushRecords(const std::vector<LogicalField>& fields, const StuffedBits& stuffed, size_t fdfBit,
                 const FaultBit& fault, CanWire& wire) {
    const bool identifierTold = fault.bit > stuffed.wireIndex[fdfBit];
    for (const LogicalField& field : fields) {
        const size_t first = stuffed.wireIndex[field.firstBit];
        const size_t last = stuffed.wireIndex[field.lastBit];
        if (last >= fault.bit || (!identifierTold && field.firstBit <= fdfBit)) {
            break;
        }
        wire.records.push_back({field.type, field.value, first, last});
    }
}

} // namespace

uint32_t CanCrc(const std::vector<uint8_t>& bits) {
    return DivisionRemainder(bits, {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1});
}

uint32_t CanFdDataBytes(uint32_t dlc) {
    const uint32_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    return bytes[dlc & 15u];
}

namespace {

// Where a frame's CRC sequence lies on the wire, and what it holds.
struct CrcSequence {
    size_t first;
    size_t last;
    uint32_t value;
    uint32_t width;
};

// Classic frames: the CRC-15 of the logical bits, then stuffing to the CRC's end and right
// after it.
CrcSequence StuffClassic(LogicalFrame& logical, CanFault fault, CanWire& wire,
                         StuffedBits& stuffed) {
    const uint32_t crc = CanCrc(logical.bits) ^ (fault == kCanCrcFlipped ? 1u : 0u);
    const size_t first = logical.bits.size();
    PushBits(logical.bits, crc, 15);
    const size_t last = logical.bits.size() - 1;
    logical.bits.push_back(2); // a marker: the bit after the CRC, which a stuff bit may precede
    Stuff(logical.bits, fault, wire.levels, stuffed);
    wire.levels.pop_back();
    return CrcSequence{stuffed.wireIndex[first], stuffed.wireIndex[last], crc, 15};
}

// CAN FD frames: stuffing to the data's end, then the stuff count and the CRC over the
// stuffed bits and the count, with a fixed stuff bit before the count and after every fourth
// bit.
CrcSequence StuffFd(const LogicalFrame& logical, const CanFrame& frame, CanFault fault,
                    CanWire& wire, StuffedBits& stuffed, FaultBit& error) {
    Stuff(logical.bits, fault, wire.levels, stuffed);
    const uint32_t count = stuffed.stuffBits % 8;
    const uint32_t gray = count ^ (count >> 1);
    const uint32_t parity = ((gray >> 2) ^ (gray >> 1) ^ gray) & 1u;
    std::vector<uint8_t> field;
    PushBits(field, gray << 1 | (parity ^ (fault == kCanStuffCountParityFlipped ? 1u : 0u)), 4);
    const uint32_t width = CanFdDataBytes(frame.dlc) <= 16 ? 17 : 21;
    std::vector<uint8_t> covered = wire.levels;
    covered.insert(covered.end(), field.begin(), field.end());
    const uint32_t crc = CanFdCrc(covered, width) ^ (fault == kCanCrcFlipped ? 1u : 0u);
    PushBits(field, crc, width);
    size_t first = 0;
    for (size_t i = 0; i < field.size(); ++i) {
        if (i % 4 == 0) {
            const uint8_t previous = wire.levels.back();
            if (i == 0 && fault == kCanFixedStuffBitFlipped) {
                error = FaultBit{wire.levels.size(), QUOR_RECORD_FORM_ERROR, "FORM"};
                wire.levels.push_back(previous);
            } else {
                wire.levels.push_back(static_cast<uint8_t>(1 - previous));
            }
        }
        first = i == 4 ? wire.levels.size() : first;
        wire.levels.push_back(field[i]);
    }
    return CrcSequence{first, wire.levels.size() - 1, crc, width};
}

// The fixed-form bits after the CRC: delimiter, ACK slot and delimiter, end of frame.
struct FrameTail {
    size_t crcDelimiter;
    size_t ackSlot;
    size_t ackDelimiter;
    size_t endOfFrame;
};

FrameTail PushTail(CanFault fault, CanWire& wire) {
    FrameTail tail{};
    tail.crcDelimiter = wire.levels.size();
    wire.levels.push_back(fault == kCanDominantCrcDelimiter ? 0 : 1);
    tail.ackSlot = wire.levels.size();
    wire.levels.push_back(fault == kCanNoAck ? 1 : 0);
    tail.ackDelimiter = wire.levels.size();
    wire.levels.push_back(fault == kCanDominantAckDelimiter ? 0 : 1);
    tail.endOfFrame = wire.levels.size();
    for (int i = 0; i < 7; ++i) {
        const bool dominant = (fault == kCanDominantEndOfFrame && i == 3) ||
                              (fault == kCanDominantLastEndOfFrame && i == 6);
        wire.levels.push_back(dominant ? 0 : 1);
    }
    return tail;
}

// The bit where `fault` ends the frame, and its record (the FD faults of the CRC field are
// placed while it is built).
void PlaceFault(CanFault fault, const CanFrame& frame, const LogicalFrame& logical,
                const StuffedBits& stuffed, const FrameTail& tail, CanWire& wire, FaultBit& error) {
    switch (fault) {
    case kCanStuffBitFlipped:
        error = FaultBit{stuffed.firstStuffBit, QUOR_RECORD_STUFF_ERROR, "STUFF"};
        break;
    case kCanDominantCrcDelimiter:
        error = FaultBit{tail.crcDelimiter, QUOR_RECORD_FORM_ERROR, "FORM"};
        break;
    case kCanDominantAckDelimiter:
        // An FD frame's ACK slot is two bits: the transmitter's ACK delimiter is read as its
        // second bit, and the delimiter comes a bit later.
        error = FaultBit{tail.ackDelimiter + (frame.fd ? 1 : 0), QUOR_RECORD_FORM_ERROR, "FORM"};
        if (frame.fd) {
            wire.levels[tail.ackDelimiter + 1] = 0;
        }
        break;
    case kCanDominantEndOfFrame:
        error = FaultBit{tail.endOfFrame + 3, QUOR_RECORD_FORM_ERROR, "FORM"};
        break;
    case kCanFdResRecessive:
        error = FaultBit{stuffed.wireIndex[logical.resBit], QUOR_RECORD_FORM_ERROR, "FORM"};
        break;
    default:
        break;
    }
}

// The records from the CRC on: the sequence, the ACK slot, the fault, the overload flag a
// dominant last end-of-frame bit starts.
void PushTailRecords(CanFault fault, const CanFrame& frame, const CrcSequence& crc,
                     const FrameTail& tail, const FaultBit& error, CanWire& wire) {
    if (error.bit > crc.last) {
        const bool good = fault != kCanCrcFlipped && fault != kCanStuffCountParityFlipped;
        wire.records.push_back(
            {good ? uint8_t{QUOR_RECORD_CAN_CRC} : uint8_t{QUOR_RECORD_CRC_ERROR},
             HexText(crc.value, static_cast<int>((crc.width + 3) / 4)), crc.first, crc.last});
    }
    const size_t ackLast = tail.ackSlot + (frame.fd ? 1 : 0);
    if (error.bit > ackLast) {
        const bool noAck = fault == kCanNoAck;
        wire.records.push_back(
            {noAck ? uint8_t{QUOR_RECORD_CAN_NO_ACK} : uint8_t{QUOR_RECORD_CAN_ACK},
             noAck ? "NOACK" : "ACK", tail.ackSlot, ackLast});
    }
    if (error.bit != SIZE_MAX) {
        wire.records.push_back({error.type, error.text, error.bit, error.bit});
    }
    if (fault == kCanDominantLastEndOfFrame) {
        // The frame is valid; the dominant bit starts an overload flag.
        wire.records.push_back(
            {QUOR_RECORD_CAN_OVERLOAD, "OVERLOAD", tail.endOfFrame + 6, tail.endOfFrame + 6});
    }
}

} // namespace

CanWire BuildCanFrame(const CanFrame& frame, CanFault fault) {
    LogicalFrame logical = frame.fd ? FdBits(frame, fault) : ClassicBits(frame);
    CanWire wire;
    StuffedBits stuffed;
    FaultBit error;
    const CrcSequence crc = frame.fd ? StuffFd(logical, frame, fault, wire, stuffed, error)
                                     : StuffClassic(logical, fault, wire, stuffed);
    const FrameTail tail = PushTail(fault, wire);
    if (frame.fd && frame.brs) {
        wire.switchesRate = true;
        wire.brsBit = stuffed.wireIndex[logical.brsBit];
        wire.crcDelimiterBit = tail.crcDelimiter;
    }
    PlaceFault(fault, frame, logical, stuffed, tail, wire, error);
    PushRecords(logical.fields, stuffed, logical.fdfBit, error, wire);
    PushTailRecords(fault, frame, crc, tail, error, wire);
    return wire;
}

uint32_t CanBoundary(const CanClock& clock, uint32_t start, size_t bit) {
    const uint64_t numerator = uint64_t{bit} * clock.sampleRate *
                               static_cast<uint64_t>(1000 + static_cast<int64_t>(clock.permille));
    return start + static_cast<uint32_t>(numerator / (1000ull * clock.bitrate));
}

uint32_t CanBitStart(const CanWire& wire, const CanClock& clock, uint32_t start, size_t bit) {
    if (!wire.switchesRate || bit <= wire.brsBit) {
        return CanBoundary(clock, start, bit);
    }
    // Quarter bits at each rate before the bit: BRS is three nominal quarters and one data
    // quarter, the CRC delimiter three data quarters and one nominal.
    const uint64_t dataBits = std::min(bit, wire.crcDelimiterBit) - std::min(bit, wire.brsBit + 1);
    const uint64_t afterDelimiter = bit > wire.crcDelimiterBit ? bit - wire.crcDelimiterBit - 1 : 0;
    const uint64_t nominalQuarters =
        4 * uint64_t{wire.brsBit} + 3 + (bit > wire.crcDelimiterBit ? 1 + 4 * afterDelimiter : 0);
    const uint64_t dataQuarters = 1 + 4 * dataBits + (bit > wire.crcDelimiterBit ? 3 : 0);
    const uint64_t common = std::gcd(uint64_t{clock.bitrate}, uint64_t{clock.dataBitrate});
    const uint64_t numerator =
        (nominalQuarters * (clock.dataBitrate / common) + dataQuarters * (clock.bitrate / common)) *
        clock.sampleRate * static_cast<uint64_t>(1000 + static_cast<int64_t>(clock.permille));
    const uint64_t denominator = 4 * uint64_t{clock.bitrate} / common * clock.dataBitrate * 1000;
    return start + static_cast<uint32_t>(numerator / denominator);
}

uint32_t WriteCanBits(TestCapture& capture, uint32_t channel, const CanClock& clock, uint32_t start,
                      const std::vector<uint8_t>& levels) {
    for (size_t i = 0; i < levels.size(); ++i) {
        SetLevel(capture, channel, CanBoundary(clock, start, i), CanBoundary(clock, start, i + 1),
                 levels[i] != 0);
    }
    return CanBoundary(clock, start, levels.size());
}

uint32_t WriteCanWire(TestCapture& capture, uint32_t channel, const CanClock& clock, uint32_t start,
                      const CanWire& wire) {
    for (size_t i = 0; i < wire.levels.size(); ++i) {
        SetLevel(capture, channel, CanBitStart(wire, clock, start, i),
                 CanBitStart(wire, clock, start, i + 1), wire.levels[i] != 0);
    }
    return CanBitStart(wire, clock, start, wire.levels.size());
}

std::vector<CanRecord> ExpectedCanRecords(const CanWire& wire, const CanClock& clock,
                                          uint32_t start) {
    std::vector<CanRecord> records;
    for (const CanExpected& expected : wire.records) {
        records.push_back({expected.type, expected.value,
                           CanBitStart(wire, clock, start, expected.firstBit),
                           CanBitStart(wire, clock, start, expected.lastBit + 1) - 1});
    }
    return records;
}

uint32_t CanBitrateSelection(uint32_t bitrate) {
    const uint32_t rates[] = {10000, 20000, 50000, 100000, 125000, 250000, 500000, 800000, 1000000};
    for (uint32_t i = 0; i < 9; ++i) {
        if (rates[i] == bitrate) {
            return i + 1;
        }
    }
    return 0;
}

void ConfigureCan(uint32_t rx, uint32_t bitrate, uint32_t displayFormat, uint32_t dataBitrate) {
    QUOR_EXP_setConfiguration(kCanInterpreterNumber, 1, 0, displayFormat);
    QUOR_EXP_setConfiguration(kCanInterpreterNumber, 2, rx == kNoLine ? 0 : rx + 1, 0);
    QUOR_EXP_setConfiguration(kCanInterpreterNumber, 3, 0, CanBitrateSelection(bitrate));
    QUOR_EXP_setConfiguration(kCanInterpreterNumber, 4, 0, dataBitrate);
}

CanFrame RandomCanFrame(std::mt19937& random) {
    CanFrame frame{};
    frame.extended = random() % 2 == 0;
    frame.remote = random() % 5 == 0;
    frame.id = static_cast<uint32_t>(random()) & (frame.extended ? 0x1FFFFFFFu : 0x7FFu);
    frame.dlc = static_cast<uint32_t>(random() % 16);
    if (!frame.remote) {
        // Bytes of few values often, so that long runs and stuff bits are common.
        for (uint32_t i = 0; i < std::min<uint32_t>(frame.dlc, 8); ++i) {
            const uint32_t kind = random() % 4;
            frame.data.push_back(kind == 0   ? 0x00
                                 : kind == 1 ? 0xFF
                                             : static_cast<uint8_t>(random()));
        }
    }
    return frame;
}
