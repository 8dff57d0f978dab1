// The CAN interpreter through the public functions: random traffic against frames built bit
// by bit in the test, the faults a bus shows, transmitter clocks off their rate, frames back
// to back and after idle, truncation, display formats and refused set-ups.
#include "CanLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    const uint32_t sampleCount = CanBoundary(clock, 0, frames * 160u + 40);
    TestCapture capture = IdleCapture(sampleCount, c.sampleRate);
    std::vector<CanRecord> expected;
    uint32_t next = CanBoundary(clock, 0, 1 + random() % 20);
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
                      RateCase{"TransmitterThreePercentSlow", 125000, 4000000, 30}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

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

TEST_P(CanEdgeCaseTest, FrameGivesItsRecordsAndTheNextFrameStillDecodes) {
    const EdgeCase& c = GetParam();
    const CanClock clock{4000000, 125000, c.permille};
    TestCapture capture = IdleCapture(CanBoundary(clock, 0, 400), clock.sampleRate);
    const CanWire wire = BuildCanFrame(c.frame, c.fault);
    std::vector<CanRecord> expected = ExpectedCanRecords(wire, clock, 100);
    // The next frame after an intermission; after a fault, once the bus has rested for the
    // eleven bits an error frame's delimiter and intermission take.
    const uint32_t end = WriteCanBits(capture, kRx, clock, 100, wire.levels);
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
        EdgeCase{"FdBaseFrame", {false, false, 0x321, 8, kLongRuns}, kCanFdFrame, 0},
        EdgeCase{"FdExtendedFrame", {true, false, 0x321, 8, kLongRuns}, kCanFdFrame, 0},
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
    WriteCanBits(capture, kRx, clock, 50, wire.levels);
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
    const uint32_t start = 40;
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
    TestCapture capture = IdleCapture(1000, clock.sampleRate);
    SetLevel(capture, kRx, 20, 23, false); // three samples: high again at the sample point
    const CanWire wire = BuildCanFrame(CanFrame{false, false, 0x0F0, 1, {0x99}});
    WriteCanBits(capture, kRx, clock, 40, wire.levels);
    ConfigureCan(kRx, 250000);
    ExpectSameRecords(Decode(capture), ExpectedCanRecords(wire, clock, 40), 0);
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
    const uint32_t next = WriteCanBits(capture, kRx, clock, 10, first.levels);
    WriteCanBits(capture, kRx, clock, next, second.levels);
    std::vector<CanRecord> expected = ExpectedCanRecords(first, clock, 10);
    for (const CanRecord& record : ExpectedCanRecords(second, clock, next)) {
        expected.push_back(record);
    }
    ConfigureCan(kRx, 100000);
    ExpectSameRecords(Decode(capture), expected, 0);
}

TEST_F(CanDecoderTest, FrameCutByTheCaptureEndGivesItsCompleteFieldsOnly) {
    const CanClock clock{1000000, 125000, 0};
    const CanWire wire = BuildCanFrame(CanFrame{true, false, 0x0ABCDEF, 3, {0x00, 0xFF, 0x81}});
    const std::vector<CanRecord> full = ExpectedCanRecords(wire, clock, 16);
    const uint32_t frameEnd = CanBoundary(clock, 16, wire.levels.size());
    for (uint32_t sampleCount = 17; sampleCount <= frameEnd + 8; sampleCount += 3) {
        SCOPED_TRACE("capture of " + std::to_string(sampleCount) + " samples");
        TestCapture capture = IdleCapture(sampleCount, clock.sampleRate);
        WriteCanBits(capture, kRx, clock, 16, wire.levels);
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
    WriteCanBits(capture, kRx, clock, 10, BuildCanFrame(frame).levels);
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
    ConfigureCan(c.rx, c.bitrate);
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
                      RefusedCase{"BelowFourSamplesABitAt1M", 3999999, 1000000, kRx},
                      RefusedCase{"BelowFourSamplesABitAt10k", 39999, 10000, kRx},
                      RefusedCase{"NoReceiveLine", 1000000, 125000, kNoLine},
                      RefusedCase{"ReceiveLineBeyondTheCapture", 1000000, 125000, 7}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(CanDecoderTest, FourSamplesABitAreAccepted) {
    const CanClock clock{4000000, 1000000, 0};
    TestCapture capture = IdleCapture(800, clock.sampleRate);
    const CanWire wire = BuildCanFrame(CanFrame{false, false, 0x7E1, 2, {0x00, 0xFF}});
    WriteCanBits(capture, kRx, clock, 9, wire.levels);
    ConfigureCan(kRx, 1000000);
    ExpectSameRecords(Decode(capture), ExpectedCanRecords(wire, clock, 9), 0);
}

} // namespace
