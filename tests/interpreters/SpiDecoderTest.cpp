// The SPI interpreter through the public functions: modes, bit orders, select handling,
// word boundaries, incomplete words and bad input.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint8_t kColor = 3;
constexpr SpiPins kPins{0, 1, 2, 3};

class SpiDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLibrary();
        QUOR_EXP_setInterpreter(kSpiInterpreterNumber, 1, kColor);
    }
    void TearDown() override { ResetLibrary(); }
};

SpiTiming Mode0(uint32_t halfPeriod = 4) {
    return SpiTiming{0, 0, false, halfPeriod, 3, 6, 5};
}

// Rising or falling clock edges at the given samples, each pulse `width` samples wide, on a
// clock that idles at `idle` (rising edges when idle low).
void WriteClockPulses(TestCapture& capture, uint32_t channel, bool idle,
                      const std::vector<uint32_t>& edges, uint32_t width) {
    SetLevel(capture, channel, 0, capture.info.sampleCount, idle);
    for (uint32_t edge : edges) {
        SetLevel(capture, channel, edge, edge + width, !idle);
    }
}

// Checks the fields every SPI record shares and answers its value text.
void ExpectRecord(const DecodedRecord& record, uint8_t type, uint8_t channel,
                  const std::string& value, uint32_t start, uint32_t length) {
    SCOPED_TRACE(Describe(record));
    EXPECT_EQ(record.type, type);
    EXPECT_EQ(record.color, kColor);
    EXPECT_EQ(record.channel, channel);
    EXPECT_EQ(ValueOf(record), value);
    EXPECT_EQ(StartOf(record), start);
    EXPECT_EQ(LengthOf(record), length);
}

// --- every mode, bit order, with and without select and MISO ---

using ModeCase = std::tuple<uint32_t /*mode*/, bool /*lsbFirst*/, bool /*select*/,
                            int /*0 MOSI, 1 MOSI+MISO, 2 MISO*/>;

class SpiModeTest : public SpiDecoderTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SpiModeTest, DecodesEveryWordOnEveryDataLine) {
    const auto [mode, lsbFirst, withSelect, lines] = GetParam();
    // Words spanning fewer than 64 samples (half period 3) and more (half period 5) are read
    // in different ways.
    for (const uint32_t halfPeriod : {3u, 5u}) {
        SCOPED_TRACE("half period " + std::to_string(halfPeriod));
        const SpiTiming timing{mode / 2, mode % 2, lsbFirst, halfPeriod, 2, 4, 3};
        const SpiPins pins{0, lines == 2 ? kNoLine : 1u, lines == 0 ? kNoLine : 2u,
                           withSelect ? 3u : kNoLine};
        const std::vector<std::vector<uint32_t>> mosi = {{0xA5, 0x3C, 0x81}, {0xFF, 0x00}};
        const std::vector<std::vector<uint32_t>> miso = {{0x5A, 0xC3, 0x7E}, {0x01, 0x80}};
        const uint32_t starts[] = {10, 400};

        TestCapture capture = MakeCapture(8, 1000, 1000000);
        SetSpiIdle(capture, pins, timing);
        for (size_t t = 0; t < 2; ++t) {
            WriteSpiTransfer(capture, pins, timing, starts[t], mosi[t], miso[t]);
        }
        ConfigureSpi(pins, timing);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);

        std::vector<std::string> expected;
        std::vector<uint8_t> channels;
        std::vector<uint32_t> firstEdges, lastEdges;
        char text[3];
        for (size_t t = 0; t < 2; ++t) {
            for (size_t w = 0; w < mosi[t].size(); ++w) {
                const uint32_t word = static_cast<uint32_t>(w);
                for (int line = 0; line < 2; ++line) {
                    const bool present = line == 0 ? pins.mosi != kNoLine : pins.miso != kNoLine;
                    if (!present) {
                        continue;
                    }
                    std::snprintf(text, sizeof text, "%02X", line == 0 ? mosi[t][w] : miso[t][w]);
                    expected.push_back(text);
                    channels.push_back(line == 0 ? 2 : 3);
                    firstEdges.push_back(SpiSamplingEdge(timing, starts[t], word, 0));
                    lastEdges.push_back(SpiSamplingEdge(timing, starts[t], word, 7));
                }
            }
        }
        ASSERT_EQ(decoded.records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const DecodedRecord& record = decoded.records[i];
            SCOPED_TRACE(Describe(record));
            EXPECT_EQ(record.type, QUOR_RECORD_DATA);
            EXPECT_EQ(record.color, kColor);
            EXPECT_EQ(record.channel, channels[i]);
            EXPECT_EQ(ValueOf(record), expected[i]);
            // A word covers its own sampling edges and nothing of the next word's.
            EXPECT_LE(StartOf(record), firstEdges[i]);
            EXPECT_GE(StartOf(record) + LengthOf(record) - 1, lastEdges[i]);
            if (i + 2 < expected.size() && pins.mosi != kNoLine && pins.miso != kNoLine) {
                EXPECT_LT(StartOf(record) + LengthOf(record) - 1, firstEdges[i + 2]);
            }
        }
    }
}

std::string ModeCaseName(const ::testing::TestParamInfo<ModeCase>& info) {
    const auto [mode, lsbFirst, withSelect, lines] = info.param;
    const char* lineNames[] = {"Mosi", "MosiMiso", "Miso"};
    return "Mode" + std::to_string(mode) + (lsbFirst ? "Lsb" : "Msb") +
           (withSelect ? "Select" : "NoSelect") + lineNames[lines];
}

INSTANTIATE_TEST_SUITE_P(AllModes, SpiModeTest,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u, 3u), ::testing::Bool(),
                                            ::testing::Bool(), ::testing::Values(0, 1, 2)),
                         ModeCaseName);

// --- word boundaries ---

TEST_F(SpiDecoderTest, WordsOfASelectionStartAtTheAssertionThenAfterThePreviousWord) {
    // Bit period 8; cells begin at 103 and 173; sampling edges 4 samples into each cell.
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 400, 1000000);
    SetSpiIdle(capture, kPins, timing);
    const uint32_t release = WriteSpiTransfer(capture, kPins, timing, 100, {0x12, 0x34}, {});
    ASSERT_EQ(release, 242u);
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, timing);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 2u);
    // Word 1: last edge 163, one bit period later 170 (before the next edge at 177).
    ExpectRecord(decoded.records[0], QUOR_RECORD_DATA, 2, "12", 100, 71);
    // Word 2: last edge 233, one bit period later 240 (before the release at 242).
    ExpectRecord(decoded.records[1], QUOR_RECORD_DATA, 2, "34", 171, 70);
}

TEST_F(SpiDecoderTest, WithoutSelectTheFirstWordStartsAtItsFirstSamplingEdge) {
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 400, 1000000);
    SetSpiIdle(capture, kPins, timing);
    WriteSpiTransfer(capture, kPins, timing, 100, {0x12, 0x34}, {});
    ConfigureSpi(SpiPins{0, 1, kNoLine, kNoLine}, timing);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 2u);
    ExpectRecord(decoded.records[0], QUOR_RECORD_DATA, 2, "12", 107, 64);
    ExpectRecord(decoded.records[1], QUOR_RECORD_DATA, 2, "34", 171, 70);
}

TEST_F(SpiDecoderTest, SelectLowFromTheFirstSampleStartsTheFirstWordAtZero) {
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 400, 1000000);
    SetSpiIdle(capture, kPins, timing);
    WriteSpiTransfer(capture, kPins, timing, 0, {0x5C}, {});
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, timing);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    // Last edge 3 + 56 + 4 = 63, one bit period later 70; release at 72.
    ExpectRecord(decoded.records[0], QUOR_RECORD_DATA, 2, "5C", 0, 71);
}

struct BoundaryCase {
    const char* name;
    std::vector<uint32_t> edges; // rising edges, mode 0, no select
    uint32_t sampleCount;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> lengths;
};

void PrintTo(const BoundaryCase& c, std::ostream* out) {
    *out << c.name;
}

class SpiBoundaryTest : public SpiDecoderTest,
                        public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(SpiBoundaryTest, WordEndsAtTheEarliestLimit) {
    const BoundaryCase& c = GetParam();
    TestCapture capture = MakeCapture(2, c.sampleCount, 1000000);
    WriteClockPulses(capture, 0, false, c.edges, 1);
    ConfigureSpi(SpiPins{0, 1, kNoLine, kNoLine}, Mode0());
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), c.starts.size());
    for (size_t i = 0; i < c.starts.size(); ++i) {
        ExpectRecord(decoded.records[i], QUOR_RECORD_DATA, 2, "00", c.starts[i], c.lengths[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SpiBoundaryTest,
    ::testing::Values(
        // Edges every 10: one bit period (10) after the last edge 80 ends at 89.
        BoundaryCase{"BitPeriod", {10, 20, 30, 40, 50, 60, 70, 80}, 200, {10}, {80}},
        // The next word's first edge at 85 comes before a full period has passed.
        BoundaryCase{"NextSamplingEdge",
                     {10, 20, 30, 40, 50, 60, 70, 80, 85, 87, 89, 91, 93, 95, 97, 99},
                     200,
                     {10, 85},
                     {75, 16}},
        // The capture ends 3 samples after the last edge.
        BoundaryCase{"CaptureEnd", {10, 20, 30, 40, 50, 60, 70, 80}, 84, {10}, {74}},
        // Twelve edges: the second word is cut off by the capture's end.
        BoundaryCase{"CutOffByTheEnd",
                     {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120},
                     200,
                     {10},
                     {80}}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

// --- incomplete words ---

struct IncompleteCase {
    const char* name;
    uint32_t bits;
    bool lsbFirst;
    uint32_t value; // as received: the first bit is bit bits-1 (MSB first) or bit 0
    const char* binary;
};

void PrintTo(const IncompleteCase& c, std::ostream* out) {
    *out << c.name;
}

class SpiIncompleteTest : public SpiDecoderTest,
                          public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(SpiIncompleteTest, ReleaseAfterFewerThanEightBitsGivesAnIncompleteWord) {
    const IncompleteCase& c = GetParam();
    SpiTiming timing = Mode0();
    timing.lsbFirst = c.lsbFirst;
    TestCapture capture = MakeCapture(8, 400, 1000000);
    SetSpiIdle(capture, kPins, timing);
    const uint32_t release =
        WriteSpiTransfer(capture, kPins, timing, 20, {0xFF, c.value}, {0x00, c.value}, c.bits);
    ConfigureSpi(kPins, timing, QUOR_FORMAT_BINARY);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 4u);
    ExpectRecord(decoded.records[0], QUOR_RECORD_DATA, 2, "11111111", 20, 71);
    ExpectRecord(decoded.records[1], QUOR_RECORD_DATA, 3, "00000000", 20, 71);
    // The cut word runs from after the first word to the sample before the release, or one
    // bit period after its last edge when that comes first.
    const uint32_t lastEdge = SpiSamplingEdge(timing, 20, 1, c.bits - 1);
    const uint32_t last = c.bits >= 2 ? std::min(release - 1, lastEdge + 7) : release - 1;
    ExpectRecord(decoded.records[2], QUOR_RECORD_INCOMPLETE_WORD, 2, c.binary, 91, last - 90);
    ExpectRecord(decoded.records[3], QUOR_RECORD_INCOMPLETE_WORD, 3, c.binary, 91, last - 90);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, SpiIncompleteTest,
    ::testing::Values(IncompleteCase{"OneBit", 1, false, 0x1, "1"},
                      IncompleteCase{"ThreeBitsMsb", 3, false, 0x5, "101"},
                      IncompleteCase{"ThreeBitsLsb", 3, true, 0x6, "110"},
                      IncompleteCase{"FiveBitsLsb", 5, true, 0x0B, "01011"},
                      IncompleteCase{"SevenBitsMsb", 7, false, 0x4D, "1001101"}),
    [](const ::testing::TestParamInfo<IncompleteCase>& info) { return info.param.name; });

TEST_F(SpiDecoderTest, IncompleteWordHexTextHasTwoDigits) {
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 400, 1000000);
    SetSpiIdle(capture, kPins, timing);
    WriteSpiTransfer(capture, kPins, timing, 20, {0x5}, {}, 3);
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, timing);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].type, QUOR_RECORD_INCOMPLETE_WORD);
    EXPECT_EQ(ValueOf(decoded.records[0]), "05");
}

TEST_F(SpiDecoderTest, WordOpenAtTheCaptureEndGivesNoRecord) {
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 140, 1000000);
    SetSpiIdle(capture, kPins, timing);
    // Select stays low past the end; the second word has six bits inside.
    WriteSpiTransfer(capture, kPins, timing, 20, {0xC3, 0xFF}, {});
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, timing);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(ValueOf(decoded.records[0]), "C3");
}

// --- select and clock at the same sample; data at the edge sample ---

TEST_F(SpiDecoderTest, SelectReleasedAtAnEdgeSampleLeavesThatEdgeOut) {
    TestCapture capture = MakeCapture(4, 200, 1000000);
    WriteClockPulses(capture, 0, false, {10, 20, 30, 40, 50, 60, 70, 80}, 2);
    SetLevel(capture, 1, 0, 200, true);
    SetLevel(capture, 3, 0, 200, true);
    SetLevel(capture, 3, 5, 80, false); // released at the eighth edge
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, Mode0(), QUOR_FORMAT_BINARY);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    ExpectRecord(decoded.records[0], QUOR_RECORD_INCOMPLETE_WORD, 2, "1111111", 5, 75);
}

TEST_F(SpiDecoderTest, SelectAssertedAtAnEdgeSampleTakesThatEdge) {
    TestCapture capture = MakeCapture(4, 200, 1000000);
    WriteClockPulses(capture, 0, false, {10, 20, 30, 40, 50, 60, 70, 80}, 2);
    SetLevel(capture, 1, 10, 20, true); // first bit 1, the rest 0
    SetLevel(capture, 3, 0, 200, true);
    SetLevel(capture, 3, 10, 150, false);
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, Mode0());
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    ExpectRecord(decoded.records[0], QUOR_RECORD_DATA, 2, "80", 10, 80);
}

// The data line rises exactly at the fifth edge and at the eighth (taken there) and falls
// one sample after the sixth (not yet there): bits 0 0 0 0 1 1 0 1. A whole word and a word
// cut short by its select line are read by different paths; both take the edge sample's
// level.
TEST_F(SpiDecoderTest, DataAreTakenAtTheEdgeSampleItself) {
    TestCapture capture = MakeCapture(4, 200, 1000000);
    WriteClockPulses(capture, 0, false, {10, 20, 30, 40, 50, 60, 70, 80}, 2);
    SetLevel(capture, 1, 50, 61, true);
    SetLevel(capture, 1, 80, 200, true);
    ConfigureSpi(SpiPins{0, 1, kNoLine, kNoLine}, Mode0(), QUOR_FORMAT_BINARY);
    const Interpretation whole = Interpret(capture);
    ASSERT_EQ(whole.records.size(), 1u);
    EXPECT_EQ(ValueOf(whole.records[0]), "00001101");
    // Selected from sample 5 to 74: the first seven bits.
    SetLevel(capture, 3, 0, 200, true);
    SetLevel(capture, 3, 5, 75, false);
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, Mode0(), QUOR_FORMAT_BINARY);
    const Interpretation cut = Interpret(capture);
    ASSERT_EQ(cut.records.size(), 1u);
    ExpectRecord(cut.records[0], QUOR_RECORD_INCOMPLETE_WORD, 2, "0000110", 5, 70);
}

TEST_F(SpiDecoderTest, ClockEdgesWhileDeselectedAreIgnored) {
    TestCapture capture = MakeCapture(4, 400, 1000000);
    std::vector<uint32_t> edges;
    for (uint32_t e = 10; e < 390; e += 10) {
        edges.push_back(e);
    }
    WriteClockPulses(capture, 0, false, edges, 3);
    SetLevel(capture, 1, 0, 400, true);
    SetLevel(capture, 3, 0, 400, true);
    SetLevel(capture, 3, 105, 185, false); // edges 110 ... 180 inside
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, Mode0());
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    ExpectRecord(decoded.records[0], QUOR_RECORD_DATA, 2, "FF", 105, 80);
}

TEST_F(SpiDecoderTest, ClockWithoutDataGivesZeroWords) {
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 400, 1000000);
    SetSpiIdle(capture, kPins, timing);
    WriteSpiTransfer(capture, SpiPins{0, kNoLine, kNoLine, 3}, timing, 20, {0, 0}, {});
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, timing);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 2u);
    EXPECT_EQ(ValueOf(decoded.records[0]), "00");
    EXPECT_EQ(ValueOf(decoded.records[1]), "00");
}

// --- display formats ---

struct FormatCase {
    uint32_t format;
    uint32_t value;
    const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.text;
}

class SpiFormatTest : public SpiDecoderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SpiFormatTest, ValueTextFollowsTheDisplayFormat) {
    const FormatCase& c = GetParam();
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 200, 1000000);
    SetSpiIdle(capture, kPins, timing);
    WriteSpiTransfer(capture, kPins, timing, 20, {c.value}, {});
    ConfigureSpi(SpiPins{0, 1, kNoLine, 3}, timing, c.format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].text, c.format);
    EXPECT_EQ(ValueOf(decoded.records[0]), c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, SpiFormatTest,
                         ::testing::Values(FormatCase{QUOR_FORMAT_HEX, 0x41, "41"},
                                           FormatCase{QUOR_FORMAT_DECIMAL, 0x41, "65"},
                                           FormatCase{QUOR_FORMAT_BINARY, 0x41, "01000001"},
                                           FormatCase{QUOR_FORMAT_ASCII, 0x41, "A"},
                                           FormatCase{QUOR_FORMAT_ASCII, 0x07, "07"},
                                           FormatCase{QUOR_FORMAT_DECIMAL, 0x00, "0"}));

// --- bad input ---

TEST_F(SpiDecoderTest, NoDataLineIsRefusedWhileOtherSlotsStillDecode) {
    const SpiTiming timing = Mode0();
    const UartFormat uart{9600, 8, 1, 2};
    TestCapture capture = MakeCapture(8, 2000, 1000000);
    SetSpiIdle(capture, kPins, timing);
    WriteSpiTransfer(capture, kPins, timing, 20, {0x11}, {});
    SetLevel(capture, 5, 0, 2000, true);
    WriteUartFrame(capture, 5, uart, 100, 0x33);
    ConfigureSpi(SpiPins{0, kNoLine, kNoLine, 3}, timing);
    ConfigureUart(5, kNoLine, uart);
    QUOR_EXP_setInterpreter(kUartInterpreterNumber, 2, 4);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_ERR_INCONSISTENT_CONFIGURATION);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].color, 4);
    EXPECT_EQ(ValueOf(decoded.records[0]), "33");
}

struct RefusedCase {
    const char* name;
    SpiPins pins; // 0-based, kNoLine for none
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class SpiRefusedTest : public SpiDecoderTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SpiRefusedTest, SlotDecodesNothing) {
    const SpiTiming timing = Mode0();
    TestCapture capture = MakeCapture(8, 400, 1000000);
    SetSpiIdle(capture, kPins, timing);
    WriteSpiTransfer(capture, kPins, timing, 20, {0x11, 0x22}, {0x33, 0x44});
    ConfigureSpi(GetParam().pins, timing);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_ERR_INCONSISTENT_CONFIGURATION);
    EXPECT_TRUE(decoded.records.empty());
}

INSTANTIATE_TEST_SUITE_P(Configurations, SpiRefusedTest,
                         ::testing::Values(RefusedCase{"NoDataLine", {0, kNoLine, kNoLine, 3}},
                                           RefusedCase{"NoClock", {kNoLine, 1, 2, 3}},
                                           RefusedCase{"MosiBeyondCapture", {0, 8, 2, 3}},
                                           RefusedCase{"MisoBeyondCapture", {0, 1, 20, 3}},
                                           RefusedCase{"SelectBeyondCapture", {0, 1, 2, 8}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

TEST_F(SpiDecoderTest, NoiseGivesOnlyRecordsInsideTheCapture) {
    std::mt19937 random(12345);
    for (uint32_t mode = 0; mode < 4; ++mode) {
        TestCapture capture = MakeCapture(4, 200000, 1000000);
        for (uint32_t channel = 0; channel < 4; ++channel) {
            // Runs of random lengths, down to single samples.
            SetRandomRuns(capture, channel, channel == 3 ? 400 : 6, random);
        }
        SCOPED_TRACE("mode " + std::to_string(mode));
        ConfigureSpi(kPins, SpiTiming{mode / 2, mode % 2, mode == 3, 1, 0, 0, 0});
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        EXPECT_GT(decoded.records.size(), 1000u);
        uint32_t previousEnd[2] = {0, 0};
        for (const DecodedRecord& record : decoded.records) {
            const uint64_t last = uint64_t{StartOf(record)} + LengthOf(record) - 1;
            ASSERT_GE(LengthOf(record), 1u) << Describe(record);
            ASSERT_LT(last, capture.info.sampleCount) << Describe(record);
            ASSERT_TRUE(record.type == QUOR_RECORD_DATA ||
                        record.type == QUOR_RECORD_INCOMPLETE_WORD)
                << Describe(record);
            ASSERT_TRUE(record.channel == 2 || record.channel == 3) << Describe(record);
            // Words of one line never overlap.
            uint32_t& end = previousEnd[record.channel - 2];
            ASSERT_GE(StartOf(record), end) << Describe(record);
            end = static_cast<uint32_t>(last + 1);
        }
    }
}

// --- against a per-sample reference ---

// One record as the reference decodes it.
struct ReferenceWord {
    uint32_t channel; // 1-based
    uint8_t type;
    std::string value;
    uint32_t start;
    uint32_t length;
};

// The SPI rules applied sample by sample. A sampling edge is a sample where the clock
// reaches the mode's sampled level (high for modes 0 and 3) from the other one. Select is
// active low; its change at a sample counts before a clock edge there. While selected, every
// sampling edge takes one bit from each data line. A word starts at the assertion, at sample
// 0 when selected from the start, after the previous word, or else at its first sampling
// edge. After eight bits it ends at the sample before the next sampling edge or select
// change, one bit period (between its last two edges) after its last edge, or at the
// capture's end, whichever comes first. A release ends a word cut short the same way but for
// the edges; an assertion drops one; a word open at the capture's end gives nothing.
std::vector<ReferenceWord> ReferenceWords(const TestCapture& capture, const SpiPins& pins,
                                          const SpiTiming& mode, uint32_t format) {
    const uint32_t n = capture.info.sampleCount;
    const uint32_t modeNumber = 2 * mode.polarity + mode.phase;
    const bool sampledLevel = modeNumber == 0 || modeNumber == 3;
    const auto samplingEdge = [&](uint32_t s) {
        return s >= 1 && LevelOf(capture, pins.clock, s) == sampledLevel &&
               LevelOf(capture, pins.clock, s - 1) != sampledLevel;
    };
    const bool hasSelect = pins.select != kNoLine;
    const auto selected = [&](uint32_t s) {
        return !hasSelect || !LevelOf(capture, pins.select, s);
    };
    std::vector<uint32_t> lines; // MOSI first: its record comes first for the same word
    for (uint32_t line : {pins.mosi, pins.miso}) {
        if (line != kNoLine) {
            lines.push_back(line);
        }
    }

    std::vector<ReferenceWord> words;
    bool started = false;
    uint32_t start = 0;
    std::vector<uint32_t> edges; // the current word's sampling edges, one a bit
    std::vector<uint32_t> values(lines.size());
    const auto periodEnd = [&]() -> uint64_t {
        const size_t bits = edges.size();
        return bits >= 2 ? uint64_t{edges[bits - 1]} + (edges[bits - 1] - edges[bits - 2]) - 1
                         : UINT64_MAX;
    };
    const auto emit = [&](uint64_t last) {
        const auto bits = static_cast<uint32_t>(edges.size());
        const uint8_t type = bits == 8 ? QUOR_RECORD_DATA : QUOR_RECORD_INCOMPLETE_WORD;
        for (size_t l = 0; l < lines.size(); ++l) {
            words.push_back(ReferenceWord{lines[l] + 1, type,
                                          ReferenceValueText(values[l], bits, format), start,
                                          static_cast<uint32_t>(last - start + 1)});
            values[l] = 0;
        }
        edges.clear();
        start = static_cast<uint32_t>(last + 1);
        started = true;
    };
    if (hasSelect && selected(0)) {
        started = true;
    }
    for (uint32_t s = 0; s < n; ++s) {
        const bool now = selected(s);
        if (s >= 1 && now != selected(s - 1)) {
            if (now) {
                edges.clear();
                std::fill(values.begin(), values.end(), 0u);
                started = true;
                start = s;
            } else if (!edges.empty()) {
                emit(std::min<uint64_t>(s - 1, periodEnd()));
            }
        }
        if (!now || !samplingEdge(s)) {
            continue;
        }
        if (!started) {
            started = true;
            start = s;
        }
        const auto bit = static_cast<uint32_t>(edges.size());
        for (size_t l = 0; l < lines.size(); ++l) {
            const uint32_t level = LevelOf(capture, lines[l], s) ? 1 : 0;
            values[l] = mode.lsbFirst ? values[l] | level << bit : values[l] << 1 | level;
        }
        edges.push_back(s);
        if (edges.size() < 8) {
            continue;
        }
        uint64_t last = s;
        while (last + 1 < n && last < periodEnd() && !samplingEdge(last + 1) &&
               selected(last + 1) == selected(last)) {
            ++last;
        }
        emit(last);
    }
    return words;
}

uint32_t Between(std::mt19937& random, uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

// Random SPI traffic from `s` on until the capture's end, every piece writing only its own
// samples over the idle lines: clean transfers in the case's mode (varied timing, word
// counts, incomplete last words, data on both lines), some with the select line changed or
// the clock glitching at or next to a sampling edge, some with select left high, some in
// another mode; bursts of noise on all lines; one-sample glitches on clock and select; data
// levels changing between transfers; idle gaps from none to many level words long.
// Transfers may run into the capture's end.
void WriteRandomTraffic(TestCapture& capture, const SpiPins& pins, const SpiTiming& mode,
                        std::mt19937& random, uint32_t s) {
    const uint32_t n = capture.info.sampleCount;
    const bool idle = mode.polarity == 1;
    for (bool first = true; s < n; first = false) {
        // The first piece is a transfer: started at 0, it is selected and clocked from the
        // first sample on.
        const uint32_t kind = Between(random, 0, first ? 3 : 9);
        if (kind <= 5) {
            SpiTiming timing = mode;
            if (kind == 5) {
                const uint32_t other = Between(random, 1, 3);
                timing.polarity ^= other >> 1;
                timing.phase ^= other & 1u;
            }
            timing.halfPeriod =
                Between(random, 0, 5) == 0 ? Between(random, 7, 24) : Between(random, 1, 6);
            timing.lead = Between(random, 0, 4);
            timing.gap = Between(random, 0, 3) == 0 ? 0 : Between(random, 1, 9);
            timing.tail = Between(random, 0, 6);
            std::vector<uint32_t> mosi(Between(random, 1, 6)), miso(mosi.size());
            for (size_t w = 0; w < mosi.size(); ++w) {
                mosi[w] = Between(random, 0, 255);
                miso[w] = Between(random, 0, 255);
            }
            const uint32_t lastBits = Between(random, 0, 2) == 0 ? Between(random, 1, 7) : 8;
            SpiPins written = pins;
            if (kind == 4) {
                written.select = kNoLine; // the clock runs while deselected
            }
            const uint32_t start = s;
            s = WriteSpiTransfer(capture, written, timing, start, mosi, miso, lastBits);
            if (kind == 3) {
                const auto word = Between(random, 0, static_cast<uint32_t>(mosi.size() - 1));
                const uint32_t bits = word + 1 == mosi.size() ? lastBits : 8;
                const uint32_t at =
                    SpiSamplingEdge(timing, start, word, Between(random, 0, bits - 1)) - 1 +
                    Between(random, 0, 2);
                const uint32_t how = Between(random, 0, 3);
                if (how == 0) {
                    SetLevel(capture, pins.select, at, s, true); // released early
                } else if (how == 1) {
                    SetLevel(capture, pins.select, at, at + Between(random, 1, 3), true);
                } else if (how == 2) {
                    SetLevel(capture, pins.select, start, at, true); // asserted late
                } else if (at < n) {
                    SetLevel(capture, pins.clock, at, at + 1, !LevelOf(capture, pins.clock, at));
                }
            }
        } else if (kind == 6 || kind == 7) {
            // Noise: the clock in runs of one to four samples, the data lines at random, the
            // select line changing now and then.
            const uint32_t end = s + Between(random, 1, 300);
            bool clock = (random() & 1u) != 0;
            bool select = (random() & 1u) != 0;
            uint32_t run = 0;
            for (; s < end; ++s) {
                if (run == 0) {
                    clock = !clock;
                    run = Between(random, 1, 4);
                }
                --run;
                if (Between(random, 0, 39) == 0) {
                    select = !select;
                }
                SetLevel(capture, pins.clock, s, s + 1, clock);
                SetLevel(capture, pins.mosi, s, s + 1, (random() & 1u) != 0);
                SetLevel(capture, pins.miso, s, s + 1, (random() & 1u) != 0);
                SetLevel(capture, pins.select, s, s + 1, select);
            }
        } else if (kind == 8) {
            const uint32_t line = Between(random, 0, 1) == 0 ? pins.clock : pins.select;
            const bool level = line == pins.clock ? !idle : false;
            SetLevel(capture, line, s, s + 1, level);
            s += 1;
        } else {
            SetLevel(capture, pins.mosi, s, n, (random() & 1u) != 0);
            SetLevel(capture, pins.miso, s, n, (random() & 1u) != 0);
        }
        const uint32_t gap = Between(random, 0, 3);
        s += gap == 0   ? 0
             : gap == 1 ? Between(random, 1, 8)
             : gap == 2 ? Between(random, 9, 63)
                        : 64 * Between(random, 1, 8) + Between(random, 0, 63);
    }
}

// Random traffic in every mode, both bit orders, with and without select, on MOSI, both lines
// and MISO, with the lines in different bytes of a five-byte sample and captures whose
// lengths are multiples of nothing. Every record equals the reference's, in order, all
// fields.
TEST_F(SpiDecoderTest, RandomTrafficMatchesAPerSampleReference) {
    // Clock, MOSI, MISO, select: bytes 0, 2, 4, 3, then 4, 0, 2, 2.
    constexpr SpiPins kLayouts[] = {{2, 17, 39, 28}, {37, 6, 20, 23}};
    constexpr uint32_t kFormats[] = {QUOR_FORMAT_HEX, QUOR_FORMAT_BINARY, QUOR_FORMAT_DECIMAL,
                                     QUOR_FORMAT_ASCII};
    const char* const lineNames[] = {"MOSI", "MOSI+MISO", "MISO"};
    std::mt19937 random(2024);
    uint32_t caseNumber = 0;
    size_t incompleteWords = 0;
    for (uint32_t modeNumber = 0; modeNumber < 4; ++modeNumber) {
        for (const bool lsbFirst : {false, true}) {
            for (const bool withSelect : {true, false}) {
                for (uint32_t lines = 0; lines < 3; ++lines) {
                    const SpiPins& layout = kLayouts[caseNumber % 2];
                    const uint32_t format = kFormats[caseNumber % 4];
                    ++caseNumber;
                    const SpiTiming mode{modeNumber / 2, modeNumber % 2, lsbFirst, 0, 0, 0, 0};
                    const SpiPins used{layout.clock, lines == 2 ? kNoLine : layout.mosi,
                                       lines == 0 ? kNoLine : layout.miso,
                                       withSelect ? layout.select : kNoLine};
                    const uint32_t sampleCount =
                        64 * Between(random, 100, 160) + Between(random, 0, 6) - 3;
                    SCOPED_TRACE("mode " + std::to_string(modeNumber) +
                                 (lsbFirst ? " LSB" : " MSB") + (withSelect ? " select " : " ") +
                                 lineNames[lines] + " format " + std::to_string(format) +
                                 " samples " + std::to_string(sampleCount));

                    TestCapture capture = MakeCapture(40, sampleCount, 1000000);
                    SetSpiIdle(capture, layout, mode);
                    WriteRandomTraffic(capture, layout, mode, random,
                                       Between(random, 0, 1) == 0 ? 0 : Between(random, 1, 3));
                    ConfigureSpi(used, mode, format);
                    const Interpretation decoded = Interpret(capture);
                    ASSERT_EQ(decoded.result, QUOR_OK);
                    const std::vector<ReferenceWord> expected =
                        ReferenceWords(capture, used, mode, format);
                    EXPECT_GT(expected.size(), 10u);
                    for (size_t i = 0; i < std::min(expected.size(), decoded.records.size()); ++i) {
                        const DecodedRecord& record = decoded.records[i];
                        const ReferenceWord& word = expected[i];
                        SCOPED_TRACE("record " + std::to_string(i) + ": " + Describe(record));
                        ASSERT_EQ(record.type, word.type);
                        ASSERT_EQ(record.channel, word.channel);
                        ASSERT_EQ(ValueOf(record), word.value);
                        ASSERT_EQ(StartOf(record), word.start);
                        ASSERT_EQ(LengthOf(record), word.length);
                        ASSERT_EQ(record.color, kColor);
                        ASSERT_EQ(record.text, format);
                        incompleteWords += word.type == QUOR_RECORD_INCOMPLETE_WORD ? 1 : 0;
                    }
                    ASSERT_EQ(decoded.records.size(), expected.size());
                }
            }
        }
    }
    // The traffic reached the words cut short, not only whole ones.
    EXPECT_GT(incompleteWords, 100u);
}

} // namespace
