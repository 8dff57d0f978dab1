// I2C captures made here, decoded by our library and by sigrok-cli: random transactions at
// several sample rates and clock speeds, with clock stretching, repeated starts, NACKs,
// reads and writes, general calls, bytes cut short and clock pulses before the first start.
//
// Where the two differ on purpose, the traffic or the comparison leaves it out:
// - a byte cut short by a condition is our QUOR_RECORD_INCOMPLETE_WORD; sigrok-cli drops
//   it, so the comparison skips those records;
// - a condition in the clock pulse after a byte's seventh bit: sigrok-cli takes that pulse
//   as the eighth bit and waits for the acknowledge, missing the condition; here the pulse
//   carries the condition and no bit, so the traffic cuts bytes after one to six bits;
// - likewise a condition in the pulse after a byte's eighth bit is sigrok-cli's acknowledge
//   and none here, and of a start and a stop in one clock pulse (a data glitch) sigrok-cli
//   sees the start only; the traffic has neither.
// - 10-bit addresses are one address record here; sigrok-cli shows their first byte as a
//   7-bit address and the second as data, so the random traffic has none.
#include "I2cCompare.h"
#include "I2cLines.h"
#include "SigrokFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr I2cPins kPins{1, 3};

uint32_t Between(std::mt19937& random, uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

struct RateCase {
    const char* name;
    uint32_t sampleRate;
    I2cTiming timing;
    uint32_t maxStretch; // longest extra low phase of a bit
    bool addressWithRw;
    uint32_t sampleCount;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

// The first `bits` bits of a byte and its acknowledge (nack), alternating levels beyond
// them.
void WriteStretchedByte(I2cBus& bus, const RateCase& c, std::mt19937& random, uint32_t byte,
                        bool nack, uint32_t bits = 9) {
    for (uint32_t b = 0; b < bits; ++b) {
        const bool level = b < 8 ? ((byte >> (7 - b)) & 1u) != 0 : b == 8 ? nack : (b & 1u) != 0;
        const uint32_t stretch = Between(random, 0, 5) == 0 ? Between(random, 1, c.maxStretch) : 0;
        WriteI2cBit(bus, c.timing, level, stretch);
    }
}

// Transactions one after another until `end`, after clock pulses with no start before them.
void WriteTransactions(I2cBus& bus, const RateCase& c, std::mt19937& random, uint32_t end) {
    SetScl(bus, false);
    WriteStretchedByte(bus, c, random, 0x5A, false, 13);
    SetSda(bus, true);
    HoldI2c(bus, c.timing.low);
    SetScl(bus, true);
    HoldI2c(bus, 20 * c.timing.high);
    // Room for the longest transaction: three parts of eight bytes.
    while (bus.at + 220 * (c.timing.low + c.timing.high + c.maxStretch) < end) {
        WriteI2cStart(bus, c.timing);
        for (uint32_t part = Between(random, 1, 3); part > 0; --part) {
            const uint32_t address = Between(random, 0, 7) == 0 ? 0 : Between(random, 8, 0x77);
            const uint32_t rw = Between(random, 0, 1);
            WriteStretchedByte(bus, c, random, address << 1 | rw, Between(random, 0, 6) == 0);
            for (uint32_t b = Between(random, 0, 6); b > 0; --b) {
                WriteStretchedByte(bus, c, random, Between(random, 0, 255),
                                   Between(random, 0, 4) == 0);
            }
            if (Between(random, 0, 4) == 0) {
                // Cut short by the repeated start or stop that follows (not after seven
                // bits: see above).
                WriteStretchedByte(bus, c, random, Between(random, 0, 255), false,
                                   Between(random, 1, 6));
            }
            if (part > 1) {
                WriteI2cStart(bus, c.timing);
            }
        }
        WriteI2cStop(bus, c.timing);
        HoldI2c(bus, Between(random, 1, 10 * (c.timing.low + c.timing.high)));
    }
    HoldI2c(bus, end - bus.at);
}

class SigrokI2cTest : public SigrokFixtureOf<::testing::TestWithParam<RateCase>> {};

TEST_P(SigrokI2cTest, RandomTransactionsDecodeAlike) {
    const RateCase& c = GetParam();
    std::mt19937 random(c.sampleRate / 1000 + (c.addressWithRw ? 1 : 0));
    TestCapture capture = MakeCapture(4, c.sampleCount, c.sampleRate);
    I2cBus bus = MakeI2cBus(capture, kPins, 0);
    HoldI2c(bus, 7);
    WriteTransactions(bus, c, random, capture.info.sampleCount);
    ConfigureI2c(kPins, c.addressWithRw);
    QUOR_EXP_setInterpreter(kI2cInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);

    const std::string decoder = std::string("i2c:scl=SCL:sda=SDA:address_format=") +
                                (c.addressWithRw ? "unshifted" : "shifted");
    const std::vector<Annotation> theirs =
        Sigrok(capture, {"D0", "SCL", "D2", "SDA"}, decoder, "i2c");
    const std::vector<I2cToken> tokens = SigrokI2cTokens(theirs);
    EXPECT_GT(tokens.size(), 200u);
    ExpectSameI2cTokens(OurI2cTokens(ours.records, kPins.sda + 1), tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SigrokI2cTest,
    ::testing::Values(
        RateCase{"At100kHzShortestPulses", 100000, {1, 1, 0}, 3, false, 30000},
        RateCase{"At1MHz", 1000000, {5, 4, 2}, 40, false, 100000},
        RateCase{"At1MHzAddressWithRw", 1000000, {5, 4, 2}, 40, true, 100000},
        RateCase{"At4MHzDataChangingWithTheClockFall", 4000000, {12, 10, 0}, 80, false, 300000},
        RateCase{"At25MHzLongStretching", 25000000, {60, 50, 20}, 900, true, 800000}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Corner cases on which both agree, each at two clock speeds.
struct AgreedCase {
    const char* name;
    void (*write)(I2cBus& bus, const I2cTiming& timing);
    const char* tokens;
};

void PrintTo(const AgreedCase& c, std::ostream* out) {
    *out << c.name;
}

class SigrokI2cAgreedTest : public SigrokFixtureOf<::testing::TestWithParam<AgreedCase>> {};

TEST_P(SigrokI2cAgreedTest, DecodesAlike) {
    const AgreedCase& c = GetParam();
    for (const I2cTiming& timing : {I2cTiming{4, 3, 1}, I2cTiming{1, 1, 0}}) {
        TestCapture capture = MakeCapture(4, 600, 1000000);
        I2cBus bus = MakeI2cBus(capture, kPins, 0);
        c.write(bus, timing);
        HoldI2c(bus, capture.info.sampleCount - bus.at);
        ConfigureI2c(kPins, false);
        QUOR_EXP_setInterpreter(kI2cInterpreterNumber, 1, 1);
        const Interpretation ours = Interpret(capture);
        ASSERT_EQ(ours.result, QUOR_OK);
        const std::vector<I2cToken> tokens = SigrokI2cTokens(
            Sigrok(capture, {"D0", "SCL", "D2", "SDA"}, "i2c:scl=SCL:sda=SDA", "i2c"));
        EXPECT_EQ(JoinTokens(tokens), c.tokens);
        ExpectSameI2cTokens(OurI2cTokens(ours.records, kPins.sda + 1), tokens);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SigrokI2cAgreedTest,
    ::testing::Values(AgreedCase{"StopOutsideATransaction",
                                 [](I2cBus& bus, const I2cTiming& timing) {
                                     HoldI2c(bus, 5);
                                     SetScl(bus, false);
                                     WriteI2cStop(bus, timing);
                                     WriteI2cStart(bus, timing);
                                     WriteI2cByte(bus, timing, 0x52 << 1, false);
                                     WriteI2cStop(bus, timing);
                                     SetScl(bus, false);
                                     WriteI2cStop(bus, timing);
                                 },
                                 "S Wr:52 A P"},
                      AgreedCase{"StartOnTheSecondSample",
                                 [](I2cBus& bus, const I2cTiming& timing) {
                                     HoldI2c(bus, 1);
                                     SetSda(bus, false);
                                     HoldI2c(bus, 2);
                                     SetScl(bus, false);
                                     WriteI2cByte(bus, timing, 0x00, false);
                                     WriteI2cByte(bus, timing, 0x06, true);
                                     WriteI2cStop(bus, timing);
                                 },
                                 "S Wr:00 A 06 N P"},
                      // The data line changes on the samples the clock rises (setting up the bit)
                      // and falls.
                      AgreedCase{"DataChangingWithTheClockEdges",
                                 [](I2cBus& bus, const I2cTiming& timing) {
                                     HoldI2c(bus, 5);
                                     WriteI2cStart(bus, timing);
                                     WriteI2cByte(bus, timing, 0x52 << 1 | 1, false);
                                     WriteI2cByteChangingWithTheClock(bus, timing, 0x4B, true);
                                     SetSda(bus, false);
                                     WriteI2cStop(bus, timing);
                                 },
                                 "S Rd:52 A 4B N P"}),
    [](const ::testing::TestParamInfo<AgreedCase>& info) { return std::string(info.param.name); });

} // namespace
