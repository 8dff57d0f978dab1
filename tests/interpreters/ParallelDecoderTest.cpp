// The Parallel interpreter through the public functions: the bus without a clock and on each
// kind of clock edge, any choice and order of data lines, display formats, a bus changing at
// every sample, and bad set-ups.
#include "ParallelLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kColor = 4;
constexpr uint32_t kChannels = 16;

class ParallelDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLibrary();
        QUOR_EXP_setInterpreter(kParallelInterpreterNumber, 1, kColor);
    }
    void TearDown() override { ResetLibrary(); }
};

constexpr uint32_t N = kNoLine;

// D0 ... D7 on channels 0 ... 7, clock on channel 15.
constexpr ParallelPins kEightLines{{0, 1, 2, 3, 4, 5, 6, 7}, N};
constexpr ParallelPins kEightLinesClocked{{0, 1, 2, 3, 4, 5, 6, 7}, 15};
constexpr uint32_t kClockLine = 15;

std::string Hex(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// --- the edge cases, one table ---

struct Unit {
    uint32_t start;
    uint32_t length;
    const char* value;
};

struct Stretch {
    uint32_t from; // the bus holds `value` from here to the next stretch or the end
    uint32_t value;
};

struct EdgeCase {
    const char* name;
    ParallelPins pins;
    uint32_t clockSelection;
    uint32_t format;
    uint32_t sampleCount;
    std::vector<Stretch> bus;
    bool clockStartsHigh;
    std::vector<uint32_t> clockToggles;
    // Channels outside the bus that toggle every third sample: they are no part of it.
    std::vector<uint32_t> noise;
    uint8_t channel; // every record's
    std::vector<Unit> expected;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.name;
}

class ParallelEdgeCaseTest : public ParallelDecoderTest,
                             public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ParallelEdgeCaseTest, GivesExactlyTheExpectedRecords) {
    const EdgeCase& c = GetParam();
    TestCapture capture = MakeCapture(kChannels, c.sampleCount, 1000000);
    for (uint32_t channel : c.noise) {
        for (uint32_t s = 0; s < c.sampleCount; ++s) {
            SetLevel(capture, channel, s, s + 1, (s / 3) % 2 == 1);
        }
    }
    // The clock first: where it is also a data line, the bus values decide its levels.
    if (c.pins.clock != N) {
        bool level = c.clockStartsHigh;
        uint32_t from = 0;
        for (uint32_t toggle : c.clockToggles) {
            SetLevel(capture, c.pins.clock, from, toggle, level);
            level = !level;
            from = toggle;
        }
        SetLevel(capture, c.pins.clock, from, c.sampleCount, level);
    }
    for (size_t i = 0; i < c.bus.size(); ++i) {
        const uint32_t to = i + 1 < c.bus.size() ? c.bus[i + 1].from : c.sampleCount;
        SetBusValue(capture, c.pins, c.bus[i].from, to, c.bus[i].value);
    }
    ConfigureParallel(c.pins, c.clockSelection, c.format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    ASSERT_EQ(decoded.records.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const DecodedRecord& record = decoded.records[i];
        SCOPED_TRACE(Describe(record));
        EXPECT_EQ(record.type, QUOR_RECORD_DATA);
        EXPECT_EQ(record.text, c.format);
        EXPECT_EQ(record.color, kColor);
        EXPECT_EQ(record.channel, c.channel);
        EXPECT_EQ(StartOf(record), c.expected[i].start);
        EXPECT_EQ(LengthOf(record), c.expected[i].length);
        EXPECT_EQ(ValueOf(record), c.expected[i].value);
    }
}

// Clock toggles of the clocked cases: rises at 10 and 30, falls at 20 (idle low); the bus
// changes exactly at the edge at 10 (the edge's own sample counts) and at 25 between edges.
const std::vector<uint32_t> kToggles{10, 20, 30};
const std::vector<Stretch> kClockedBus{{0, 0x11}, {10, 0x22}, {25, 0x33}, {30, 0x44}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelEdgeCaseTest,
    ::testing::Values(
        EdgeCase{"ConstantBusIsOneRecord",
                 kEightLines,
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 100,
                 {{0, 0x5A}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 100, "5A"}}},
        EdgeCase{"OneSampleCapture",
                 kEightLines,
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 1,
                 {{0, 0x81}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 1, "81"}}},
        EdgeCase{"FirstStretchFromSampleZeroLastToTheEnd",
                 kEightLines,
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 20,
                 {{0, 0x01}, {5, 0x02}, {19, 0x03}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 5, "01"}, {5, 14, "02"}, {19, 1, "03"}}},
        EdgeCase{"ChangesAtLevelWordBoundaries",
                 kEightLines,
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 200,
                 {{0, 0x00}, {63, 0x01}, {64, 0x02}, {127, 0x03}, {128, 0x04}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 63, "00"}, {63, 1, "01"}, {64, 63, "02"}, {127, 1, "03"}, {128, 72, "04"}}},
        EdgeCase{"ValueRepeatedOnOtherLinesIsOneStretch",
                 kEightLines,
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 30,
                 {{0, 0x0F}, {10, 0x0F}, {20, 0xF0}},
                 false,
                 {},
                 {8, 9},
                 1,
                 {{0, 20, "0F"}, {20, 10, "F0"}}},
        EdgeCase{"UnsetLinesInTheMiddleReadZero",
                 ParallelPins{{0, N, 2, N, N, N, N, 7}, N},
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 40,
                 {{0, 0xFF}, {10, 0x7A}, {20, 0x80}, {30, 0x04}},
                 false,
                 {},
                 {1, 3, 4, 5, 6},
                 1,
                 {{0, 10, "85"}, {10, 10, "00"}, {20, 10, "80"}, {30, 10, "04"}}},
        EdgeCase{"LinesInAnyOrderOfChannels",
                 ParallelPins{{9, 3, 14, 0, 11, 6, 12, 1}, N},
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 30,
                 {{0, 0x01}, {10, 0x80}, {20, 0x5C}},
                 false,
                 {},
                 {2, 4},
                 10,
                 {{0, 10, "01"}, {10, 10, "80"}, {20, 10, "5C"}}},
        EdgeCase{"ChannelIsTheLowestSetDataLine",
                 ParallelPins{{N, 12, 4, N, N, N, N, N}, N},
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 20,
                 {{0, 0x02}, {10, 0x04}},
                 false,
                 {},
                 {},
                 13,
                 {{0, 10, "02"}, {10, 10, "04"}}},
        EdgeCase{"OneLineAlone",
                 ParallelPins{{N, N, N, N, N, 5, N, N}, N},
                 kParallelRising,
                 QUOR_FORMAT_BINARY,
                 20,
                 {{0, 0x00}, {7, 0x20}, {8, 0x00}},
                 false,
                 {},
                 {0, 7},
                 6,
                 {{0, 7, "000000"}, {7, 1, "100000"}, {8, 12, "000000"}}},
        EdgeCase{"RisingEdges",
                 kEightLinesClocked,
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 50,
                 kClockedBus,
                 false,
                 kToggles,
                 {},
                 1,
                 {{10, 20, "22"}, {30, 20, "44"}}},
        EdgeCase{"FallingEdges",
                 kEightLinesClocked,
                 kParallelFalling,
                 QUOR_FORMAT_HEX,
                 50,
                 kClockedBus,
                 false,
                 kToggles,
                 {},
                 1,
                 {{20, 30, "22"}}},
        EdgeCase{"BothEdges",
                 kEightLinesClocked,
                 kParallelBothEdges,
                 QUOR_FORMAT_HEX,
                 50,
                 kClockedBus,
                 false,
                 kToggles,
                 {},
                 1,
                 {{10, 10, "22"}, {20, 10, "22"}, {30, 20, "44"}}},
        EdgeCase{"ClockWithoutEdgesGivesNothing",
                 kEightLinesClocked,
                 kParallelBothEdges,
                 QUOR_FORMAT_HEX,
                 50,
                 kClockedBus,
                 true,
                 {},
                 {},
                 1,
                 {}},
        EdgeCase{"ClockHighFromTheFirstSampleIsNoEdge",
                 kEightLinesClocked,
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 50,
                 kClockedBus,
                 true,
                 {10, 20},
                 {},
                 1,
                 {{20, 30, "22"}}},
        EdgeCase{"EdgeAtTheLastSample",
                 kEightLinesClocked,
                 kParallelFalling,
                 QUOR_FORMAT_HEX,
                 50,
                 {{0, 0x01}, {49, 0x02}},
                 false,
                 {5, 49},
                 {},
                 1,
                 {{49, 1, "02"}}},
        EdgeCase{"EdgesAtLevelWordBoundaries",
                 kEightLinesClocked,
                 kParallelBothEdges,
                 QUOR_FORMAT_HEX,
                 200,
                 {{0, 0x01}, {64, 0x02}, {128, 0x03}},
                 false,
                 {63, 64, 127, 128},
                 {},
                 1,
                 {{63, 1, "01"}, {64, 63, "02"}, {127, 1, "02"}, {128, 72, "03"}}},
        EdgeCase{"ClockIsAlsoADataLine",
                 ParallelPins{{0, 1, N, N, N, N, N, N}, 0},
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 12,
                 {{0, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 1}, {10, 0}, {11, 1}},
                 false,
                 {},
                 {},
                 1,
                 {{2, 4, "01"}, {6, 5, "03"}, {11, 1, "01"}}},
        EdgeCase{"BinaryHasADigitForEachLineUpToTheHighest",
                 ParallelPins{{0, 1, 2, 3, N, N, N, N}, N},
                 kParallelRising,
                 QUOR_FORMAT_BINARY,
                 20,
                 {{0, 0x0A}, {10, 0x01}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 10, "1010"}, {10, 10, "0001"}}},
        EdgeCase{"BinaryWithUnsetLinesInTheMiddle",
                 ParallelPins{{0, N, 2, N, N, N, N, 7}, N},
                 kParallelRising,
                 QUOR_FORMAT_BINARY,
                 20,
                 {{0, 0x85}, {10, 0x04}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 10, "10000101"}, {10, 10, "00000100"}}},
        EdgeCase{"HexOfANarrowBusHasTwoDigits",
                 ParallelPins{{0, 1, 2, 3, N, N, N, N}, N},
                 kParallelRising,
                 QUOR_FORMAT_HEX,
                 20,
                 {{0, 0x0A}, {10, 0x0F}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 10, "0A"}, {10, 10, "0F"}}},
        EdgeCase{"Decimal",
                 kEightLines,
                 kParallelRising,
                 QUOR_FORMAT_DECIMAL,
                 30,
                 {{0, 0x00}, {10, 0x85}, {20, 0xFF}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 10, "0"}, {10, 10, "133"}, {20, 10, "255"}}},
        EdgeCase{"Ascii",
                 kEightLines,
                 kParallelRising,
                 QUOR_FORMAT_ASCII,
                 30,
                 {{0, 0x41}, {10, 0x07}, {20, 0x7F}},
                 false,
                 {},
                 {},
                 1,
                 {{0, 10, "A"}, {10, 10, "07"}, {20, 10, "7F"}}}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// --- bad set-ups ---

struct RefusedCase {
    const char* name;
    ParallelPins pins;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class ParallelRefusedTest : public ParallelDecoderTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ParallelRefusedTest, SlotDecodesNothingWhileOtherSlotsStillDecode) {
    const RefusedCase& c = GetParam();
    TestCapture capture = MakeCapture(kChannels, 2000, 100000);
    SetBusValue(capture, kEightLines, 100, 200, 0x3C);
    // A UART slot on a line of its own.
    const uint32_t rx = 13;
    const UartFormat format{9600, 8, 1, 2};
    SetLevel(capture, rx, 0, capture.info.sampleCount, true);
    WriteUartFrame(capture, rx, format, 50, 0xE7);
    ConfigureUart(rx, kNoLine, format);
    QUOR_EXP_setInterpreter(kUartInterpreterNumber, 2, 2);
    ConfigureParallel(c.pins);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_ERR_INCONSISTENT_CONFIGURATION);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].channel, rx + 1);
    EXPECT_EQ(ValueOf(decoded.records[0]), "E7");
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, ParallelRefusedTest,
    ::testing::Values(RefusedCase{"NoLineAtAll", {{N, N, N, N, N, N, N, N}, N}},
                      RefusedCase{"ClockButNoDataLine", {{N, N, N, N, N, N, N, N}, 3}},
                      RefusedCase{"ClockBeyondTheCapture", {{0, 1, 2, 3, 4, 5, 6, 7}, kChannels}},
                      RefusedCase{"D0BeyondTheCapture", {{kChannels, 1, N, N, N, N, N, N}, N}},
                      RefusedCase{"D7BeyondTheCapture", {{0, N, N, N, N, N, N, 40}, N}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// --- a bus changing at every sample ---

// The record store holds one record a sample over the test run's 5,000,000 samples.
TEST_F(ParallelDecoderTest, BusChangingAtEverySampleGivesOneRecordASample) {
    constexpr uint32_t kSamples = 5000000;
    TestCapture capture = MakeCapture(8, kSamples, 1000000);
    for (uint32_t s = 0; s < kSamples; ++s) {
        capture.bytes[s] = static_cast<uint8_t>(s * 7 + 1); // odd steps: every sample differs
    }
    ConfigureParallel(kEightLines);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    ASSERT_EQ(decoded.records.size(), kSamples);
    for (uint32_t s = 0; s < kSamples; ++s) {
        const DecodedRecord& record = decoded.records[s];
        ASSERT_EQ(StartOf(record), s) << Describe(record);
        ASSERT_EQ(LengthOf(record), 1u) << Describe(record);
        ASSERT_EQ(ValueOf(record), Hex(capture.bytes[s])) << Describe(record);
    }
}

// --- against a per-sample reference ---

struct ReferenceUnit {
    uint32_t start;
    uint32_t length;
    std::string value;
};

// The bus read sample by sample: its value is the levels of the set data lines, D i as bit
// i. Without a clock a unit begins at sample 0 and wherever the value differs from the
// sample before; with one, at every sample whose clock level differs from the sample before
// in the selected direction. Each unit lasts until the next one begins or the capture ends.
std::vector<ReferenceUnit> ReferenceUnits(const TestCapture& capture, const ParallelPins& pins,
                                          uint32_t selection) {
    const uint32_t n = capture.info.sampleCount;
    const auto busValue = [&](uint32_t s) {
        uint32_t value = 0;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if (pins.data[bit] != N && LevelOf(capture, pins.data[bit], s)) {
                value += 1u << bit;
            }
        }
        return value;
    };
    std::vector<uint32_t> starts;
    for (uint32_t s = 0; s < n; ++s) {
        bool begins;
        if (pins.clock == N) {
            begins = s == 0 || busValue(s) != busValue(s - 1);
        } else {
            const bool now = s > 0 && LevelOf(capture, pins.clock, s);
            const bool before = s > 0 && LevelOf(capture, pins.clock, s - 1);
            const bool rose = s > 0 && now && !before;
            const bool fell = s > 0 && !LevelOf(capture, pins.clock, s) && before;
            begins = selection == kParallelRising    ? rose
                     : selection == kParallelFalling ? fell
                                                     : rose || fell;
        }
        if (begins) {
            starts.push_back(s);
        }
    }
    std::vector<ReferenceUnit> units;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint32_t end = i + 1 < starts.size() ? starts[i + 1] : n;
        units.push_back(ReferenceUnit{starts[i], end - starts[i], Hex(busValue(starts[i]))});
    }
    return units;
}

// Random captures: widths of one to five bytes a sample; one to eight data lines on random
// distinct channels in random order, some left unset; no clock or a clock of a random kind,
// now and then on one of the data lines; every channel of the capture switching with a run
// length of its own, from every sample to thousands of samples (several quiet level words).
TEST_F(ParallelDecoderTest, RandomTrafficMatchesAPerSampleReference) {
    std::mt19937 random(20261221);
    const uint32_t channelCounts[] = {3, 8, 16, 40};
    const uint32_t meanRuns[] = {1, 2, 7, 64, 1500};
    size_t totalUnits = 0;
    for (int round = 0; round < 80; ++round) {
        const uint32_t channels = channelCounts[random() % std::size(channelCounts)];
        const uint32_t sampleCount = round % 10 == 0 ? 1 + static_cast<uint32_t>(random() % 130)
                                                     : 1 + static_cast<uint32_t>(random() % 20000);
        TestCapture capture = MakeCapture(channels, sampleCount, 1000000);
        for (uint32_t channel = 0; channel < channels; ++channel) {
            SetRandomRuns(capture, channel, 2 * meanRuns[random() % std::size(meanRuns)], random);
        }
        std::vector<uint32_t> order(channels);
        for (uint32_t c = 0; c < channels; ++c) {
            order[c] = c;
        }
        std::shuffle(order.begin(), order.end(), random);
        ParallelPins pins{{N, N, N, N, N, N, N, N}, N};
        const uint32_t lineCount = 1 + static_cast<uint32_t>(random() % std::min(8u, channels));
        std::vector<uint32_t> bits{0, 1, 2, 3, 4, 5, 6, 7};
        std::shuffle(bits.begin(), bits.end(), random);
        for (uint32_t i = 0; i < lineCount; ++i) {
            pins.data[bits[i]] = order[i];
        }
        const uint32_t clockChoice = static_cast<uint32_t>(random() % 4);
        const uint32_t selection = 1 + static_cast<uint32_t>(random() % 3);
        if (clockChoice == 1) {
            pins.clock = order[0]; // one of the data lines
        } else if (clockChoice >= 2) {
            pins.clock = order[channels - 1];
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(lineCount) +
                     " lines, clock " + std::to_string(pins.clock) + " selection " +
                     std::to_string(selection) + ", " + std::to_string(sampleCount) + " samples");
        ConfigureParallel(pins, selection);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        const std::vector<ReferenceUnit> expected = ReferenceUnits(capture, pins, selection);
        ASSERT_EQ(decoded.records.size(), expected.size());
        uint32_t lowest = 0;
        while (pins.data[lowest] == N) {
            ++lowest;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            const DecodedRecord& record = decoded.records[i];
            ASSERT_EQ(StartOf(record), expected[i].start) << i << ": " << Describe(record);
            ASSERT_EQ(LengthOf(record), expected[i].length) << i << ": " << Describe(record);
            ASSERT_EQ(ValueOf(record), expected[i].value) << i << ": " << Describe(record);
            ASSERT_EQ(record.channel, pins.data[lowest] + 1) << i << ": " << Describe(record);
            ASSERT_EQ(record.type, QUOR_RECORD_DATA);
            ASSERT_EQ(record.color, kColor);
        }
        totalUnits += expected.size();
    }
    EXPECT_GT(totalUnits, 100000u);
}

} // namespace
