// CAN frames built bit by bit for the tests (CanLines.h), from the bus rules alone.
#include "CanLines.h"

#include <algorithm>
#include <cstdio>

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

// A field of the unstuffed bit sequence and the record it gives.
struct LogicalField {
    uint8_t type;
    std::string value;
    size_t firstBit; // into the unstuffed bits
    size_t lastBit;
};

} // namespace

uint32_t CanCrc(const std::vector<uint8_t>& bits) {
    // Remainder of bits(x) x^15 divided by the generator, by long division.
    const std::vector<uint8_t> generator = {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    std::vector<uint8_t> dividend = bits;
    dividend.resize(bits.size() + 15, 0);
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

CanWire BuildCanFrame(const CanFrame& frame, CanFault fault) {
    std::vector<uint8_t> bits;
    std::vector<LogicalField> fields;
    bits.push_back(0); // start of frame
    size_t fdfBit = 0;
    size_t rtrBit = 0;
    if (frame.extended) {
        PushBits(bits, frame.id >> 18, 11);
        bits.push_back(1); // SRR
        bits.push_back(1); // IDE
        PushBits(bits, frame.id & 0x3FFFFu, 18);
        fields.push_back(
            {QUOR_RECORD_CAN_EXTENDED_IDENTIFIER, HexText(frame.id, 8), 0, bits.size() - 1});
        rtrBit = bits.size();
        bits.push_back(frame.remote ? 1 : 0);
        fdfBit = bits.size();
        bits.push_back(fault == kCanFdFrame ? 1 : 0); // r1
        bits.push_back(0);                            // r0
    } else {
        PushBits(bits, frame.id, 11);
        fields.push_back({QUOR_RECORD_CAN_IDENTIFIER, HexText(frame.id, 3), 0, bits.size() - 1});
        rtrBit = bits.size();
        bits.push_back(frame.remote ? 1 : 0);
        bits.push_back(0); // IDE
        fdfBit = bits.size();
        bits.push_back(fault == kCanFdFrame ? 1 : 0); // r0
    }
    if (frame.remote) {
        fields.push_back({QUOR_RECORD_CAN_REMOTE_REQUEST, "RTR", rtrBit, rtrBit});
    }
    fields.push_back({QUOR_RECORD_CAN_DLC, HexText(frame.dlc, 1), bits.size(), bits.size() + 3});
    PushBits(bits, frame.dlc, 4);
    for (uint8_t byte : frame.data) {
        fields.push_back({QUOR_RECORD_DATA, HexText(byte, 2), bits.size(), bits.size() + 7});
        PushBits(bits, byte, 8);
    }
    uint32_t crc = CanCrc(bits);
    uint8_t crcType = QUOR_RECORD_CAN_CRC;
    if (fault == kCanCrcFlipped) {
        crc ^= 1u;
        crcType = QUOR_RECORD_CRC_ERROR;
    }
    fields.push_back({crcType, HexText(crc, 4), bits.size(), bits.size() + 14});
    PushBits(bits, crc, 15);

    // Stuffing from the start of frame to the CRC sequence's end: after five equal bits the
    // other level, also after the last CRC bit.
    CanWire wire;
    std::vector<size_t> wireIndex(bits.size());
    size_t firstStuffBit = SIZE_MAX;
    uint8_t runLevel = 2;
    uint32_t run = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
        wireIndex[i] = wire.levels.size();
        wire.levels.push_back(bits[i]);
        run = bits[i] == runLevel ? run + 1 : 1;
        runLevel = bits[i];
        if (run == 5) {
            if (firstStuffBit == SIZE_MAX) {
                firstStuffBit = wire.levels.size();
            }
            const uint8_t stuff = static_cast<uint8_t>(1 - runLevel);
            wire.levels.push_back(
                fault == kCanStuffBitFlipped && firstStuffBit == wire.levels.size() ? runLevel
                                                                                    : stuff);
            runLevel = stuff;
            run = 1;
        }
    }
    const size_t crcDelimiter = wire.levels.size();
    wire.levels.push_back(fault == kCanDominantCrcDelimiter ? 0 : 1);
    const size_t ackSlot = wire.levels.size();
    wire.levels.push_back(fault == kCanNoAck ? 1 : 0);
    const size_t ackDelimiter = wire.levels.size();
    wire.levels.push_back(fault == kCanDominantAckDelimiter ? 0 : 1);
    const size_t endOfFrame = wire.levels.size();
    for (int i = 0; i < 7; ++i) {
        wire.levels.push_back(fault == kCanDominantEndOfFrame && i == 3 ? 0 : 1);
    }

    // The records: every field in order, up to where a fault ends the frame.
    size_t errorBit = SIZE_MAX;
    uint8_t errorType = 0;
    std::string errorText;
    if (fault == kCanStuffBitFlipped) {
        errorBit = firstStuffBit;
        errorType = QUOR_RECORD_STUFF_ERROR;
        errorText = "STUFF";
    } else if (fault == kCanDominantCrcDelimiter) {
        errorBit = crcDelimiter;
    } else if (fault == kCanDominantAckDelimiter) {
        errorBit = ackDelimiter;
    } else if (fault == kCanDominantEndOfFrame) {
        errorBit = endOfFrame + 3;
    }
    if (errorType == 0 && errorBit != SIZE_MAX) {
        errorType = QUOR_RECORD_FORM_ERROR;
        errorText = "FORM";
    }
    if (fault == kCanFdFrame) {
        wire.records.push_back({QUOR_RECORD_CAN_FD_FRAME, "FD", 0, wireIndex[fdfBit]});
        return wire;
    }
    // The identifier is told only once the FDF bit has shown a classic frame.
    const bool identifierTold = errorBit > wireIndex[fdfBit];
    for (const LogicalField& field : fields) {
        const size_t first = wireIndex[field.firstBit];
        const size_t last = wireIndex[field.lastBit];
        if (last >= errorBit || (!identifierTold && field.firstBit <= fdfBit)) {
            break;
        }
        wire.records.push_back({field.type, field.value, first, last});
    }
    if (errorBit > ackSlot) {
        wire.records.push_back(
            {fault == kCanNoAck ? uint8_t{QUOR_RECORD_CAN_NO_ACK} : uint8_t{QUOR_RECORD_CAN_ACK},
             fault == kCanNoAck ? "NOACK" : "ACK", ackSlot, ackSlot});
    }
    if (errorBit != SIZE_MAX) {
        wire.records.push_back({errorType, errorText, errorBit, errorBit});
    }
    return wire;
}

uint32_t CanBoundary(const CanClock& clock, uint32_t start, size_t bit) {
    const uint64_t numerator = uint64_t{bit} * clock.sampleRate *
                               static_cast<uint64_t>(1000 + static_cast<int64_t>(clock.permille));
    return start + static_cast<uint32_t>(numerator / (1000ull * clock.bitrate));
}

uint32_t WriteCanBits(TestCapture& capture, uint32_t channel, const CanClock& clock, uint32_t start,
                      const std::vector<uint8_t>& levels) {
    for (size_t i = 0; i < levels.size(); ++i) {
        SetLevel(capture, channel, CanBoundary(clock, start, i), CanBoundary(clock, start, i + 1),
                 levels[i] != 0);
    }
    return CanBoundary(clock, start, levels.size());
}

std::vector<CanRecord> ExpectedCanRecords(const CanWire& wire, const CanClock& clock,
                                          uint32_t start) {
    std::vector<CanRecord> records;
    for (const CanExpected& expected : wire.records) {
        records.push_back({expected.type, expected.value,
                           CanBoundary(clock, start, expected.firstBit),
                           CanBoundary(clock, start, expected.lastBit + 1) - 1});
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

void ConfigureCan(uint32_t rx, uint32_t bitrate, uint32_t displayFormat) {
    QUOR_EXP_setConfiguration(kCanInterpreterNumber, 1, 0, displayFormat);
    QUOR_EXP_setConfiguration(kCanInterpreterNumber, 2, rx == kNoLine ? 0 : rx + 1, 0);
    QUOR_EXP_setConfiguration(kCanInterpreterNumber, 3, 0, CanBitrateSelection(bitrate));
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
