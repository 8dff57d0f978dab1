// CAN frames built bit by bit for the tests: the frame's logical bits, its CRC computed by
// polynomial division, bit stuffing, the fixed-form tail, CAN FD's stuff count and fixed stuff
// bits, and the records a decoder must give for it (with the faults the tests inject).
// Written from the bus rules alone.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline constexpr uint32_t kCanInterpreterNumber = 4;

struct CanFrame {
    bool extended;             // 29-bit identifier
    bool remote;               // remote frame: no data field (classic frames only)
    uint32_t id;               // 11 or 29 bits
    uint32_t dlc;              // 0 ... 15
    std::vector<uint8_t> data; // the bytes the length code carries, none for a remote frame
    bool fd = false;           // a CAN FD frame
    bool brs = false;          // its data phase at the data bit rate
    bool esi = false;          // its error state indicator recessive
};

enum CanFault : uint32_t {
    kCanNoFault = 0,
    kCanStuffBitFlipped,      // the first stuff bit has the run's level: six equal bits
    kCanCrcFlipped,           // the last CRC bit inverted before stuffing
    kCanNoAck,                // nobody drives the ACK slot
    kCanDominantCrcDelimiter, // fixed-form bits driven dominant
    kCanDominantAckDelimiter,
    kCanDominantEndOfFrame,      // the fourth end-of-frame bit
    kCanDominantLastEndOfFrame,  // classic frames: the seventh end-of-frame bit dominant
    kCanFdResRecessive,          // CAN FD: the res bit recessive
    kCanFixedStuffBitFlipped,    // CAN FD: the first fixed stuff bit has the previous level
    kCanStuffCountParityFlipped, // CAN FD: the stuff count's parity bit inverted
};

// One record a decoder must give, with the wire bits it spans.
struct CanExpected {
    uint8_t type;
    std::string value; // hex display format
    size_t firstBit;   // index into CanWire::levels
    size_t lastBit;
};

// A frame as it goes on the wire: one level a bit from the start of frame to the last end
// of frame bit (stuff bits included), and its records. A CAN FD frame with BRS runs at the
// data bit rate from BRS's sample point to the CRC delimiter's.
struct CanWire {
    std::vector<uint8_t> levels;
    std::vector<CanExpected> records;
    bool switchesRate = false;
    size_t brsBit = 0;          // wire index of BRS
    size_t crcDelimiterBit = 0; // wire index of the CRC delimiter
};

CanWire BuildCanFrame(const CanFrame& frame, CanFault fault = kCanNoFault);

// A frame of random kind, identifier and length code: a fifth are remote frames, and the
// data bytes are often 00 or FF, so that long runs and stuff bits are common.
CanFrame RandomCanFrame(std::mt19937& random);

// The CRC-15 of `bits` (the unstuffed bits from the start of frame to the data's end).
uint32_t CanCrc(const std::vector<uint8_t>& bits);

// Bytes a CAN FD length code carries.
uint32_t CanFdDataBytes(uint32_t dlc);

// Bit clock of a transmitter: bit i starts at start + floor(i x sampleRate x (1000 +
// permille) / (1000 x bitrate)); in a CAN FD data phase at dataBitrate, its sample point
// (three quarters into the bit) being where the rate switches.
struct CanClock {
    uint32_t sampleRate;
    uint32_t bitrate;
    int32_t permille;         // deviation of the transmitter's bit time
    uint32_t dataBitrate = 0; // CAN FD data phase
};

uint32_t CanBoundary(const CanClock& clock, uint32_t start, size_t bit);

// The first sample of bit `bit` of `wire` written at `start` (bit = levels.size(): the
// sample after the wire).
uint32_t CanBitStart(const CanWire& wire, const CanClock& clock, uint32_t start, size_t bit);

// Writes `levels` on `channel` from `start` (the line must be recessive around it) and
// answers the sample after the last bit.
uint32_t WriteCanBits(TestCapture& capture, uint32_t channel, const CanClock& clock, uint32_t start,
                      const std::vector<uint8_t>& levels);

// The same for a whole wire, with its bit rate switch.
uint32_t WriteCanWire(TestCapture& capture, uint32_t channel, const CanClock& clock, uint32_t start,
                      const CanWire& wire);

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

// Sets the CAN parameters: the receive line 0-based (kNoLine for none), the nominal and the
// data bit rate (0: none).
void ConfigureCan(uint32_t rx, uint32_t bitrate, uint32_t displayFormat = QUOR_FORMAT_HEX,
                  uint32_t dataBitrate = 0);
