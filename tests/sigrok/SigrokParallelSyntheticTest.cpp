// Parallel buses made here, decoded by our library and by sigrok-cli: without a clock and on
// each kind of clock edge, eight lines or a few with gaps, on channels in any order.
#include "ParallelCompare.h"
#include "ParallelLines.h"
#include "SigrokFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t N = kNoLine;

struct SyntheticCase {
    const char* name;
    uint32_t sampleRate;
    uint32_t channelCount;
    ParallelPins pins; // 0-based channels
    uint32_t clockSelection;
    uint32_t meanRun; // mean samples between two changes of a line
};

void PrintTo(const SyntheticCase& c, std::ostream* out) {
    *out << c.name;
}

using SigrokParallelTest = SigrokFixtureOf<::testing::TestWithParam<SyntheticCase>>;

// Every channel switches at random, each data line and the clock with run lengths around
// the case's mean (the clock's a little longer), so that bus changes fall on clock edges,
// beside them and between them.
TestCapture RandomCapture(const SyntheticCase& c, std::mt19937& random) {
    TestCapture capture = MakeCapture(c.channelCount, 20000, c.sampleRate);
    for (uint32_t channel = 0; channel < c.channelCount; ++channel) {
        SetRandomRuns(capture, channel, 2 * (channel == c.pins.clock ? c.meanRun + 2 : c.meanRun),
                      random);
    }
    return capture;
}

// Literal and number appended, not added: GCC 12 warns wrongly about an overlapping copy
// in `"D" + std::to_string(bit)`.
std::string DataName(uint32_t bit) {
    std::string name = "D";
    name += std::to_string(bit);
    return name;
}

// Channel names of the session file: the data lines D0 ... D7, the clock CLK (unless it is
// also a data line), the rest by index.
std::vector<std::string> ChannelNames(const SyntheticCase& c) {
    std::vector<std::string> names(c.channelCount);
    for (uint32_t i = 0; i < c.channelCount; ++i) {
        names[i] = std::to_string(i);
        names[i].insert(0, 1, 'X');
    }
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (c.pins.data[bit] != N) {
            names[c.pins.data[bit]] = DataName(bit);
        }
    }
    if (c.pins.clock != N && names[c.pins.clock][0] == 'X') {
        names[c.pins.clock] = "CLK";
    }
    return names;
}

// sigrok-cli's -P argument for the case, on `edge` ("rising" or "falling") when clocked.
std::string DecoderArgument(const SyntheticCase& c, const std::vector<std::string>& names,
                            const char* edge) {
    std::string argument = "parallel";
    if (c.pins.clock != N) {
        argument += ":clk=";
        argument += names[c.pins.clock];
        argument += ":clock_edge=";
        argument += edge;
    }
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (c.pins.data[bit] != N) {
            argument += ":d";
            argument += std::to_string(bit);
            argument += "=";
            argument += DataName(bit);
        }
    }
    return argument;
}

TEST_P(SigrokParallelTest, BusValuesDecodeAlike) {
    const SyntheticCase& c = GetParam();
    std::mt19937 random(c.sampleRate + c.channelCount * 7 + c.clockSelection * 131 + c.meanRun);
    const TestCapture capture = RandomCapture(c, random);
    ConfigureParallel(c.pins, c.clockSelection);
    QUOR_EXP_setInterpreter(kParallelInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);
    uint32_t lowest = 0;
    while (c.pins.data[lowest] == N) {
        ++lowest;
    }
    const std::vector<BusValue> ourValues =
        OurBusValues(ours.records, static_cast<uint8_t>(c.pins.data[lowest] + 1));
    ASSERT_EQ(ourValues.size(), ours.records.size());

    const std::vector<std::string> names = ChannelNames(c);
    const fs::path session = scratch / "parallel.sr";
    WriteSessionFile(session, capture, names);
    const auto decode = [&](const char* edge) {
        std::string error;
        const std::vector<Annotation> annotations = DecodeParallelWithSigrok(
            session, scratch, DecoderArgument(c, names, edge), "parallel=items", error);
        EXPECT_EQ(error, "");
        return SigrokBusValues(annotations);
    };
    std::vector<BusValue> theirs;
    BusSampling sampling = BusSampling::kOneEdgeKind;
    if (c.pins.clock == N) {
        sampling = BusSampling::kUnclocked;
        theirs = decode("rising");
    } else if (c.clockSelection == kParallelBothEdges) {
        // sigrok-cli takes one kind of edge at a time: both kinds are its two runs merged.
        sampling = BusSampling::kBothEdges;
        theirs = MergeBusValues(decode("rising"), decode("falling"));
    } else {
        theirs = decode(c.clockSelection == kParallelRising ? "rising" : "falling");
    }
    EXPECT_GT(theirs.size(), 500u);
    ExpectSameBusValues(ourValues, theirs, sampling);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, SigrokParallelTest,
    ::testing::Values(
        SyntheticCase{"EightLinesNoClock", 1000000, 8, {{0, 1, 2, 3, 4, 5, 6, 7}, N}, 1, 40},
        SyntheticCase{
            "ShuffledLinesNoClock", 24000000, 16, {{9, 3, 14, 0, 11, 6, 12, 1}, N}, 1, 60},
        SyntheticCase{"GapsNoClock", 2000000, 8, {{5, N, 1, N, N, N, N, 3}, N}, 1, 20},
        SyntheticCase{"OneLineNoClock", 1000000, 8, {{N, N, N, 6, N, N, N, N}, N}, 1, 9},
        SyntheticCase{"RisingEightLines",
                      1000000,
                      16,
                      {{8, 9, 10, 11, 12, 13, 14, 15}, 2},
                      kParallelRising,
                      7},
        SyntheticCase{"FallingFourLinesShuffled",
                      16000000,
                      24,
                      {{20, 3, 17, 9, N, N, N, N}, 12},
                      kParallelFalling,
                      5},
        SyntheticCase{"RisingGaps", 4000000, 8, {{0, N, 2, N, N, N, N, 7}, 4}, kParallelRising, 6},
        SyntheticCase{
            "FallingClockIsD0", 1000000, 8, {{0, 1, 2, 3, N, N, N, N}, 0}, kParallelFalling, 4},
        SyntheticCase{"BothEdgesEightLines",
                      1000000,
                      16,
                      {{7, 6, 5, 4, 3, 2, 1, 0}, 15},
                      kParallelBothEdges,
                      8},
        SyntheticCase{
            "BothEdgesGaps", 8000000, 24, {{16, N, 2, N, N, N, N, 23}, 10}, kParallelBothEdges, 3}),
    [](const ::testing::TestParamInfo<SyntheticCase>& info) { return info.param.name; });

} // namespace
