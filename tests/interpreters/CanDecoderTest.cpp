// The CAN interpreter through the public functions: random traffic against frames built bit
// by bit in the test (classic and CAN FD, with a bit rate switch), the faults a bus shows,
// transmitter clocks off their rate, the bus between frames (integration, overload and
// error flags, spikes), truncation, random traffic against a per-sample reference, display
// formats and refused set-ups.
#include "CanLines.h"
#include "CanReference.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kColor = 11;
constexpr uint32_t kRx = 2;

class CanDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLibrary();
        QUOR_EXP_setInterpreter(kCanInterpreterNumber, 1, kColor);
    }
    void TearDown() override { ResetLibrary(); }
};

// The first sample at which a frame may start in a capture recessive from its first sample:
// after the eleven bits of bus integration, by the receiver's clock.
uint32_t Integrated(const CanClock& clock) {
    return CanBoundary(CanClock{clock.sampleRate, clock.bitrate, 0}, 0, 11);
}

TestCapture IdleCapture(uint32_t sampleCount, uint32_t sampleRate) {
    TestCapture capture = MakeCapture(4, sampleCount, sampleRate);
    SetLevel(capture, kRx, 0, sampleCount, true);
    return capture;
}

std::string Text(const CanRecord& record) {
    char line[120];
    std::snprintf(line, sizeof line, "{type %u '%s' %u..%u}", record.type, record.value.c_str(),
                  record.start, record.last);
    return line;
}

std::string Texts(const std::vector<CanRecord>& records) {
    std::string text;
    for (const CanRecord& record : records) {
        text += Text(record) + "\n";
    }
    return text;
}

// Decodes the capture and answers its records; every record must carry the slot's colour
// and the line's channel and lie inside the capture.
std::vector<CanRecord> Decode(const TestCapture& capture, int32_t expectedResult = QUOR_OK) {
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, expectedResult);
    std::vector<CanRecord> records;
    for (const DecodedRecord& record : decoded.records) {
        EXPECT_EQ(record.color, kColor) << Describe(record);
        EXPECT_EQ(record.channel, kRx + 1) << Describe(record);
        EXPECT_GE(LengthOf(record), 1u) << Describe(record);
        EXPECT_LE(uint64_t{StartOf(record)} + LengthOf(record), capture.info.sampleCount)
            << Describe(record);
        records.push_back({record.type, ValueOf(record), StartOf(record),
                           StartOf(record) + LengthOf(record) - 1});
    }
    return records;
}

// Same records; positions exact or, when the bit time is not a whole number of samples,
// within `slack` samples (the decoder counts bits from the last edge, the writer from the
// frame's start).
void ExpectSameRecords(const std::vector<CanRecord>& ours, const std::vector<CanRecord>& expected,
                       uint32_t slack) {
    ASSERT_EQ(ours.size(), expected.size()) << "ours:\n"
                                            << Texts(ours) << "expected:\n"
                                            << Texts(expected);
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i) + " " + Text(ours[i]) + " expected " +
                     Text(expected[i]));
        EXPECT_EQ(ours[i].type, expected[i].type);
        EXPECT_EQ(ours[i].value, expected[i].value);
        EXPECT_LE(std::abs(static_cast<int64_t>(ours[i].start) - expected[i].start), slack);
        EXPECT_LE(std::abs(static_cast<int64_t>(ours[i].last) - expected[i].last), slack);
    }
}

// How far a record's ends may lie from the writer's bit boundaries: none with a whole number
// of samples a bit; one sample when the bit time has a fraction (the decoder counts bits from
// the last edge, the writer from the frame's start); with a transmitter off its rate, the
// drift over the longest stretch without a falling edge, as the decoder places a field's end
// by its own clock.
uint32_t DriftSlack(const CanClock& clock) {
    if (clock.permille == 0) {
        return clock.sampleRate % clock.bitrate == 0 ? 0 : 1;
    }
    const uint64_t drift = uint64_t{12} * clock.sampleRate *
                           static_cast<uint64_t>(std::abs(clock.permille)) /
                           (1000ull * clock.bitrate);
    return static_cast<uint32_t>(drift) + 1;
}

// --- random traffic at every bit rate ---

struct RateCase {
    const char* name;
    uint32_t bitrate;
    uint32_t sampleRate;
    int32_t permille; // transmitter's bit time off by this much
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

class CanTrafficTest : public CanDecoderTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(CanTrafficTest, RandomFramesDecodeAsBuilt) {
    const RateCase& c = GetParam();
    std::mt19937 random(c.bitrate ^ c.sampleRate ^ static_cast<uint32_t>(c.permille));
    const CanClock clock{c.sampleRate, c.bitrate, c.permille};
    // Some 2,000,000 samples at most, at least a few frames.
    const uint32_t frames =
        std::clamp<uint32_t>(static_cast<uint32_t>(12500ull * c.bitrate / c.sampleRate), 4, 60);
    // At most 160 bits a frame with its gap.
    const uint32_t sampleCount = CanBoundary(clock, 0, frames * 160u + 60);
    TestCapture capture = IdleCapture(sampleCount, c.sampleRate);
    std::vector<CanRecord> expected;
    uint32_t next = CanBoundary(clock, 0, 11 + random() % 20);
    for (uint32_t f = 0; f < frames; ++f) {
        const CanWire wire = BuildCanFrame(RandomCanFrame(random));
        for (const CanRecord& record : ExpectedCanRecords(wire, clock, next)) {
            expected.push_back(record);
        }
        const uint32_t end = WriteCanBits(capture, kRx, clock, next, wire.levels);
        // Intermission of three bits, or a longer rest now and then.
        const uint32_t gap = random() % 3 == 0 ? 3 + random() % 30 : 3;
        next = CanBoundary(clock, end, gap);
    }
    ASSERT_LT(next, sampleCount);
    ConfigureCan(kRx, c.bitrate);
    ExpectSameRecords(Decode(capture), expected, DriftSlack(clock));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, CanTrafficTest,
    ::testing::Values(RateCase{"At10kTenSamplesABit", 10000, 100000, 0},
                      RateCase{"At20kTwelveAndAHalf", 20000, 250000, 0},
                      RateCase{"At50k", 50000, 1000000, 0},
                      RateCase{"At100kTwelveAndAHalf", 100000, 1250000, 0},
                      RateCase{"At125kAs4MHz", 125000, 4000000, 0},
                      RateCase{"At250kFourSamplesABit", 250000, 1000000, 0},
                      RateCase{"At500kFourteen", 500000, 7000000, 0},
                      RateCase{"At800kTwelveAndAHalf", 800000, 10000000, 0},
                      RateCase{"At1MEight", 1000000, 8000000, 0},
                      RateCase{"At1MFourAndAThird", 1000000, 4333333, 0},
                      // Bit clocks beyond the decoder's table of offsets.
                      RateCase{"At10kFourHundred", 10000, 4000000, 0},
                      RateCase{"At10kTwoThousand", 10000, 20000000, 0},
                      RateCase{"At20kOneThousandAndABit", 20000, 20000013, 0},
                      RateCase{"TransmitterOnePercentSlow", 500000, 10000000, 10},
                      RateCase{"TransmitterOnePercentFast", 500000, 10000000, -10},
                      RateCase{"TransmitterThreePercentSlow", 125000, 4000000, 30},
                      // The sample point counted from the edge's instant, half a sample before
                      // its first sample: at four samples a bit it lies at 50 to 75 % of the
                      // transmitter's bit, not 75 to 100 %.
                      RateCase{"FourSamplesABitTransmitterATenthPercentFast", 250000, 1000000, -1},
                      RateCase{"FourAndAThirdSamplesABitOnePercentFast", 1000000, 4333333, -10},
                      RateCase{"TwoSamplesABit", 250000, 500000, 0},
                      RateCase{"TwoAndAHalfSamplesABit", 1000000, 2500000, 0}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

// --- CAN FD frames with a bit rate switch ---

// A bus's sample rate, nominal and data bit rate (0: none).
struct BusRates {
    const char* name;
    uint32_t sampleRate;
    uint32_t bitrate;
    uint32_t dataBitrate;
};

void PrintTo(const BusRates& c, std::ostream* out) {
    *out << c.name;
}

class CanFdTrafficTest : public CanDecoderTest, public ::testing::WithParamInterface<BusRates> {};

// Random CAN FD frames of every length code, with and without BRS and ESI, among classic
// ones: the data phase at the data bit rate, CRC-17 and CRC-21 checked.
TEST_P(CanFdTrafficTest, RandomFramesDecodeAsBuilt) {
    const BusRates& c = GetParam();
    std::mt19937 random(c.sampleRate ^ c.dataBitrate);
    const CanClock clock{c.sampleRate, c.bitrate, 0, c.dataBitrate};
    const uint32_t frames = 40;
    const uint32_t sampleCount = CanBoundary(clock, 0, frames * 750u + 60);
    TestCapture capture = IdleCapture(sampleCount, c.sampleRate);
    std::vector<CanRecord> expected;
    uint32_t next = Integrated(clock);
    for (uint32_t f = 0; f < frames; ++f) {
        CanFrame frame = RandomCanFrame(random);
        if (f % 4 != 3) {
            frame.fd = true;
            frame.remote = false;
            frame.dlc = f % 16;
            frame.brs = f % 5 != 0;
            frame.esi = f % 3 == 0;
            frame.data.clear();
            for (uint32_t i = 0; i < CanFdDataBytes(frame.dlc); ++i) {
                frame.data.push_back(random() % 4 == 0 ? 0xFF : static_cast<uint8_t>(random()));
            }
        }
        const CanWire wire = BuildCanFrame(frame);
        for (const CanRecord& record : ExpectedCanRecords(wire, clock, next)) {
            expected.push_back(record);
        }
        next = CanBoundary(clock, WriteCanWire(capture, kRx, clock, next, wire), 3);
    }
    ASSERT_LT(next, sampleCount);
    ConfigureCan(kRx, c.bitrate, QUOR_FORMAT_HEX, c.dataBitrate);
    const bool whole = c.sampleRate % c.bitrate == 0 && c.sampleRate % c.dataBitrate == 0;
    ExpectSameRecords(Decode(capture), expected, whole ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, CanFdTrafficTest,
    ::testing::Values(BusRates{"At1MAnd2MAt40MHz", 40000000, 1000000, 2000000},
                      BusRates{"At500kAnd4MAt16MHz", 16000000, 500000, 4000000},
                      BusRates{"At1MAnd5MAt10MHzTwoSamples", 10000000, 1000000, 5000000},
                      BusRates{"At250kAnd2MAt5MHzTwoAndAHalf", 5000000, 250000, 2000000},
                      BusRates{"At500kAnd8MAt50MHz", 50000000, 500000, 8000000}),
    [](const ::testing::TestParamInfo<BusRates>& info) { return info.param.name; });

// --- faults and frame kinds, one frame followed by a good one ---

struct EdgeCase {
    const char* name;
    CanFrame frame;
    CanFault fault;
    int32_t permille;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.name;
}

class CanEdgeCaseTest : public CanDecoderTest, public ::testing::WithParamInterface<EdgeCase> {};

// Long runs of equal bits: falling edges up to ten bits apart, the longest stuffing allows.
const std::vector<uint8_t> kLongRuns = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
const std::vector<uint8_t> kTwelveBytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                                           0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};

TEST_P(CanEdgeCaseTest, FrameGivesItsRecordsAndTheNextFrameStillDecodes) {
    const EdgeCase& c = GetParam();
    const CanClock clock{4000000, 125000, c.permille};
    TestCapture capture = IdleCapture(CanBoundary(clock, 0, 400), clock.sampleRate);
    const CanWire wire = BuildCanFrame(c.frame, c.fault);
    const uint32_t start = Integrated(clock);
    std::vector<CanRecord> expected = ExpectedCanRecords(wire, clock, start);
    // The next frame after an intermission; after a fault, once the bus has rested for the
    // eleven bits an error frame's delimiter and intermission take.
    const uint32_t end = WriteCanWire(capture, kRx, clock, start, wire);
    const uint32_t next = CanBoundary(clock, end, c.fault == kCanNoFault ? 3 : 11);
    const CanWire good = BuildCanFrame(CanFrame{false, false, 0x123, 2, {0xC0, 0xDE}});
    for (const CanRecord& record : ExpectedCanRecords(good, clock, next)) {
        expected.push_back(record);
    }
    WriteCanBits(capture, kRx, clock, next, good.levels);
    ConfigureCan(kRx, 125000);
    ExpectSameRecords(Decode(capture), expected, DriftSlack(clock));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanEdgeCaseTest,
    ::testing::Values(
        EdgeCase{
            "BaseData", {false, false, 0x222, 5, {0x00, 0x11, 0x22, 0x33, 0x44}}, kCanNoFault, 0},
        EdgeCase{"BaseNoData", {false, false, 0x7FF, 0, {}}, kCanNoFault, 0},
        EdgeCase{"BaseRemote", {false, true, 0x001, 4, {}}, kCanNoFault, 0},
        EdgeCase{"ExtendedData", {true, false, 0x11223344, 8, kLongRuns}, kCanNoFault, 0},
        EdgeCase{"ExtendedRemote", {true, true, 0x1FFFFFFF, 15, {}}, kCanNoFault, 0},
        EdgeCase{"LengthCodeAboveEightCarriesEight",
                 {false, false, 0x100, 12, {1, 2, 3, 4, 5, 6, 7, 8}},
                 kCanNoFault,
                 0},
        EdgeCase{"IdentifierZeroStuffsEarly", {false, false, 0x000, 1, {0x00}}, kCanNoFault, 0},
        EdgeCase{
            "StuffErrorInIdentifier", {false, false, 0x000, 1, {0x5A}}, kCanStuffBitFlipped, 0},
        EdgeCase{
            "StuffErrorInData", {false, false, 0x555, 2, {0xAA, 0x00}}, kCanStuffBitFlipped, 0},
        EdgeCase{"CrcError", {false, false, 0x222, 3, {0xDE, 0xAD, 0x42}}, kCanCrcFlipped, 0},
        EdgeCase{"CrcErrorExtended", {true, false, 0x0ABCDEF, 1, {0x7E}}, kCanCrcFlipped, 0},
        EdgeCase{"MissingAck", {false, false, 0x3A5, 1, {0x01}}, kCanNoAck, 0},
        EdgeCase{
            "DominantCrcDelimiter", {false, false, 0x3A5, 1, {0x01}}, kCanDominantCrcDelimiter, 0},
        EdgeCase{
            "DominantAckDelimiter", {false, false, 0x3A5, 1, {0x01}}, kCanDominantAckDelimiter, 0},
        EdgeCase{"DominantEndOfFrame", {true, false, 0x3A5, 1, {0x01}}, kCanDominantEndOfFrame, 0},
        EdgeCase{"DominantLastEndOfFrameIsAnOverload",
                 {false, false, 0x3A5, 1, {0x01}},
                 kCanDominantLastEndOfFrame,
                 0},
        // CAN FD frames without a bit rate switch, at the nominal rate throughout.
        EdgeCase{"FdBaseFrame", {false, false, 0x321, 8, kLongRuns, true}, kCanNoFault, 0},
        EdgeCase{"FdExtendedFrameWithEsi",
                 {true, false, 0x321, 8, kLongRuns, true, false, true},
                 kCanNoFault,
                 0},
        EdgeCase{"FdTwelveBytes", {false, false, 0x7F0, 9, kTwelveBytes, true}, kCanNoFault, 0},
        EdgeCase{"FdResRecessive", {false, false, 0x321, 1, {0x5A}, true}, kCanFdResRecessive, 0},
        EdgeCase{"FdFixedStuffBitWrong",
                 {false, false, 0x321, 1, {0x5A}, true},
                 kCanFixedStuffBitFlipped,
                 0},
        EdgeCase{"FdStuffCountWrong",
                 {true, false, 0x1234, 2, {0x00, 0x00}, true},
                 kCanStuffCountParityFlipped,
                 0},
        EdgeCase{"FdCrcError", {false, false, 0x321, 9, kTwelveBytes, true}, kCanCrcFlipped, 0},
        EdgeCase{"FdMissingAck", {false, false, 0x321, 1, {0x5A}, true}, kCanNoAck, 0},
        EdgeCase{"FdDominantAckDelimiter",
                 {false, false, 0x321, 1, {0x5A}, true},
                 kCanDominantAckDelimiter,
                 0},
        EdgeCase{"FdStuffErrorInData",
                 {false, false, 0x555, 2, {0xAA, 0x00}, true},
                 kCanStuffBitFlipped,
                 0},
        // A transmitter off its rate over a frame of 130 bits and more with the longest
        // runs stuffing allows: re-synchronised on every recessive-to-dominant edge.
        EdgeCase{"ClockOnePercentSlow", {true, false, 0x1F0F0F0F, 8, kLongRuns}, kCanNoFault, 10},
        EdgeCase{"ClockOnePercentFast", {true, false, 0x1F0F0F0F, 8, kLongRuns}, kCanNoFault, -10},
        EdgeCase{"ClockThreePercentSlow", {true, false, 0x1F0F0F0F, 8, kLongRuns}, kCanNoFault, 30},
        // Three percent fast with falling edges at most six bits apart.
        EdgeCase{"ClockThreePercentFastShortRuns",
                 {true, false, 0x15555555, 8, {0x55, 0xAA, 0x33, 0xCC, 0x5A, 0xA5, 0x66, 0x99}},
                 kCanNoFault,
                 -30}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

TEST_F(CanDecoderTest, ThreePercentFastWithTenBitRunsIsCaughtNotMisread) {
    // Three percent fast over ten bits without a falling edge moves the sample point past the
    // last recessive bit, beyond what the sample point at 75 % tolerates: the frame must not
    // end in a good CRC.
    const CanClock clock{4000000, 125000, -30};
    TestCapture capture = IdleCapture(CanBoundary(clock, 0, 300), clock.sampleRate);
    const CanWire wire = BuildCanFrame(CanFrame{true, false, 0x1F0F0F0F, 8, kLongRuns});
    WriteCanBits(capture, kRx, clock, Integrated(clock), wire.levels);
    ConfigureCan(kRx, 125000);
    const std::vector<CanRecord> records = Decode(capture);
    const bool goodCrc = std::any_of(records.begin(), records.end(), [](const CanRecord& r) {
        return r.type == QUOR_RECORD_CAN_CRC;
    });
    EXPECT_FALSE(goodCrc) << Texts(records);
    ASSERT_FALSE(records.empty());
    // Misread bits end the frame as a fault, or as a frame announcing CAN FD.
    const uint8_t last = records.back().type;
    EXPECT_TRUE(last == QUOR_RECORD_STUFF_ERROR || last == QUOR_RECORD_FORM_ERROR ||
                last == QUOR_RECORD_CRC_ERROR || last == QUOR_RECORD_CAN_FD_FRAME)
        << Texts(records);
}

// --- the bus around frames ---

// --- the bus as receivers read it: a table of the smallest captures that show each rule ---

// A line written segment by segment at 125 kbit/s, eight samples a bit, with the records a
// receiver reads from it.
struct Bus {
    CanClock clock;
    TestCapture capture;
    uint32_t next; // where the next segment goes
    std::vector<CanRecord> expected;
};

Bus MakeBus(uint32_t idleBits) {
    const CanClock clock{1000000, 125000, 0};
    Bus bus{clock, IdleCapture(CanBoundary(clock, 0, 700), clock.sampleRate), 0, {}};
    bus.next = CanBoundary(clock, 0, idleBits);
    return bus;
}

void Gap(Bus& bus, uint32_t bits) {
    bus.next = CanBoundary(bus.clock, bus.next, bits);
}

// A frame's wire; its records are expected unless `read` is false.
void Frame(Bus& bus, const CanWire& wire, bool read = true) {
    if (read) {
        for (const CanRecord& record : ExpectedCanRecords(wire, bus.clock, bus.next)) {
            bus.expected.push_back(record);
        }
    }
    bus.next = WriteCanWire(bus.capture, kRx, bus.clock, bus.next, wire);
}

// `bits` bits of `level`; a record of `type` over them when `type` is not 0.
void Bits(Bus& bus, uint32_t bits, bool level, uint8_t type = 0, const char* text = "") {
    const uint32_t end = CanBoundary(bus.clock, bus.next, bits);
    SetLevel(bus.capture, kRx, bus.next, end, level);
    if (type != 0) {
        bus.expected.push_back({type, text, bus.next, end - 1});
    }
    bus.next = end;
}

const CanFrame kFirstFrame{false, false, 0x2A5, 2, {0x12, 0x34}};
const CanFrame kSecondFrame{true, false, 0x0ABCDE, 1, {0xC3}};

struct BusCase {
    const char* name;
    Bus (*write)();
};

void PrintTo(const BusCase& c, std::ostream* out) {
    *out << c.name;
}

class CanBusCaseTest : public CanDecoderTest, public ::testing::WithParamInterface<BusCase> {};

TEST_P(CanBusCaseTest, ReceiverReadsTheRecords) {
    Bus bus = GetParam().write();
    ConfigureCan(kRx, bus.clock.bitrate);
    ExpectSameRecords(Decode(bus.capture), bus.expected, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanBusCaseTest,
    ::testing::Values(
        BusCase{"GlitchInARecessiveBitMovesTheClockAQuarterBitAtMost",
                [] {
                    // A one-sample dominant spike halfway into a recessive bit that follows a
                    // recessive one: the clock moves by the jump width, not half a bit.
                    Bus bus = MakeBus(11);
                    const CanWire wire = BuildCanFrame(CanFrame{false, false, 0x3F0, 1, {0x7E}});
                    size_t bit = 2;
                    while (wire.levels[bit] == 0 || wire.levels[bit - 1] == 0) {
                        ++bit;
                    }
                    const uint32_t start = bus.next;
                    Frame(bus, wire);
                    const uint32_t spike = CanBoundary(bus.clock, start, bit) + 4;
                    SetLevel(bus.capture, kRx, spike, spike + 1, false);
                    return bus;
                }},
        BusCase{"CaptureStartingInsideAFrameWaitsForBusIntegration",
                [] {
                    // The line is recessive at sample 0 in the middle of a frame: its rest is
                    // no frame; eleven recessive bits integrate the bus.
                    Bus bus = MakeBus(0);
                    const CanWire cut = BuildCanFrame(kFirstFrame);
                    size_t from = 20;
                    while (cut.levels[from] == 0) {
                        ++from;
                    }
                    CanWire tail;
                    tail.levels.assign(cut.levels.begin() + static_cast<std::ptrdiff_t>(from),
                                       cut.levels.end());
                    Frame(bus, tail, false);
                    Gap(bus, 3);
                    Frame(bus, BuildCanFrame(kSecondFrame));
                    return bus;
                }},
        BusCase{"FrameAfterFewerThanElevenIdleBitsIsNotRead",
                [] {
                    Bus bus = MakeBus(8);
                    Frame(bus, BuildCanFrame(kFirstFrame), false);
                    Gap(bus, 3);
                    Frame(bus, BuildCanFrame(kSecondFrame));
                    return bus;
                }},
        BusCase{"UnacknowledgedFrameIsReadToItsLastEndOfFrameBit",
                [] {
                    // The NOACK tail is ten recessive bits and more: a form error in the end
                    // of frame is still seen.
                    Bus bus = MakeBus(11);
                    CanWire wire = BuildCanFrame(kFirstFrame, kCanNoAck);
                    const size_t fifth = wire.levels.size() - 3;
                    wire.levels[fifth] = 0;
                    wire.records.push_back({QUOR_RECORD_FORM_ERROR, "FORM", fifth, fifth});
                    Frame(bus, wire);
                    Gap(bus, 11);
                    Frame(bus, BuildCanFrame(kSecondFrame));
                    return bus;
                }},
        BusCase{"UnacknowledgedFrameWithADominantLastEndOfFrameBitIsNoPhantomFrame",
                [] {
                    Bus bus = MakeBus(11);
                    CanWire wire = BuildCanFrame(kFirstFrame, kCanNoAck);
                    wire.levels.pop_back();
                    Frame(bus, wire);
                    Bits(bus, 7, false, QUOR_RECORD_CAN_OVERLOAD, "OVERLOAD");
                    Bits(bus, 8, true);
                    Gap(bus, 3);
                    Frame(bus, BuildCanFrame(kSecondFrame));
                    return bus;
                }},
        BusCase{
            "BrsFrameWithoutDatenbitrateGivesItsIdentifierAndFdBrs",
            [] {
                // The rest of the frame runs at a rate not set: it is not read, and the
                // next frame after the bus rested is.
                Bus bus = MakeBus(11);
                bus.clock.dataBitrate = 500000;
                CanWire wire = BuildCanFrame(CanFrame{false, false, 0x123, 2, {1, 2}, true, true});
                const size_t fdf = wire.records[1].firstBit;
                wire.records.resize(1);
                wire.records.push_back({QUOR_RECORD_CAN_FD_FRAME, "FD BRS", fdf, 0});
                const uint32_t start = bus.next;
                Frame(bus, wire);
                bus.expected.back().last = CanBoundary(bus.clock, start, wire.brsBit + 1) - 1;
                Gap(bus, 11);
                Frame(bus, BuildCanFrame(kSecondFrame));
                return bus;
            }},
        BusCase{"CrcSequenceWhoseTrailingStuffBitIsCutOff",
                [] {
                    // A frame whose CRC ends in five equal bits, the capture ending at the
                    // stuff bit due after them.
                    Bus bus = MakeBus(11);
                    for (uint32_t id = 0;; ++id) {
                        CanWire wire = BuildCanFrame(CanFrame{false, false, id, 1, {0x42}});
                        const CanExpected& crc = wire.records[wire.records.size() - 2];
                        const size_t stuff = crc.lastBit + 1;
                        if (wire.levels.size() - stuff == 11) {
                            continue; // no stuff bit after this frame's CRC
                        }
                        wire.records.pop_back(); // the ACK
                        wire.levels.resize(stuff);
                        const uint32_t start = bus.next;
                        Frame(bus, wire);
                        bus.capture.info.sampleCount = CanBoundary(bus.clock, start, stuff) + 2;
                        return bus;
                    }
                }}),
    [](const ::testing::TestParamInfo<BusCase>& info) { return info.param.name; });

// What the line carries between two frames, and the records it gives.
struct Stretch {
    uint32_t bits;
    bool level;
    uint8_t type; // 0: no record
    const char* text;
};

struct BetweenFramesCase {
    const char* name;
    std::vector<Stretch> between;
    uint32_t gapBits; // recessive, before the second frame
};

void PrintTo(const BetweenFramesCase& c, std::ostream* out) {
    *out << c.name;
}

class CanBetweenFramesTest : public CanDecoderTest,
                             public ::testing::WithParamInterface<BetweenFramesCase> {};

TEST_P(CanBetweenFramesTest, ReceiverReadsTheRecords) {
    const BetweenFramesCase& c = GetParam();
    Bus bus = MakeBus(11);
    Frame(bus, BuildCanFrame(kFirstFrame));
    for (const Stretch& stretch : c.between) {
        Bits(bus, stretch.bits, stretch.level, stretch.type, stretch.text);
    }
    Gap(bus, c.gapBits);
    Frame(bus, BuildCanFrame(kSecondFrame));
    ConfigureCan(kRx, bus.clock.bitrate);
    ExpectSameRecords(Decode(bus.capture), bus.expected, 0);
}

constexpr uint8_t kOverload = QUOR_RECORD_CAN_OVERLOAD;

INSTANTIATE_TEST_SUITE_P(
    Cases, CanBetweenFramesTest,
    ::testing::Values(
        BetweenFramesCase{"OverloadFlagInTheIntermission",
                          {{1, true, 0, ""}, {6, false, kOverload, "OVERLOAD"}, {8, true, 0, ""}},
                          3},
        BetweenFramesCase{"SuperposedOverloadFlagsAreOneRecord",
                          {{11, false, kOverload, "OVERLOAD"}, {8, true, 0, ""}},
                          3},
        BetweenFramesCase{"DominantBitInTheOverloadDelimiterIsAFormError",
                          {{6, false, kOverload, "OVERLOAD"},
                           {3, true, 0, ""},
                           {1, false, QUOR_RECORD_FORM_ERROR, "FORM"}},
                          12},
        BetweenFramesCase{"DominantLastDelimiterBitStartsAnotherOverload",
                          {{6, false, kOverload, "OVERLOAD"},
                           {7, true, 0, ""},
                           {6, false, kOverload, "OVERLOAD"},
                           {8, true, 0, ""}},
                          3},
        // Outside the intermission's first two bits an error flag is a start of frame and
        // the stuff error its sixth bit makes.
        BetweenFramesCase{"SixDominantBitsAfterTheIntermissionAreAStuffError",
                          {{3, true, 0, ""},
                           {5, false, 0, ""},
                           {1, false, QUOR_RECORD_STUFF_ERROR, "STUFF"},
                           {8, true, 0, ""}},
                          3}),
    [](const ::testing::TestParamInfo<BetweenFramesCase>& info) { return info.param.name; });

TEST_F(CanDecoderTest, ErrorFlagEndsTheFrameAndTheRetransmissionDecodes) {
    const CanClock clock{1000000, 125000, 0};
    TestCapture capture = IdleCapture(CanBoundary(clock, 0, 400), clock.sampleRate);
    // The flag replaces the second data byte. The first ends in a dominant bit, so the
    // flag's fifth bit is the sixth dominant one: a stuff error inside the flag.
    const CanFrame frame{false, false, 0x555, 2, {0xAA, 0xAA}};
    const CanWire wire = BuildCanFrame(frame);
    ASSERT_EQ(wire.records[3].type, QUOR_RECORD_DATA);
    const size_t flagAt = wire.records[3].firstBit;
    std::vector<uint8_t> levels(wire.levels.begin(), wire.levels.begin() + flagAt);
    levels.insert(levels.end(), 6, 0); // error flag
    levels.insert(levels.end(), 8, 1); // error delimiter
    const uint32_t start = Integrated(clock);
    const uint32_t end = WriteCanBits(capture, kRx, clock, start, levels);
    const uint32_t retry = CanBoundary(clock, end, 3);
    WriteCanBits(capture, kRx, clock, retry, wire.levels);
    ConfigureCan(kRx, 125000);
    const std::vector<CanRecord> records = Decode(capture);
    const std::vector<CanRecord> full = ExpectedCanRecords(wire, clock, start);
    const std::vector<CanRecord> again = ExpectedCanRecords(wire, clock, retry);
    // Identifier, length code and first byte, the stuff error at the flag's fifth bit, then
    // the frame again.
    ASSERT_EQ(records.size(), 4 + again.size()) << Texts(records);
    ExpectSameRecords({records[0], records[1], records[2]}, {full[0], full[1], full[2]}, 0);
    EXPECT_EQ(records[3].type, QUOR_RECORD_STUFF_ERROR);
    EXPECT_EQ(records[3].start, CanBoundary(clock, start, flagAt + 4));
    ExpectSameRecords(std::vector<CanRecord>(records.begin() + 4, records.end()), again, 0);
}

TEST_F(CanDecoderTest, GlitchBeforeTheStartOfFrameIsSkipped) {
    const CanClock clock{2000000, 250000, 0};
    TestCapture capture = IdleCapture(1200, clock.sampleRate);
    const uint32_t glitch = Integrated(clock) + 20;
    SetLevel(capture, kRx, glitch, glitch + 3, false); // high again at the sample point
    const CanWire wire = BuildCanFrame(CanFrame{false, false, 0x0F0, 1, {0x99}});
    WriteCanBits(capture, kRx, clock, glitch + 20, wire.levels);
    ConfigureCan(kRx, 250000);
    ExpectSameRecords(Decode(capture), ExpectedCanRecords(wire, clock, glitch + 20), 0);
}

TEST_F(CanDecoderTest, LineLowFromTheFirstSampleWaitsForTheBusToRest) {
    const CanClock clock{2000000, 250000, 0};
    TestCapture capture = IdleCapture(2000, clock.sampleRate);
    // The capture begins inside a frame: its tail is no frame; the next one after the
    // intermission is.
    const CanWire cut = BuildCanFrame(CanFrame{false, false, 0x2AA, 2, {0x12, 0x34}});
    std::vector<uint8_t> tail(cut.levels.begin() + 30, cut.levels.end());
    tail[0] = 0;
    const uint32_t end = WriteCanBits(capture, kRx, clock, 0, tail);
    const uint32_t next = CanBoundary(clock, end, 3);
    const CanWire wire = BuildCanFrame(CanFrame{true, false, 0x1234567, 1, {0x99}});
    WriteCanBits(capture, kRx, clock, next, wire.levels);
    ConfigureCan(kRx, 250000);
    ExpectSameRecords(Decode(capture), ExpectedCanRecords(wire, clock, next), 0);
}

TEST_F(CanDecoderTest, FramesBackToBackWithoutIntermissionStillDecode) {
    // A frame whose start of frame follows the last end-of-frame bit at once.
    const CanClock clock{1000000, 100000, 0};
    TestCapture capture = IdleCapture(2000, clock.sampleRate);
    const CanWire first = BuildCanFrame(CanFrame{false, false, 0x010, 1, {0xFF}});
    const CanWire second = BuildCanFrame(CanFrame{false, true, 0x011, 0, {}});
    const uint32_t next = WriteCanBits(capture, kRx, clock, Integrated(clock), first.levels);
    WriteCanBits(capture, kRx, clock, next, second.levels);
    std::vector<CanRecord> expected = ExpectedCanRecords(first, clock, Integrated(clock));
    for (const CanRecord& record : ExpectedCanRecords(second, clock, next)) {
        expected.push_back(record);
    }
    ConfigureCan(kRx, 100000);
    ExpectSameRecords(Decode(capture), expected, 0);
}

TEST_F(CanDecoderTest, FrameCutByTheCaptureEndGivesItsCompleteFieldsOnly) {
    const CanClock clock{1000000, 125000, 0};
    const CanWire wire = BuildCanFrame(CanFrame{true, false, 0x0ABCDEF, 3, {0x00, 0xFF, 0x81}});
    const uint32_t start = Integrated(clock);
    const std::vector<CanRecord> full = ExpectedCanRecords(wire, clock, start);
    const uint32_t frameEnd = CanBoundary(clock, start, wire.levels.size());
    for (uint32_t sampleCount = start + 1; sampleCount <= frameEnd + 8; sampleCount += 3) {
        SCOPED_TRACE("capture of " + std::to_string(sampleCount) + " samples");
        TestCapture capture = IdleCapture(sampleCount, clock.sampleRate);
        WriteCanBits(capture, kRx, clock, start, wire.levels);
        ConfigureCan(kRx, 125000);
        const std::vector<CanRecord> records = Decode(capture);
        ASSERT_LE(records.size(), full.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].type, full[i].type);
            EXPECT_EQ(records[i].value, full[i].value);
            EXPECT_EQ(records[i].start, full[i].start);
            EXPECT_EQ(records[i].last, std::min(full[i].last, sampleCount - 1));
        }
        if (sampleCount > frameEnd) {
            EXPECT_EQ(records.size(), full.size());
        }
    }
}

TEST_F(CanDecoderTest, NoiseGivesOnlyRecordsInsideTheCapture) {
    std::mt19937 random(15);
    for (uint32_t round = 0; round < 20; ++round) {
        const uint32_t sampleCount = 500 + random() % 4000;
        TestCapture capture = IdleCapture(sampleCount, 4000000);
        for (uint32_t s = 0; s < sampleCount;) {
            const uint32_t run = 1 + random() % (round % 2 == 0 ? 8 : 80);
            SetLevel(capture, kRx, s, s + run, random() % 2 == 0);
            s += run;
        }
        ConfigureCan(kRx, 1000000 / (1 + round % 4));
        Decode(capture); // records checked inside Decode
    }
}

// --- against a per-sample reference ---

std::vector<uint8_t> LineLevels(const TestCapture& capture) {
    std::vector<uint8_t> levels(capture.info.sampleCount);
    for (uint32_t s = 0; s < capture.info.sampleCount; ++s) {
        levels[s] = LevelOf(capture, kRx, s) ? 1 : 0;
    }
    return levels;
}

// The library's records are the reference's, byte for byte.
void ExpectReferenceRecords(const TestCapture& capture, uint32_t bitrate, uint32_t dataBitrate,
                            uint32_t format) {
    const Interpretation decoded = Interpret(capture);
    std::vector<DecodedRecord> expected;
    const CanReferenceSetup setup{
        capture.settings.sampleRate,  bitrate, dataBitrate, format, kColor,
        static_cast<uint8_t>(kRx + 1)};
    const bool accepted = CanReferenceRecords(LineLevels(capture), setup, expected);
    ASSERT_EQ(decoded.result, accepted ? QUOR_OK : QUOR_ERR_INCONSISTENT_CONFIGURATION);
    for (size_t i = 0; i < std::min(decoded.records.size(), expected.size()); ++i) {
        ASSERT_EQ(std::memcmp(&decoded.records[i], &expected[i], sizeof(DecodedRecord)), 0)
            << "record " << i << "\n ours:      " << Describe(decoded.records[i])
            << "\n reference: " << Describe(expected[i]);
    }
    ASSERT_EQ(decoded.records.size(), expected.size());
}

class CanReferenceTest : public CanDecoderTest, public ::testing::WithParamInterface<BusRates> {};

CanFrame RandomBusFrame(std::mt19937& random, bool fd, bool brs) {
    CanFrame frame = RandomCanFrame(random);
    if (fd) {
        frame.fd = true;
        frame.remote = false;
        frame.brs = brs && random() % 4 != 0;
        frame.esi = random() % 4 == 0;
        frame.data.clear();
        for (uint32_t i = 0; i < CanFdDataBytes(frame.dlc); ++i) {
            frame.data.push_back(random() % 3 == 0 ? 0 : static_cast<uint8_t>(random()));
        }
    }
    return frame;
}

// Frames of every kind with faults now and then, back to back or apart, error and overload
// flags, captures that start inside traffic, transmitters off their rate and one-sample
// spikes: whatever the library reads, the reference reads the same.
TEST_P(CanReferenceTest, RandomBusTrafficReadsAsTheReferenceReadsIt) {
    const BusRates& c = GetParam();
    std::mt19937 random(c.sampleRate ^ c.bitrate ^ c.dataBitrate);
    const CanFault faults[] = {
        kCanStuffBitFlipped,        kCanCrcFlipped,           kCanNoAck,
        kCanDominantCrcDelimiter,   kCanDominantAckDelimiter, kCanDominantEndOfFrame,
        kCanDominantLastEndOfFrame, kCanFdResRecessive,       kCanFixedStuffBitFlipped,
        kCanStuffCountParityFlipped};
    for (uint32_t round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CanClock clock{c.sampleRate, c.bitrate, static_cast<int32_t>(random() % 21) - 10,
                             c.dataBitrate};
        const uint32_t sampleCount = CanBoundary(clock, 0, 2500);
        TestCapture capture = IdleCapture(sampleCount, c.sampleRate);
        uint32_t next = CanBoundary(clock, 0, random() % 16);
        for (;;) {
            const uint32_t kind = random() % 10;
            CanWire wire;
            if (kind < 7) {
                const bool fd = random() % 2 == 0;
                const CanFault fault = random() % 3 == 0 ? faults[random() % 10] : kCanNoFault;
                const CanFrame frame = RandomBusFrame(random, fd, c.dataBitrate != 0);
                wire = BuildCanFrame(
                    frame, fd || fault != kCanDominantLastEndOfFrame ? fault : kCanNoFault);
            } else {
                // An error or overload flag, its superposed flags and its delimiter.
                wire.levels.assign(6 + random() % 7, 0);
                wire.levels.insert(wire.levels.end(), 8, 1);
            }
            if (CanBitStart(wire, clock, next, wire.levels.size() + 20) >= sampleCount) {
                break;
            }
            const uint32_t end = WriteCanWire(capture, kRx, clock, next, wire);
            const uint32_t gap = random() % 4 == 0 ? random() % 3 : 3 + random() % 15;
            next = CanBoundary(clock, end, gap);
        }
        for (uint32_t spike = random() % 6; spike > 0; --spike) {
            const uint32_t at = static_cast<uint32_t>(random() % sampleCount);
            SetLevel(capture, kRx, at, at + 1, random() % 2 == 0);
        }
        const uint32_t format = 1 + round % 4;
        ConfigureCan(kRx, c.bitrate, format, c.dataBitrate);
        ExpectReferenceRecords(capture, c.bitrate, c.dataBitrate, format);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, CanReferenceTest,
    ::testing::Values(BusRates{"At125kEightSamplesABit", 1000000, 125000, 0},
                      BusRates{"At250kTwoSamplesABit", 500000, 250000, 0},
                      BusRates{"At500kThreeAndAHalf", 1750000, 500000, 0},
                      BusRates{"At1MFourAndAThird", 4333333, 1000000, 0},
                      BusRates{"FdAt500kAnd2MAt20MHz", 20000000, 500000, 2000000},
                      BusRates{"FdAt1MAnd4MAt10MHz", 10000000, 1000000, 4000000},
                      BusRates{"FdAt125kAnd1MAt3MHz", 3000000, 125000, 1000000},
                      BusRates{"FdAt250kAnd2MAt4MHzTwoSamples", 4000000, 250000, 2000000}),
    [](const ::testing::TestParamInfo<BusRates>& info) { return info.param.name; });

TEST_F(CanDecoderTest, NoiseReadsAsTheReferenceReadsIt) {
    std::mt19937 random(16);
    for (uint32_t round = 0; round < 20; ++round) {
        const uint32_t sampleCount = 500 + random() % 4000;
        TestCapture capture = IdleCapture(sampleCount, 4000000);
        for (uint32_t s = 0; s < sampleCount;) {
            const uint32_t run = 1 + random() % (round % 2 == 0 ? 8 : 80);
            SetLevel(capture, kRx, s, s + run, random() % 2 == 0);
            s += run;
        }
        const uint32_t bitrate = 1000000 / (1 + round % 4);
        const uint32_t dataBitrate = round % 3 == 0 ? 2000000 : 0;
        ConfigureCan(kRx, bitrate, QUOR_FORMAT_HEX, dataBitrate);
        ExpectReferenceRecords(capture, bitrate, dataBitrate, QUOR_FORMAT_HEX);
    }
}

// --- display formats ---

struct DisplayCase {
    const char* name;
    uint32_t format;
    std::vector<std::string> values; // identifier, DLC, data, CRC, ACK
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

class CanDisplayTest : public CanDecoderTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(CanDisplayTest, WideFieldsAreShownWhole) {
    const DisplayCase& c = GetParam();
    const CanClock clock{1000000, 125000, 0};
    TestCapture capture = IdleCapture(1500, clock.sampleRate);
    const CanFrame frame{false, false, 0x222, 1, {0x41}};
    WriteCanBits(capture, kRx, clock, Integrated(clock), BuildCanFrame(frame).levels);
    ConfigureCan(kRx, 125000, c.format);
    const std::vector<CanRecord> records = Decode(capture);
    std::vector<std::string> values;
    for (const CanRecord& record : records) {
        values.push_back(record.value);
    }
    EXPECT_EQ(values, c.values);
}

// The frame's CRC: 0x222, DLC 1, data 41.
std::string CrcOf(uint32_t format) {
    std::vector<uint8_t> bits = {0};
    auto push = [&bits](uint32_t value, uint32_t count) {
        for (uint32_t i = count; i > 0; --i) {
            bits.push_back(static_cast<uint8_t>((value >> (i - 1)) & 1u));
        }
    };
    push(0x222, 11);
    push(0, 3);
    push(1, 4);
    push(0x41, 8);
    const uint32_t crc = CanCrc(bits);
    char text[20];
    if (format == QUOR_FORMAT_DECIMAL) {
        std::snprintf(text, sizeof text, "%u", crc);
    } else if (format == QUOR_FORMAT_BINARY) {
        for (int i = 0; i < 15; ++i) {
            text[i] = ((crc >> (14 - i)) & 1u) != 0 ? '1' : '0';
        }
        text[15] = '\0';
    } else {
        std::snprintf(text, sizeof text, "%04X", crc);
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CanDisplayTest,
    ::testing::Values(
        DisplayCase{"Hex", QUOR_FORMAT_HEX, {"222", "1", "41", CrcOf(QUOR_FORMAT_HEX), "ACK"}},
        DisplayCase{
            "Decimal", QUOR_FORMAT_DECIMAL, {"546", "1", "65", CrcOf(QUOR_FORMAT_DECIMAL), "ACK"}},
        DisplayCase{"Binary",
                    QUOR_FORMAT_BINARY,
                    {"01000100010", "0001", "01000001", CrcOf(QUOR_FORMAT_BINARY), "ACK"}},
        DisplayCase{"AsciiShowsWideFieldsInHex",
                    QUOR_FORMAT_ASCII,
                    {"222", "1", "A", CrcOf(QUOR_FORMAT_HEX), "ACK"}}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

// --- refused set-ups ---

struct RefusedCase {
    const char* name;
    uint32_t sampleRate;
    uint32_t bitrate;
    uint32_t rx; // 0-based, kNoLine for none
    uint32_t dataBitrate = 0;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class CanRefusedTest : public CanDecoderTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CanRefusedTest, SlotDecodesNothingWhileOtherSlotsStillDecode) {
    const RefusedCase& c = GetParam();
    const uint32_t sampleCount = 3000 + c.sampleRate / 9600 * 12;
    TestCapture capture = IdleCapture(sampleCount, c.sampleRate);
    SetLevel(capture, 0, 0, sampleCount, true);
    const UartFormat uart{9600, 8, 1, 2};
    if (c.sampleRate >= 100000) {
        WriteUartFrame(capture, 0, uart, 100, 0x5A);
    }
    const CanClock clock{c.sampleRate == 0 ? 1000000 : c.sampleRate, c.bitrate, 0};
    WriteCanBits(capture, kRx, clock, 10,
                 BuildCanFrame(CanFrame{false, false, 0x100, 1, {0x01}}).levels);
    ConfigureCan(c.rx, c.bitrate, QUOR_FORMAT_HEX, c.dataBitrate);
    ConfigureUart(0, kNoLine, uart);
    QUOR_EXP_setInterpreter(kUartInterpreterNumber, 2, 3);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_ERR_INCONSISTENT_CONFIGURATION);
    for (const DecodedRecord& record : decoded.records) {
        EXPECT_EQ(record.color, 3) << Describe(record);
    }
    if (c.sampleRate >= 100000) {
        ASSERT_EQ(decoded.records.size(), 1u);
        EXPECT_EQ(ValueOf(decoded.records[0]), "5A");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, CanRefusedTest,
    ::testing::Values(RefusedCase{"NoSampleRate", 0, 125000, kRx},
                      RefusedCase{"BelowTwoSamplesABitAt1M", 1999999, 1000000, kRx},
                      RefusedCase{"BelowTwoSamplesABitAt10k", 19999, 10000, kRx},
                      RefusedCase{"DataBitrateAboveHalfTheSampleRate", 1000000, 125000, kRx,
                                  500001},
                      RefusedCase{"NoReceiveLine", 1000000, 125000, kNoLine},
                      RefusedCase{"ReceiveLineBeyondTheCapture", 1000000, 125000, 7}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(CanDecoderTest, TwoSamplesABitAreAccepted) {
    const CanClock clock{2000000, 1000000, 0};
    TestCapture capture = IdleCapture(400, clock.sampleRate);
    const CanWire wire = BuildCanFrame(CanFrame{false, false, 0x7E1, 2, {0x00, 0xFF}});
    WriteCanBits(capture, kRx, clock, Integrated(clock), wire.levels);
    ConfigureCan(kRx, 1000000);
    ExpectSameRecords(Decode(capture), ExpectedCanRecords(wire, clock, Integrated(clock)), 0);
}

} // namespace
