// CAN frames built bit by bit for the tests: the frame's logical bits, its CRC-15 computed
// by polynomial division, bit stuffing, the fixed-form tail, and the records a decoder must
// give for it (with the faults the tests inject). Written from the bus rules alone.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline constexpr uint32_t kCanInterpreterNumber = 4;

struct CanFrame {
    bool extended;             // 29-bit identifier
    bool remote;               // remote frame: no data field
    uint32_t id;               // 11 or 29 bits
    uint32_t dlc;              // 0 ... 15
    std::vector<uint8_t> data; // min(dlc, 8) bytes for a data frame, none for a remote one
};

enum CanFault : uint32_t {
    kCanNoFault = 0,
    kCanStuffBitFlipped,      // the first stuff bit has the run's level: six equal bits
    kCanCrcFlipped,           // the last CRC bit inverted before stuffing
    kCanNoAck,                // nobody drives the ACK slot
    kCanDominantCrcDelimiter, // fixed-form bits driven dominant
    kCanDominantAckDelimiter,
    kCanDominantEndOfFrame, // the fourth end-of-frame bit
    kCanFdFrame,            // the FDF (r0 or r1) bit recessive
};

// One record a decoder must give, with the wire bits it spans.
struct CanExpected {
    uint8_t type;
    std::string value; // hex display format
    size_t firstBit;   // index into CanWire::levels
    size_t lastBit;
};

// A frame as it goes on the wire: one level a bit from the start of frame to the last end
// of frame bit (stuff bits included), and its records.
struct CanWire {
    std::vector<uint8_t> levels;
    std::vector<CanExpected> records;
};

CanWire BuildCanFrame(const CanFrame& frame, CanFault fault = kCanNoFault);

// A frame of random kind, identifier and length code: a fifth are remote frames, and the
// data bytes are often 00 or FF, so that long runs and stuff bits are common.
CanFrame RandomCanFrame(std::mt19937& random);

// The CRC-15 of `bits` (the unstuffed bits from the start of frame to the data's end).
uint32_t CanCrc(const std::vector<uint8_t>& bits);

// Bit clock of a transmitter: bit i starts at start + floor(i x sampleRate x (1000 +
// permille) / (1000 x bitrate)).
struct CanClock {
    uint32_t sampleRate;
    uint32_t bitrate;
    int32_t permille; // deviation of the transmitter's bit time
};

uint32_t CanBoundary(const CanClock& clock, uint32_t start, size_t bit);

// Writes `levels` on `channel` from `start` (the line must be recessive around it) and
// answers the sample after the last bit.
uint32_t WriteCanBits(TestCapture& capture, uint32_t channel, const CanClock& clock, uint32_t start,
                      const std::vector<uint8_t>& levels);

// A decoder's record as a test compares it.
struct CanRecord {
    uint8_t type;
    std::string value;
    uint32_t start;
    uint32_t last;
};

// The records of a wire written at `start`.
std::vector<CanRecord> ExpectedCanRecords(const CanWire& wire, const CanClock& clock,
                                          uint32_t start);

// The selection of `bitrate` in the interpreter's list (0 when not listed).
uint32_t CanBitrateSelection(uint32_t bitrate);

// Sets the CAN parameters: the receive line 0-based (kNoLine for none).
void ConfigureCan(uint32_t rx, uint32_t bitrate, uint32_t displayFormat = QUOR_FORMAT_HEX);
