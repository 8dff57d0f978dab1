// The I2C interpreter through the public functions: conditions, addresses of every form,
// acknowledges, bytes cut short, clock stretching, lines that change together, bad input,
// and random traffic against a per-sample reference.
#include "I2cLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kColor = 5;
constexpr I2cPins kPins{0, 1};
constexpr I2cTiming kTiming{4, 3, 1};

class I2cDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLibrary();
        QUOR_EXP_setInterpreter(kI2cInterpreterNumber, 1, kColor);
    }
    void TearDown() override { ResetLibrary(); }
};

// The records as tokens: S, Sr, P, A, N, W:<address>, R:<address>, <data>, I:<bits>.
std::string Tokens(const std::vector<DecodedRecord>& records) {
    std::string tokens;
    for (const DecodedRecord& record : records) {
        if (!tokens.empty()) {
            tokens += ' ';
        }
        switch (record.type) {
        case QUOR_RECORD_ADDRESS_WRITE:
            tokens.append("W:");
            break;
        case QUOR_RECORD_ADDRESS_READ:
            tokens.append("R:");
            break;
        case QUOR_RECORD_INCOMPLETE_WORD:
            tokens.append("I:");
            break;
        case QUOR_RECORD_DATA:
        case QUOR_RECORD_START:
        case QUOR_RECORD_REPEATED_START:
        case QUOR_RECORD_STOP:
        case QUOR_RECORD_ACK:
        case QUOR_RECORD_NACK:
            break;
        default:
            tokens.append("?").append(std::to_string(record.type)).append(":");
            break;
        }
        tokens.append(ValueOf(record));
    }
    return tokens;
}

void WriteBits(I2cBus& bus, const I2cTiming& timing, uint32_t value, uint32_t bits) {
    for (uint32_t b = bits; b-- > 0;) {
        WriteI2cBit(bus, timing, ((value >> b) & 1u) != 0);
    }
}

// --- where each record starts and ends ---

TEST_F(I2cDecoderTest, RecordsSpanTheirClockPulsesAndConditionsTheirEdge) {
    TestCapture capture = MakeCapture(2, 400, 100000);
    I2cBus bus = MakeI2cBus(capture, kPins, 0);
    HoldI2c(bus, 10);
    const uint32_t start = WriteI2cStart(bus, kTiming);
    const uint32_t address = WriteI2cByte(bus, kTiming, 0x52 << 1, false);
    // A stretched low phase before the data byte's first bit.
    const uint32_t data = WriteI2cBit(bus, kTiming, false, 17);
    WriteBits(bus, kTiming, 0x40, 7);
    const uint32_t nack = WriteI2cBit(bus, kTiming, true);
    const uint32_t stop = WriteI2cStop(bus, kTiming);
    HoldI2c(bus, capture.info.sampleCount - bus.at);
    ConfigureI2c(kPins, false);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    ASSERT_EQ(Tokens(decoded.records), "S W:52 A 40 N P");

    const uint32_t period = kTiming.low + kTiming.high;
    struct Expected {
        uint8_t type;
        uint32_t start;
        uint32_t length;
    };
    // A byte from its first rising edge to the last high sample of its eighth bit; an
    // acknowledge over its high phase; a condition on the sample its data edge reaches.
    const Expected expected[] = {
        {QUOR_RECORD_START, start, 1},
        {QUOR_RECORD_ADDRESS_WRITE, address, 7 * period + kTiming.high},
        {QUOR_RECORD_ACK, address + 8 * period, kTiming.high},
        {QUOR_RECORD_DATA, data, 7 * period + kTiming.high},
        {QUOR_RECORD_NACK, nack, kTiming.high},
        {QUOR_RECORD_STOP, stop, 1},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const DecodedRecord& record = decoded.records[i];
        SCOPED_TRACE(Describe(record));
        EXPECT_EQ(record.type, expected[i].type);
        EXPECT_EQ(StartOf(record), expected[i].start);
        EXPECT_EQ(LengthOf(record), expected[i].length);
        EXPECT_EQ(record.channel, 2);
        EXPECT_EQ(record.color, kColor);
        EXPECT_EQ(record.text, QUOR_FORMAT_HEX);
    }
}

// --- the edge cases, as token sequences ---

using BusWriter = std::function<void(I2cBus& bus, const I2cTiming& timing)>;

struct EdgeCase {
    const char* name;
    BusWriter write;
    bool addressWithRw;
    bool captureEndsAfterWriting; // else the bus idles to the capture's end
    const char* tokens;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.name;
}

class I2cEdgeCaseTest : public I2cDecoderTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(I2cEdgeCaseTest, DecodesToTheExpectedTokens) {
    const EdgeCase& c = GetParam();
    // Short and long pulses, the data changing with the clock's fall and after it.
    for (const I2cTiming& timing : {kTiming, I2cTiming{1, 1, 0}, I2cTiming{9, 6, 4}}) {
        SCOPED_TRACE("low " + std::to_string(timing.low) + " high " + std::to_string(timing.high) +
                     " setup " + std::to_string(timing.setup));
        TestCapture capture = MakeCapture(2, 3000, 100000);
        I2cBus bus = MakeI2cBus(capture, kPins, 0);
        HoldI2c(bus, 5);
        c.write(bus, timing);
        if (c.captureEndsAfterWriting) {
            capture.info.sampleCount = bus.at;
            capture.bytes.resize(bus.at);
        } else {
            HoldI2c(bus, capture.info.sampleCount - bus.at);
        }
        ConfigureI2c(kPins, c.addressWithRw);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        EXPECT_EQ(Tokens(decoded.records), c.tokens);
        uint32_t previousStart = 0;
        for (const DecodedRecord& record : decoded.records) {
            EXPECT_GE(StartOf(record), previousStart) << Describe(record);
            EXPECT_LE(uint64_t{StartOf(record)} + LengthOf(record), capture.info.sampleCount);
            previousStart = StartOf(record);
        }
    }
}

// A whole transaction: start, the bytes with their acknowledges (0 = ACK), stop.
BusWriter Transaction(std::vector<uint32_t> bytes, std::vector<bool> nacks) {
    return [bytes, nacks](I2cBus& bus, const I2cTiming& timing) {
        WriteI2cStart(bus, timing);
        for (size_t i = 0; i < bytes.size(); ++i) {
            WriteI2cByte(bus, timing, bytes[i], nacks[i]);
        }
        WriteI2cStop(bus, timing);
    };
}

// A transaction in parts behind repeated starts: S, the first part's bytes, Sr, the next
// part's bytes, ..., P. Each byte comes with whether it is not acknowledged.
BusWriter RepeatedStarts(std::vector<std::vector<std::pair<uint32_t, bool>>> parts) {
    return [parts](I2cBus& bus, const I2cTiming& timing) {
        for (const std::vector<std::pair<uint32_t, bool>>& part : parts) {
            WriteI2cStart(bus, timing);
            for (const auto& [byte, nack] : part) {
                WriteI2cByte(bus, timing, byte, nack);
            }
        }
        WriteI2cStop(bus, timing);
    };
}

const EdgeCase kEdgeCases[] = {
    {"Write", Transaction({0x52 << 1, 0x40, 0x00}, {false, false, false}), false, false,
     "S W:52 A 40 A 00 A P"},
    {"ReadEndingInNack", Transaction({0x52 << 1 | 1, 0x11, 0x22}, {false, false, true}), false,
     false, "S R:52 A 11 A 22 N P"},
    {"AddressWithReadWriteBit", Transaction({0x52 << 1, 0x40, 0x52 << 1 | 1}, {false, false, true}),
     true, false, "S W:A4 A 40 A A5 N P"},
    {"UnansweredAddress", Transaction({0x3C << 1}, {true}), false, false, "S W:3C N P"},
    {"GeneralCallIsAnAddress", Transaction({0x00, 0x06}, {false, false}), false, false,
     "S W:00 A 06 A P"},
    {"RepeatedStart",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x50 << 1, false);
         WriteI2cByte(bus, timing, 0x00, false);
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x50 << 1 | 1, false);
         WriteI2cByte(bus, timing, 0xAB, true);
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x51 << 1 | 1, false);
         WriteI2cStop(bus, timing);
     },
     false, false, "S W:50 A 00 A Sr R:50 A AB N Sr R:51 A P"},
    {"ClockStretching",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         const uint32_t bytes[] = {0x52 << 1, 0xC3};
         uint32_t stretch = 0;
         for (const uint32_t byte : bytes) {
             for (uint32_t b = 9; b-- > 0;) {
                 const bool bit = b == 0 ? false : ((byte >> (b - 1)) & 1u) != 0;
                 WriteI2cBit(bus, timing, bit, stretch);
                 stretch = (stretch * 7 + 13) % 150;
             }
         }
         WriteI2cStop(bus, timing);
     },
     false, false, "S W:52 A C3 A P"},
    {"TenBitWrite", Transaction({0xF2, 0x34, 0x55}, {false, false, false}), false, false,
     "S W:134 A A 55 A P"},
    {"TenBitWriteWithReadWriteBit", Transaction({0xF6, 0x01}, {false, true}), true, false,
     "S W:602 A N P"},
    {"TenBitReadAfterRepeatedStart",
     RepeatedStarts({{{0xF2, false}, {0x34, false}}, {{0xF3, false}, {0x99, true}}}), false, false,
     "S W:134 A A Sr R:134 A 99 N P"},
    {"TenBitReadAfterRepeatedStartWithReadWriteBit",
     RepeatedStarts({{{0xF2, false}, {0x34, false}}, {{0xF3, false}}}), true, false,
     "S W:268 A A Sr R:269 A P"},
    // Another device's high bits, or a stop in between: no 10-bit write to repeat.
    {"TenBitReadOfAnotherDevice",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0xF2, false);
         WriteI2cByte(bus, timing, 0x34, false);
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0xF5, true);
         WriteI2cStop(bus, timing);
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0xF3, true);
         WriteI2cStop(bus, timing);
     },
     false, false, "S W:134 A A Sr R:7A N P S R:79 N P"},
    {"TenBitAddressCutAfterItsFirstByte", Transaction({0xF0}, {false}), false, false, "S I:F0 A P"},
    {"TenBitAddressCutInItsSecondByte",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0xF4, true);
         WriteBits(bus, timing, 0x5, 3);
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x10 << 1, false);
         WriteI2cStop(bus, timing);
     },
     false, false, "S I:F4 N I:05 Sr W:10 A P"},
    {"TenBitAddressCutBeforeItsFirstAcknowledge",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteBits(bus, timing, 0xF0, 8);
         WriteI2cStop(bus, timing);
     },
     false, false, "S I:F0 P"},
    {"StartInsideAByte",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x52 << 1, false);
         WriteBits(bus, timing, 0x5, 3);
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x52 << 1 | 1, false);
         WriteI2cStop(bus, timing);
     },
     false, false, "S W:52 A I:05 Sr R:52 A P"},
    {"StopInsideAByte",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x52 << 1, false);
         WriteBits(bus, timing, 0x7F, 7);
         WriteI2cStop(bus, timing);
     },
     false, false, "S W:52 A I:7F P"},
    {"StopInsideTheAddress",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteBits(bus, timing, 0x1, 1);
         WriteI2cStop(bus, timing);
     },
     false, false, "S I:01 P"},
    {"StopBeforeTheAcknowledge",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x52 << 1, false);
         WriteBits(bus, timing, 0x40, 8);
         WriteI2cStop(bus, timing);
     },
     false, false, "S W:52 A 40 P"},
    {"StartThenStop",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cStop(bus, timing);
     },
     false, false, "S P"},
    // Clock pulses and data changes before the first start are no traffic.
    {"IdleBusWithoutStart",
     [](I2cBus& bus, const I2cTiming& timing) {
         SetScl(bus, false);
         WriteI2cStop(bus, timing);
         SetScl(bus, false);
         WriteI2cByte(bus, timing, 0x52 << 1, false);
         WriteI2cByte(bus, timing, 0xFF, false);
     },
     false, false, ""},
    {"TrafficBeforeTheFirstStart",
     [](I2cBus& bus, const I2cTiming& timing) {
         SetScl(bus, false);
         WriteI2cByte(bus, timing, 0x12, false);
         WriteI2cStop(bus, timing);
         Transaction({0x52 << 1, 0x40}, {false, false})(bus, timing);
     },
     false, false, "S W:52 A 40 A P"},
    {"StopOutsideATransaction",
     [](I2cBus& bus, const I2cTiming& timing) {
         Transaction({0x52 << 1}, {false})(bus, timing);
         SetScl(bus, false);
         WriteI2cStop(bus, timing);
     },
     false, false, "S W:52 A P"},
    // A data glitch while the clock is high: a start and a stop, never a bit.
    {"DataGlitchWhileClockHigh",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x52 << 1, false);
         WriteBits(bus, timing, 0x3, 2);
         HoldI2c(bus, timing.setup);
         SetSda(bus, true);
         HoldI2c(bus, timing.low - timing.setup);
         SetScl(bus, true);
         HoldI2c(bus, 1);
         SetSda(bus, false);
         HoldI2c(bus, 1);
         SetSda(bus, true);
         HoldI2c(bus, 1);
     },
     false, false, "S W:52 A I:03 Sr P"},
    // The data line changing on the very sample the clock rises sets up that bit; on the
    // sample the clock falls it belongs to the low phase.
    {"DataChangingWithTheClockEdges",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByteChangingWithTheClock(bus, timing, 0xA5, true);
         SetSda(bus, false);
         WriteI2cStop(bus, timing);
     },
     true, false, "S R:A5 N P"},
    {"CaptureEndsInsideAByte",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x52 << 1, false);
         WriteBits(bus, timing, 0x5, 3);
     },
     false, true, "S W:52 A"},
    {"CaptureEndsWhileTheLastBitIsHigh",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0x52 << 1, false);
         WriteBits(bus, timing, 0x40, 7);
         HoldI2c(bus, timing.setup);
         SetSda(bus, false);
         HoldI2c(bus, timing.low - timing.setup);
         SetScl(bus, true);
         HoldI2c(bus, 1);
     },
     false, true, "S W:52 A"},
    {"CaptureEndsInsideATenBitAddress",
     [](I2cBus& bus, const I2cTiming& timing) {
         WriteI2cStart(bus, timing);
         WriteI2cByte(bus, timing, 0xF2, false);
         WriteBits(bus, timing, 0x5, 3);
     },
     false, true, "S I:F2 A"},
};

INSTANTIATE_TEST_SUITE_P(Cases, I2cEdgeCaseTest, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(I2cDecoderTest, ConditionsFromTheFirstSamplesOn) {
    // Clock high from sample 0 on: data falling at sample 1 is a start; the clock high and
    // data low at sample 0 are no start.
    for (const bool dataHighAtZero : {true, false}) {
        SCOPED_TRACE(dataHighAtZero ? "data high at 0" : "data low at 0");
        TestCapture capture = MakeCapture(2, 400, 100000);
        I2cBus bus = MakeI2cBus(capture, kPins, 0);
        SetSda(bus, dataHighAtZero);
        HoldI2c(bus, 1);
        SetSda(bus, false);
        HoldI2c(bus, 2);
        SetScl(bus, false);
        WriteI2cByte(bus, kTiming, 0x11 << 1, false);
        WriteI2cStop(bus, kTiming);
        HoldI2c(bus, capture.info.sampleCount - bus.at);
        ConfigureI2c(kPins, false);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        EXPECT_EQ(Tokens(decoded.records), dataHighAtZero ? "S W:11 A P" : "");
        if (dataHighAtZero) {
            EXPECT_EQ(StartOf(decoded.records[0]), 1u);
        }
    }
}

// --- display formats ---

struct FormatCase {
    uint32_t format;
    bool addressWithRw;
    const char* tokens;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.tokens;
}

class I2cFormatTest : public I2cDecoderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(I2cFormatTest, ValuesFollowTheDisplayFormatAndConditionsKeepTheirText) {
    const FormatCase& c = GetParam();
    TestCapture capture = MakeCapture(2, 2000, 100000);
    I2cBus bus = MakeI2cBus(capture, kPins, 0);
    HoldI2c(bus, 5);
    WriteI2cStart(bus, kTiming);
    WriteI2cByte(bus, kTiming, 0x41 << 1, false);
    WriteI2cByte(bus, kTiming, 0x41, true);
    WriteI2cStart(bus, kTiming);
    WriteI2cByte(bus, kTiming, 0xF3, false);
    WriteI2cByte(bus, kTiming, 0x07, false);
    WriteBits(bus, kTiming, 0x5, 3);
    WriteI2cStop(bus, kTiming);
    HoldI2c(bus, capture.info.sampleCount - bus.at);
    ConfigureI2c(kPins, c.addressWithRw, c.format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    EXPECT_EQ(Tokens(decoded.records), c.tokens);
    for (const DecodedRecord& record : decoded.records) {
        EXPECT_EQ(record.text, c.format) << Describe(record);
    }
}

// Addresses are shown as numbers, never as characters: in ASCII they stay hex.
INSTANTIATE_TEST_SUITE_P(
    Formats, I2cFormatTest,
    ::testing::Values(FormatCase{QUOR_FORMAT_HEX, false, "S W:41 A 41 N Sr R:79 A 07 A I:05 P"},
                      FormatCase{QUOR_FORMAT_HEX, true, "S W:82 A 41 N Sr R:F3 A 07 A I:05 P"},
                      FormatCase{QUOR_FORMAT_DECIMAL, false, "S W:65 A 65 N Sr R:121 A 7 A I:5 P"},
                      FormatCase{QUOR_FORMAT_DECIMAL, true, "S W:130 A 65 N Sr R:243 A 7 A I:5 P"},
                      FormatCase{QUOR_FORMAT_BINARY, false,
                                 "S W:1000001 A 01000001 N Sr R:1111001 A 00000111 A I:101 P"},
                      FormatCase{QUOR_FORMAT_BINARY, true,
                                 "S W:10000010 A 01000001 N Sr R:11110011 A 00000111 A I:101 P"},
                      FormatCase{QUOR_FORMAT_ASCII, false, "S W:41 A A N Sr R:79 A 07 A I:05 P"}));

TEST_F(I2cDecoderTest, TenBitAddressesInEveryFormat) {
    const struct {
        uint32_t format;
        bool addressWithRw;
        const char* tokens;
    } cases[] = {
        {QUOR_FORMAT_HEX, false, "S W:3FF A A P"},
        {QUOR_FORMAT_HEX, true, "S W:7FE A A P"},
        {QUOR_FORMAT_DECIMAL, false, "S W:1023 A A P"},
        {QUOR_FORMAT_BINARY, false, "S W:1111111111 A A P"},
        {QUOR_FORMAT_BINARY, true, "S W:11111111110 A A P"},
        {QUOR_FORMAT_ASCII, false, "S W:3FF A A P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        TestCapture capture = MakeCapture(2, 1000, 100000);
        I2cBus bus = MakeI2cBus(capture, kPins, 0);
        HoldI2c(bus, 5);
        Transaction({0xF6, 0xFF}, {false, false})(bus, kTiming);
        HoldI2c(bus, capture.info.sampleCount - bus.at);
        ConfigureI2c(kPins, c.addressWithRw, c.format);
        const Interpretation decoded = Interpret(capture);
        EXPECT_EQ(Tokens(decoded.records), c.tokens);
    }
}

// --- bad input ---

TEST_F(I2cDecoderTest, ASlotWithoutItsLinesIsRefusedWhileOtherSlotsStillDecode) {
    const struct {
        const char* what;
        I2cPins pins;
    } cases[] = {
        {"SCL unset", {kNoLine, 1}},
        {"SDA unset", {0, kNoLine}},
        {"both unset", {kNoLine, kNoLine}},
        {"SCL beyond the capture's channels", {8, 1}},
        {"SDA beyond the capture's channels", {0, 200}},
    };
    const UartFormat uart{9600, 8, 1, 2};
    TestCapture capture = MakeCapture(8, 2000, 1000000);
    I2cBus bus = MakeI2cBus(capture, kPins, 0);
    HoldI2c(bus, 5);
    Transaction({0x52 << 1}, {false})(bus, kTiming);
    HoldI2c(bus, capture.info.sampleCount - bus.at);
    SetLevel(capture, 5, 0, 2000, true);
    WriteUartFrame(capture, 5, uart, 100, 0x33);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLibrary();
        QUOR_EXP_setInterpreter(kI2cInterpreterNumber, 1, kColor);
        ConfigureI2c(c.pins, false);
        ConfigureUart(5, kNoLine, uart);
        QUOR_EXP_setInterpreter(kUartInterpreterNumber, 2, 4);
        const Interpretation decoded = Interpret(capture);
        EXPECT_EQ(decoded.result, QUOR_ERR_INCONSISTENT_CONFIGURATION);
        ASSERT_EQ(decoded.records.size(), 1u);
        EXPECT_EQ(decoded.records[0].color, 4);
        EXPECT_EQ(ValueOf(decoded.records[0]), "33");
    }
}

TEST_F(I2cDecoderTest, OneLineAsBothClockAndDataDecodesNothing) {
    TestCapture capture = MakeCapture(2, 1000, 100000);
    I2cBus bus = MakeI2cBus(capture, kPins, 0);
    HoldI2c(bus, 5);
    Transaction({0x52 << 1, 0x00}, {false, false})(bus, kTiming);
    HoldI2c(bus, capture.info.sampleCount - bus.at);
    for (const uint32_t line : {0u, 1u}) {
        ConfigureI2c(I2cPins{line, line}, false);
        const Interpretation decoded = Interpret(capture);
        EXPECT_EQ(decoded.result, QUOR_OK);
        EXPECT_EQ(decoded.records.size(), 0u);
    }
}

TEST_F(I2cDecoderTest, CapturesOfOneSampleAndOfFlatLinesDecodeNothing) {
    for (const uint32_t samples : {1u, 2u, 64u}) {
        for (const uint32_t levels : {0u, 1u, 2u, 3u}) {
            TestCapture capture = MakeCapture(2, samples, 100000);
            SetLevel(capture, 0, 0, samples, (levels & 1u) != 0);
            SetLevel(capture, 1, 0, samples, (levels & 2u) != 0);
            ConfigureI2c(kPins, false);
            const Interpretation decoded = Interpret(capture);
            EXPECT_EQ(decoded.result, QUOR_OK);
            EXPECT_EQ(decoded.records.size(), 0u);
        }
    }
}

// --- against a per-sample reference ---

struct ReferenceRecord {
    uint8_t type;
    std::string value;
    uint32_t start;
    uint32_t length;
};

// The text of an address, `bits` wide: as many hex digits as the bits need, also in ASCII.
std::string ReferenceAddressText(uint32_t value, uint32_t bits, uint32_t format) {
    if (format == QUOR_FORMAT_DECIMAL || format == QUOR_FORMAT_BINARY) {
        return ReferenceValueText(value, bits, format);
    }
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", static_cast<int>((bits + 3) / 4), value);
    return text;
}

// One bit on the bus: its level and the clock pulse that carried it.
struct BusBit {
    uint32_t level;
    uint32_t rise;
    uint32_t last; // the pulse's last high sample
};

// The rules of I2C framing applied to one transaction's bits, from a start (or repeated
// start) to the condition that ends it or the capture's end (`atEnd`): nine bits a byte
// with its acknowledge, the first byte an address (with a second byte for a 10-bit write,
// and a 10-bit read repeating the last 10-bit write's high bits); a byte left with one to
// seven bits is cut short only by a condition. `tenBit` carries the 10-bit address written
// last since the last stop (-1: none).
void FrameTransaction(const std::vector<BusBit>& bits, bool atEnd, bool withRw, uint32_t format,
                      int64_t& tenBit, std::vector<ReferenceRecord>& out) {
    const auto byteAt = [&](size_t k) {
        uint32_t value = 0;
        for (size_t i = k; i < k + 8; ++i) {
            value = value << 1 | bits[i].level;
        }
        return value;
    };
    const auto span = [&](size_t first, size_t last) {
        return std::pair<uint32_t, uint32_t>{bits[first].rise,
                                             bits[last].last - bits[first].rise + 1};
    };
    const auto ackAt = [&](size_t k) {
        if (k < bits.size()) {
            const bool nack = bits[k].level != 0;
            out.push_back(ReferenceRecord{nack ? QUOR_RECORD_NACK : QUOR_RECORD_ACK,
                                          nack ? "N" : "A", bits[k].rise,
                                          bits[k].last - bits[k].rise + 1});
        }
    };
    const auto address = [&](uint32_t value, uint32_t valueBits, uint32_t rw, size_t first,
                             size_t last) {
        const auto [start, length] = span(first, last);
        const uint32_t shown = withRw ? value << 1 | rw : value;
        out.push_back(ReferenceRecord{
            rw != 0 ? QUOR_RECORD_ADDRESS_READ : QUOR_RECORD_ADDRESS_WRITE,
            ReferenceAddressText(shown, valueBits + (withRw ? 1 : 0), format), start, length});
    };
    size_t k = 0;
    bool first = true;
    while (k + 8 <= bits.size()) {
        const uint32_t byte = byteAt(k);
        if (!first) {
            const auto [start, length] = span(k, k + 7);
            out.push_back(ReferenceRecord{QUOR_RECORD_DATA, ReferenceValueText(byte, 8, format),
                                          start, length});
            ackAt(k + 8);
            k += 9;
            continue;
        }
        first = false;
        const uint32_t high = byte >> 1 & 3u;
        if (byte >> 3 == 0x1E && (byte & 1u) == 0) {
            if (k + 17 > bits.size()) {
                // The second byte never came whole: the first as it was.
                const auto [start, length] = span(k, k + 7);
                out.push_back(ReferenceRecord{QUOR_RECORD_INCOMPLETE_WORD,
                                              ReferenceValueText(byte, 8, format), start, length});
                ackAt(k + 8);
                k += 9;
                break;
            }
            const uint32_t value = high << 8 | byteAt(k + 9);
            address(value, 10, 0, k, k + 16);
            ackAt(k + 8);
            ackAt(k + 17);
            tenBit = value;
            k += 18;
            continue;
        }
        if (byte >> 3 == 0x1E && tenBit >= 0 && (tenBit >> 8) == high) {
            address(static_cast<uint32_t>(tenBit), 10, 1, k, k + 7);
        } else {
            address(byte >> 1, 7, byte & 1u, k, k + 7);
        }
        ackAt(k + 8);
        k += 9;
    }
    if (!atEnd && k < bits.size() && bits.size() - k < 8) {
        uint32_t value = 0;
        for (size_t i = k; i < bits.size(); ++i) {
            value = value << 1 | bits[i].level;
        }
        const auto cut = static_cast<uint32_t>(bits.size() - k);
        const auto [start, length] = span(k, bits.size() - 1);
        out.push_back(ReferenceRecord{QUOR_RECORD_INCOMPLETE_WORD,
                                      ReferenceValueText(value, cut, format), start, length});
    }
}

// I2C sample by sample: a data change between two samples at which the clock is high is a
// condition (falling: start, or repeated start inside a transaction; rising: stop, which
// only a transaction has); a clock rise takes the data level at its sample as a bit, which
// counts when the clock falls with no condition in between. Conditions before the first
// start and bits outside transactions are nothing.
std::vector<ReferenceRecord> ReferenceRecords(const TestCapture& capture, const I2cPins& pins,
                                              bool withRw, uint32_t format) {
    std::vector<ReferenceRecord> out;
    bool inTransaction = false;
    int64_t tenBit = -1;
    std::vector<BusBit> bits;
    bool pending = false;
    BusBit pendingBit{};
    for (uint32_t s = 1; s < capture.info.sampleCount; ++s) {
        const bool clockBefore = LevelOf(capture, pins.scl, s - 1);
        const bool clock = LevelOf(capture, pins.scl, s);
        const bool dataBefore = LevelOf(capture, pins.sda, s - 1);
        const bool data = LevelOf(capture, pins.sda, s);
        if (clockBefore && clock && dataBefore != data) {
            pending = false;
            if (data && !inTransaction) {
                continue;
            }
            if (inTransaction) {
                FrameTransaction(bits, false, withRw, format, tenBit, out);
                bits.clear();
            }
            const uint8_t type = data            ? QUOR_RECORD_STOP
                                 : inTransaction ? QUOR_RECORD_REPEATED_START
                                                 : QUOR_RECORD_START;
            const char* text = data ? "P" : inTransaction ? "Sr" : "S";
            out.push_back(ReferenceRecord{type, text, s, 1});
            inTransaction = !data;
            if (data) {
                tenBit = -1;
            }
        } else if (!clockBefore && clock) {
            pending = true;
            pendingBit = BusBit{data ? 1u : 0u, s, 0};
        } else if (clockBefore && !clock && pending) {
            pending = false;
            if (inTransaction) {
                pendingBit.last = s - 1;
                bits.push_back(pendingBit);
            }
        }
    }
    if (inTransaction) {
        FrameTransaction(bits, true, withRw, format, tenBit, out);
    }
    return out;
}

uint32_t Between(std::mt19937& random, uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

I2cTiming RandomTiming(std::mt19937& random) {
    I2cTiming timing{};
    timing.low = Between(random, 1, 7);
    timing.high = Between(random, 1, 6);
    timing.setup = Between(random, 0, timing.low - 1);
    return timing;
}

// The first `bits` bits of a byte and its acknowledge (nack), alternating levels beyond
// them, each low phase stretched now and then.
void WriteRandomByte(I2cBus& bus, const I2cTiming& timing, std::mt19937& random, uint32_t byte,
                     bool nack, uint32_t bits = 9) {
    for (uint32_t b = 0; b < bits; ++b) {
        const bool level = b < 8 ? ((byte >> (7 - b)) & 1u) != 0 : b == 8 ? nack : (b & 1u) != 0;
        const uint32_t stretch = Between(random, 0, 7) == 0 ? Between(random, 1, 90) : 0;
        WriteI2cBit(bus, timing, level, stretch);
    }
}

// Random bus traffic from sample 0 to the capture's end: transactions with 7-bit, general
// call and 10-bit addresses, reads and writes, NACKs, repeated starts, bytes cut short by
// conditions, clock stretching; and between them idle stretches, stops outside a
// transaction, clock pulses without a start, data glitches while the clock is high, edges of
// both lines on one sample, and noise on both lines.
void WriteRandomTraffic(TestCapture& capture, const I2cPins& pins, std::mt19937& random) {
    const uint32_t n = capture.info.sampleCount;
    I2cBus bus = MakeI2cBus(capture, pins, 0);
    SetScl(bus, Between(random, 0, 3) != 0);
    SetSda(bus, Between(random, 0, 3) != 0);
    while (bus.at < n) {
        const I2cTiming timing = RandomTiming(random);
        const uint32_t kind = Between(random, 0, 11);
        if (kind <= 4) {
            if (!bus.scl && Between(random, 0, 1) == 0) {
                WriteI2cStop(bus, timing);
            }
            WriteI2cStart(bus, timing);
            for (uint32_t part = Between(random, 1, 3); part > 0; --part) {
                const uint32_t form = Between(random, 0, 5);
                const uint32_t high = Between(random, 0, 3);
                const uint32_t rw = Between(random, 0, 1);
                if (form == 0) {
                    WriteRandomByte(bus, timing, random, 0, Between(random, 0, 3) == 0);
                } else if (form <= 2) {
                    WriteRandomByte(bus, timing, random, 0xF0 | high << 1 | rw,
                                    Between(random, 0, 5) == 0);
                } else {
                    WriteRandomByte(bus, timing, random, Between(random, 0, 255),
                                    Between(random, 0, 5) == 0);
                }
                for (uint32_t b = Between(random, 0, 5); b > 0; --b) {
                    WriteRandomByte(bus, timing, random, Between(random, 0, 255),
                                    Between(random, 0, 4) == 0);
                }
                if (Between(random, 0, 2) == 0) {
                    // A byte cut short (or whole, its acknowledge missing).
                    WriteRandomByte(bus, timing, random, Between(random, 0, 255), false,
                                    Between(random, 1, 8));
                }
                if (part > 1) {
                    WriteI2cStart(bus, timing);
                }
            }
            if (Between(random, 0, 4) != 0) {
                WriteI2cStop(bus, timing);
            }
        } else if (kind == 5) {
            // Clock pulses with no start before them.
            SetScl(bus, false);
            WriteRandomByte(bus, timing, random, Between(random, 0, 255), false,
                            Between(random, 1, 12));
        } else if (kind == 6) {
            // A stop with no transaction to end.
            SetScl(bus, false);
            WriteI2cStop(bus, timing);
        } else if (kind == 7) {
            // Data glitches while the clock is high.
            SetScl(bus, true);
            HoldI2c(bus, Between(random, 0, 2));
            for (uint32_t g = Between(random, 1, 3); g > 0; --g) {
                SetSda(bus, !bus.sda);
                HoldI2c(bus, Between(random, 1, 3));
            }
            SetScl(bus, false);
        } else if (kind == 8) {
            // Both lines change on one sample, a few times.
            for (uint32_t e = Between(random, 1, 6); e > 0; --e) {
                SetScl(bus, !bus.scl);
                if (Between(random, 0, 1) == 0) {
                    SetSda(bus, !bus.sda);
                }
                HoldI2c(bus, Between(random, 1, 4));
            }
        } else if (kind == 9) {
            for (uint32_t s = Between(random, 1, 60); s > 0; --s) {
                SetScl(bus, Between(random, 0, 2) != 0 ? bus.scl : !bus.scl);
                SetSda(bus, Between(random, 0, 1) != 0);
                HoldI2c(bus, 1);
            }
        } else {
            HoldI2c(bus, Between(random, 1, 150));
        }
        HoldI2c(bus, Between(random, 0, 3) == 0 ? Between(random, 1, 20) : 0);
    }
}

// One transaction written at every offset across two level words (every condition, rise
// and fall lands on a word's first and last sample somewhere), ending with the capture or
// with the clock held high across whole words: every record moves with the offset.
TEST_F(I2cDecoderTest, TransactionsDecodeAlikeAtEveryOffset) {
    const I2cTiming timing{1, 1, 0};
    const auto write = [&](TestCapture& capture, uint32_t offset) {
        I2cBus bus = MakeI2cBus(capture, kPins, 0);
        HoldI2c(bus, offset + 1);
        WriteI2cStart(bus, timing);
        WriteI2cByte(bus, timing, 0xF2, false);
        WriteI2cByte(bus, timing, 0x5A, false);
        WriteBits(bus, timing, 0x2, 3);
        WriteI2cStart(bus, timing);
        WriteI2cByte(bus, timing, 0xF3, false);
        WriteI2cBit(bus, timing, true, 140);
        WriteBits(bus, timing, 0x35, 7);
        WriteI2cBit(bus, timing, true);
        WriteI2cStop(bus, timing);
        HoldI2c(bus, capture.info.sampleCount - bus.at);
    };
    ConfigureI2c(kPins, false);
    TestCapture first = MakeCapture(2, 600, 100000);
    write(first, 0);
    const std::vector<DecodedRecord> unshifted = Interpret(first).records;
    ASSERT_EQ(Tokens(unshifted), "S W:15A A A I:02 Sr R:15A A B5 N P");
    for (uint32_t offset = 1; offset < 130; ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        TestCapture capture = MakeCapture(2, 600 + offset, 100000);
        write(capture, offset);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.records.size(), unshifted.size());
        for (size_t i = 0; i < unshifted.size(); ++i) {
            EXPECT_EQ(StartOf(decoded.records[i]), StartOf(unshifted[i]) + offset);
            EXPECT_EQ(LengthOf(decoded.records[i]), LengthOf(unshifted[i]));
            EXPECT_EQ(ValueOf(decoded.records[i]), ValueOf(unshifted[i]));
        }
        // The capture ends while the clock is high, before or after the stop.
        for (const uint32_t cut : {1u, 2u, 3u}) {
            TestCapture shortened = capture;
            const uint32_t end = StartOf(decoded.records.back()) + cut - 2;
            shortened.info.sampleCount = end;
            shortened.bytes.resize(end);
            const Interpretation cutDecoded = Interpret(shortened);
            EXPECT_EQ(Tokens(cutDecoded.records), cut < 3 ? "S W:15A A A I:02 Sr R:15A A B5 N"
                                                          : "S W:15A A A I:02 Sr R:15A A B5 N P");
        }
    }
}

// Random traffic with the lines in different bytes of a five-byte sample and in one byte,
// both address forms, every display format, captures of many lengths. Every record equals
// the reference's, in order, all fields.
TEST_F(I2cDecoderTest, RandomTrafficMatchesAPerSampleReference) {
    constexpr I2cPins kLayouts[] = {{3, 17}, {36, 9}, {6, 7}, {29, 2}};
    constexpr uint32_t kFormats[] = {QUOR_FORMAT_HEX, QUOR_FORMAT_BINARY, QUOR_FORMAT_DECIMAL,
                                     QUOR_FORMAT_ASCII};
    std::mt19937 random(1402);
    size_t counts[QUOR_RECORD_CAN_FD_FRAME + 1] = {};
    for (uint32_t caseNumber = 0; caseNumber < 48; ++caseNumber) {
        const I2cPins& pins = kLayouts[caseNumber % 4];
        const uint32_t format = kFormats[caseNumber / 4 % 4];
        const bool withRw = caseNumber / 16 % 2 == 1;
        const uint32_t sampleCount = Between(random, 2000, 12000);
        SCOPED_TRACE("case " + std::to_string(caseNumber) + " samples " +
                     std::to_string(sampleCount));
        TestCapture capture = MakeCapture(40, sampleCount, 400000);
        WriteRandomTraffic(capture, pins, random);
        ConfigureI2c(pins, withRw, format);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        const std::vector<ReferenceRecord> expected =
            ReferenceRecords(capture, pins, withRw, format);
        EXPECT_GT(expected.size(), 20u);
        for (size_t i = 0; i < std::min(expected.size(), decoded.records.size()); ++i) {
            const DecodedRecord& record = decoded.records[i];
            const ReferenceRecord& want = expected[i];
            SCOPED_TRACE("record " + std::to_string(i) + ": " + Describe(record));
            ASSERT_EQ(record.type, want.type);
            ASSERT_EQ(ValueOf(record), want.value);
            ASSERT_EQ(StartOf(record), want.start);
            ASSERT_EQ(LengthOf(record), want.length);
            ASSERT_EQ(record.channel, pins.sda + 1);
            ASSERT_EQ(record.color, kColor);
            ASSERT_EQ(record.text, format);
            ++counts[record.type];
        }
        ASSERT_EQ(decoded.records.size(), expected.size());
    }
    // The traffic reached every kind of record.
    for (const uint8_t type :
         {QUOR_RECORD_START, QUOR_RECORD_REPEATED_START, QUOR_RECORD_STOP,
          QUOR_RECORD_ADDRESS_WRITE, QUOR_RECORD_ADDRESS_READ, QUOR_RECORD_DATA, QUOR_RECORD_ACK,
          QUOR_RECORD_NACK, QUOR_RECORD_INCOMPLETE_WORD}) {
        EXPECT_GT(counts[type], 20u) << "type " << int(type);
    }
}

} // namespace
