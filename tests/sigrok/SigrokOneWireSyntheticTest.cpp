// 1-Wire captures made here, decoded by our library and by sigrok-cli's onewire_link: random
// traffic at standard and overdrive speed, at timings inside the standard's figures where
// both decoders read alike (see OneWireCompare.h for where they differ on purpose).
#include "OneWireCompare.h"
#include "OneWireLines.h"
#include "SigrokFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Ranges in microseconds, inside what both decoders accept: sigrok-cli takes a reset from
// tRSTL min exactly, a presence only when it starts before tPDH max and warns outside tPDH
// and tPDL; its slots last tSLOT min, a 0 is shorter than tW0L max, and in overdrive a low
// lasts 1 us and the recovery after it 1 us.
struct TrafficRanges {
    OneWireRanges pulses;
    double recovery[2]; // from a slot's release to the next slot's fall, at least
    bool ringing;       // 1 us of ringing low after some releases, before the sampling point
};

const TrafficRanges kStandardRanges{
    {{481, 950}, {16, 55}, {61, 235}, {482, 600}, {1, 12}, {18, 115}, {62, 120}}, {2, 10}, true};
const TrafficRanges kOverdriveRanges{
    {{49, 79}, {2.1, 5.5}, {8.2, 23.5}, {49, 60}, {1.05, 1.5}, {2.5, 15.5}, {6.2, 16}},
    {1.1, 2.5},
    false};

struct SyntheticCase {
    const char* name;
    bool overdrive;
    uint32_t sampleRate;
};

void PrintTo(const SyntheticCase& c, std::ostream* out) {
    *out << c.name;
}

using SigrokOneWireTest = SigrokFixtureOf<::testing::TestWithParam<SyntheticCase>>;

TEST_P(SigrokOneWireTest, RandomTrafficDecodesAlike) {
    const SyntheticCase& c = GetParam();
    const TrafficRanges& ranges = c.overdrive ? kOverdriveRanges : kStandardRanges;
    const uint32_t rate = c.sampleRate;
    std::mt19937 random(rate + (c.overdrive ? 1 : 0));
    const auto pick = [&](const double(&range)[2]) {
        return PickOneWireSamples(range, rate, random);
    };
    const auto chance = [&](uint32_t percent) { return random() % 100 < percent; };
    const uint32_t sampleCount = OneWireSamples(c.overdrive ? 6000 : 60000, rate);
    TestCapture capture = MakeCapture(1, sampleCount, rate);
    SetLevel(capture, 0, 0, sampleCount, true);
    const uint32_t sampling = OneWireSamplingOffset(rate, c.overdrive);
    // Room at the end for a reset and the whole of sigrok-cli's presence window after it.
    const uint32_t endRoom = OneWireSamples(c.overdrive ? 150 : 1500, rate);
    uint32_t at = OneWireSamples(c.overdrive ? 20 : 200, rate);
    uint32_t bitsSinceReset = 0;
    while (at + endRoom < sampleCount) {
        // Mostly whole bytes; now and then a reset after a few bits.
        const bool reset =
            bitsSinceReset == 0 ? chance(30) : chance(bitsSinceReset % 8 == 0 ? 8 : 2);
        if (reset) {
            const uint32_t resetLow = pick(ranges.pulses.resetLow);
            WriteOneWireLow(capture, 0, at, resetLow);
            if (chance(80)) {
                WriteOneWireLow(capture, 0, at + resetLow + pick(ranges.pulses.presenceDelay),
                                pick(ranges.pulses.presenceLow));
            }
            at += resetLow + pick(ranges.pulses.resetHigh);
            bitsSinceReset = 0;
            continue;
        }
        const bool one = chance(50);
        // Now and then a low that ends just after or just at the sampling point.
        const bool edge = chance(15);
        const uint32_t low = one ? (edge ? sampling : pick(ranges.pulses.oneLow))
                                 : (edge ? sampling + 1 : pick(ranges.pulses.zeroLow));
        WriteOneWireLow(capture, 0, at, low);
        const uint32_t glitch = OneWireSamples(1, rate);
        if (one && ranges.ringing && chance(5) && low + 1 + glitch < sampling) {
            WriteOneWireLow(capture, 0, at + low + 1, glitch);
        }
        at += std::max(pick(ranges.pulses.slot), low + pick(ranges.recovery));
        ++bitsSinceReset;
    }
    ConfigureOneWire(0, c.overdrive, QUOR_FORMAT_BINARY);
    QUOR_EXP_setInterpreter(kOneWireInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);

    const std::string decoder =
        std::string("onewire_link:owr=OW") + (c.overdrive ? ":overdrive=yes" : "");
    const std::vector<Annotation> theirs = Sigrok(capture, {"OW"}, decoder, "onewire_link");
    const std::vector<OneWireUnit> units = SigrokOneWireUnits(theirs, capture, 0, sampling);
    EXPECT_GT(units.size(), 30u);
    ExpectSameOneWireUnits(OurOneWireUnits(ours.records, 1), units);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SigrokOneWireTest,
                         ::testing::Values(SyntheticCase{"StandardAt1MHz", false, 1000000},
                                           SyntheticCase{"StandardAt2_5MHz", false, 2500000},
                                           SyntheticCase{"OverdriveAt10MHz", true, 10000000},
                                           SyntheticCase{"OverdriveAt5MHz", true, 5000000}),
                         [](const ::testing::TestParamInfo<SyntheticCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
