// The 1-Wire interpreter through the public functions: random traffic against a reader that
// walks the capture sample by sample, the timing limits and odd pulses, display formats and
// refused set-ups.
#include "OneWireLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kColor = 5;
constexpr uint32_t kData = 2; // 0-based: records carry channel 3

class OneWireDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLibrary();
        QUOR_EXP_setInterpreter(kOneWireInterpreterNumber, 1, kColor);
    }
    void TearDown() override { ResetLibrary(); }
};

TestCapture IdleCapture(uint32_t sampleCount, uint32_t sampleRate) {
    TestCapture capture = MakeCapture(8, sampleCount, sampleRate);
    SetLevel(capture, kData, 0, sampleCount, true);
    return capture;
}

// One record as it must read (hex display format).
struct Unit {
    uint8_t type;
    std::string value;
    uint32_t start;
    uint32_t length;
};

std::string Hex(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string DescribeUnit(const Unit& unit) {
    return "{type " + std::to_string(unit.type) + " value '" + unit.value + "' start " +
           std::to_string(unit.start) + " length " + std::to_string(unit.length) + "}";
}

void ExpectRecords(const std::vector<DecodedRecord>& records, const std::vector<Unit>& expected) {
    const size_t common = std::min(records.size(), expected.size());
    for (size_t i = 0; i < common; ++i) {
        const DecodedRecord& record = records[i];
        const Unit& unit = expected[i];
        SCOPED_TRACE("record " + std::to_string(i) + ": " + Describe(record) + ", expected " +
                     DescribeUnit(unit));
        EXPECT_EQ(record.type, unit.type);
        EXPECT_EQ(ValueOf(record), unit.value);
        EXPECT_EQ(StartOf(record), unit.start);
        EXPECT_EQ(LengthOf(record), unit.length);
        EXPECT_EQ(record.channel, kData + 1);
        EXPECT_EQ(record.color, kColor);
        if (::testing::Test::HasFailure()) {
            return; // the first difference tells; the rest follow from it
        }
    }
    EXPECT_EQ(records.size(), expected.size());
    for (size_t i = common; i < expected.size(); ++i) {
        ADD_FAILURE() << "missing " << DescribeUnit(expected[i]);
    }
    for (size_t i = common; i < records.size(); ++i) {
        ADD_FAILURE() << "extra " << Describe(records[i]);
    }
}

// --- the reference: a reader walking the capture sample by sample ---

// The standard's figures as this reader applies them, in tenths of a microsecond.
struct ReaderFigures {
    uint64_t reset;          // low at least this long: reset (480 us less a fifth)
    uint64_t presenceStart;  // presence starts at most this long after the release (tMSP max)
    uint64_t presenceLength; // and lasts at least this long (tPDL min less a fifth)
    uint64_t answer;         // lows starting sooner than this after the release answer it
    uint64_t sampling;       // a slot's bit: the last sample sooner than this after its fall
};

ReaderFigures FiguresFor(bool overdrive) {
    return overdrive ? ReaderFigures{384, 100, 64, 384, 20}
                     : ReaderFigures{3840, 750, 480, 3840, 150};
}

// Whether `samples` samples at `rate` span at least / at most `tenths` tenths of a
// microsecond.
bool AtLeast(uint64_t samples, uint32_t rate, uint64_t tenths) {
    return samples * 10000000u >= tenths * rate;
}
bool AtMost(uint64_t samples, uint32_t rate, uint64_t tenths) {
    return samples * 10000000u <= tenths * rate;
}

std::vector<Unit> ReadReference(const TestCapture& capture, bool overdrive) {
    const ReaderFigures figures = FiguresFor(overdrive);
    const uint32_t rate = capture.settings.sampleRate;
    const uint32_t count = capture.info.sampleCount;
    const auto low = [&](uint32_t t) { return !LevelOf(capture, kData, t); };
    uint32_t sampling = 0;
    while (!AtLeast(sampling + 1, rate, figures.sampling)) {
        ++sampling;
    }

    std::vector<Unit> units;
    uint32_t bits = 0, value = 0, wordStart = 0, wordLast = 0;
    const auto flushWord = [&] {
        if (bits > 0) {
            units.push_back(
                {QUOR_RECORD_INCOMPLETE_WORD, Hex(value), wordStart, wordLast - wordStart + 1});
        }
        bits = value = 0;
    };
    bool resetOpen = false, present = false;
    uint32_t resetStart = 0, resetRise = 0, presenceLast = 0;
    const auto closeReset = [&] {
        if (present) {
            units.push_back(
                {QUOR_RECORD_RESET_PRESENCE, "RP", resetStart, presenceLast - resetStart + 1});
        } else {
            units.push_back(
                {QUOR_RECORD_RESET_NO_PRESENCE, "R", resetStart, resetRise - resetStart});
        }
        resetOpen = false;
    };

    uint32_t t = 0;
    while (t < count) {
        const bool falls = low(t) && (t == 0 || !low(t - 1));
        if (!falls) {
            ++t;
            continue;
        }
        const uint32_t fall = t;
        uint32_t rise = fall;
        while (rise < count && low(rise)) {
            ++rise;
        }
        const bool isReset = AtLeast(rise - fall, rate, figures.reset);
        if (resetOpen) {
            const uint32_t after = fall - resetRise;
            if (!isReset && !AtLeast(after, rate, figures.answer)) {
                if (!present && AtMost(after, rate, figures.presenceStart) &&
                    AtLeast(rise - fall, rate, figures.presenceLength)) {
                    present = true;
                    presenceLast = rise - 1;
                }
                t = rise;
                continue;
            }
            closeReset();
        }
        if (isReset) {
            flushWord();
            resetOpen = true;
            present = false;
            resetStart = fall;
            resetRise = rise;
            t = rise;
            continue;
        }
        if (fall == 0) {
            t = rise; // low since before the capture and no reset: not a slot
            continue;
        }
        const uint32_t point = fall + sampling;
        if (point >= count) {
            break;
        }
        if (bits == 0) {
            wordStart = fall;
        }
        value |= (low(point) ? 0u : 1u) << bits;
        ++bits;
        wordLast = std::max(point, rise - 1);
        if (bits == 8) {
            units.push_back({QUOR_RECORD_DATA, Hex(value), wordStart, wordLast - wordStart + 1});
            bits = value = 0;
        }
        t = std::max(point + 1, rise);
    }
    if (resetOpen) {
        closeReset();
    }
    flushWord();
    return units;
}

// --- nominal traffic reads as written ---

struct SpeedCase {
    const char* name;
    bool overdrive;
    uint32_t sampleRate;
};

void PrintTo(const SpeedCase& c, std::ostream* out) {
    *out << c.name;
}

const SpeedCase kSpeedCases[] = {
    {"StandardAt1MHz", false, 1000000},       {"StandardAtLowestRate", false, 400000},
    {"StandardAt2_7MHz", false, 2700000},     {"OverdriveAt10MHz", true, 10000000},
    {"OverdriveAtLowestRate", true, 2000000}, {"OverdriveAt3_3MHz", true, 3300000},
};

class OneWireSpeedTest : public OneWireDecoderTest,
                         public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(OneWireSpeedTest, NominalTrafficReadsAsWritten) {
    const SpeedCase& c = GetParam();
    const OneWireTiming timing = NominalOneWireTiming(c.sampleRate, c.overdrive);
    const uint32_t resetSpan = timing.resetLow + timing.resetHigh;
    TestCapture capture = IdleCapture(4 * resetSpan + 80 * timing.slot, c.sampleRate);
    std::vector<Unit> expected;
    uint32_t at = 3;
    const auto reset = [&](bool presence) {
        const uint32_t last = presence
                                  ? at + timing.resetLow + timing.presenceDelay + timing.presenceLow
                                  : at + timing.resetLow;
        expected.push_back({presence ? QUOR_RECORD_RESET_PRESENCE : QUOR_RECORD_RESET_NO_PRESENCE,
                            presence ? "RP" : "R", at, last - at});
        at = WriteOneWireReset(capture, kData, at, timing, presence);
    };
    // The sampling point of a slot: its last sample when it reads 1, else the low pulse's.
    const uint64_t samplingTenths = c.overdrive ? 20 : 150;
    const uint32_t sampling =
        static_cast<uint32_t>((samplingTenths * c.sampleRate + 9999999u) / 10000000u - 1);
    const auto bits = [&](uint32_t value, uint32_t count) {
        const uint32_t lastFall = at + (count - 1) * timing.slot;
        const bool lastOne = ((value >> (count - 1)) & 1u) != 0;
        const uint32_t last = lastFall + (lastOne ? sampling : timing.zeroLow - 1);
        expected.push_back({count == 8 ? QUOR_RECORD_DATA : QUOR_RECORD_INCOMPLETE_WORD, Hex(value),
                            at, last - at + 1});
        at = WriteOneWireBits(capture, kData, at, timing, value, count);
    };
    reset(true);
    for (uint32_t value : {0xCCu, 0x44u, 0x00u, 0xFFu, 0xA5u, 0x5Au}) {
        bits(value, 8);
    }
    bits(0x5, 3);
    reset(false);
    bits(0x33, 8);
    bits(0x80, 8);
    reset(true);
    ConfigureOneWire(kData, c.overdrive);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    ExpectRecords(decoded.records, expected);
    // The reference reader agrees with the writer too, so that the random traffic below
    // compares with a reader that reads 1-Wire.
    ExpectRecords(decoded.records, ReadReference(capture, c.overdrive));
}

// --- random traffic, in and out of the standard's figures ---

// Ranges of the random traffic, in microseconds.
struct TrafficRanges {
    OneWireRanges pulses;
    double longLow; // a line held low far beyond a reset
};

const TrafficRanges kStandardRanges{
    {{400, 900}, {2, 90}, {20, 260}, {380, 700}, {1, 14}, {16, 120}, {60, 130}}, 20000};
const TrafficRanges kOverdriveRanges{
    {{36, 90}, {0.5, 12}, {2, 26}, {36, 80}, {0.5, 1.9}, {2.1, 16}, {6, 18}}, 2000};

class OneWireRandomTest : public OneWireDecoderTest,
                          public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(OneWireRandomTest, RandomTrafficReadsAsTheReferenceReadsIt) {
    const SpeedCase& c = GetParam();
    const TrafficRanges& ranges = c.overdrive ? kOverdriveRanges : kStandardRanges;
    const uint32_t rate = c.sampleRate;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed * 7919 + rate);
        const auto pick = [&](const double(&range)[2]) {
            return PickOneWireSamples(range, rate, random);
        };
        const auto chance = [&](uint32_t percent) { return random() % 100 < percent; };
        const uint32_t count = OneWireSamples(c.overdrive ? 30000 : 250000, rate);
        TestCapture capture = IdleCapture(count, rate);
        // Sometimes the capture begins inside a low pulse.
        if (chance(30)) {
            WriteOneWireLow(capture, kData, 0, pick(ranges.pulses.resetLow) / (chance(50) ? 4 : 1));
        }
        uint32_t at = OneWireSamples(c.overdrive ? 100 : 1000, rate);
        while (at < count) {
            if (chance(15)) {
                const uint32_t resetLow = chance(10) ? OneWireSamples(ranges.longLow, rate)
                                                     : pick(ranges.pulses.resetLow);
                WriteOneWireLow(capture, kData, at, resetLow);
                at += resetLow;
                if (chance(75)) {
                    WriteOneWireLow(capture, kData, at + pick(ranges.pulses.presenceDelay),
                                    pick(ranges.pulses.presenceLow));
                }
                at += pick(ranges.pulses.resetHigh);
                continue;
            }
            // A slot: low for a 1 or a 0, then high to the end of the slot, sometimes with
            // ringing after the release.
            const uint32_t low =
                chance(50) ? pick(ranges.pulses.oneLow) : pick(ranges.pulses.zeroLow);
            const uint32_t slot =
                std::max<uint32_t>(low + 1 + random() % 3, pick(ranges.pulses.slot));
            WriteOneWireLow(capture, kData, at, low);
            if (chance(10) && low + 3 < slot) {
                WriteOneWireLow(capture, kData, at + low + 1 + random() % (slot - low - 2), 1);
            }
            at += slot;
        }
        // Sometimes the capture ends inside a low pulse.
        if (chance(50)) {
            WriteOneWireLow(capture, kData, count - 1 - random() % 100, count);
        }
        ConfigureOneWire(kData, c.overdrive);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        const std::vector<Unit> expected = ReadReference(capture, c.overdrive);
        ASSERT_GT(expected.size(), 20u);
        ExpectRecords(decoded.records, expected);
        if (HasFailure()) {
            return;
        }
    }
}

// Noise of every pulse length on short and long captures: records stay inside the capture
// and read as the reference reads them.
TEST_P(OneWireRandomTest, NoiseStaysInsideTheCapture) {
    const SpeedCase& c = GetParam();
    std::mt19937 random(c.sampleRate);
    for (uint32_t count : {1u, 2u, 17u, 300u, 5000u, 60000u}) {
        SCOPED_TRACE("samples " + std::to_string(count));
        TestCapture capture = IdleCapture(count, c.sampleRate);
        // Pulses of 1 sample to about twice a reset, levels at random.
        const uint32_t longest = OneWireSamples(c.overdrive ? 100 : 1000, c.sampleRate);
        for (uint32_t at = 0; at < count;) {
            const uint32_t length = 1 + random() % (random() % 4 == 0 ? longest : 20);
            SetLevel(capture, kData, at, at + length, random() % 2 == 0);
            at += length;
        }
        ConfigureOneWire(kData, c.overdrive);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        for (const DecodedRecord& record : decoded.records) {
            ASSERT_GE(LengthOf(record), 1u) << Describe(record);
            ASSERT_LE(uint64_t{StartOf(record)} + LengthOf(record), count) << Describe(record);
        }
        ExpectRecords(decoded.records, ReadReference(capture, c.overdrive));
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, OneWireSpeedTest, ::testing::ValuesIn(kSpeedCases),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Speeds, OneWireRandomTest, ::testing::ValuesIn(kSpeedCases),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                             return std::string(info.param.name);
                         });

// --- edge cases: written by hand, with the records they must give ---

// Standard speed at 1 MHz (a sample a microsecond; sampling point 14 samples after a fall)
// or overdrive at 10 MHz (ten samples a microsecond; sampling point 19 samples).
struct EdgeCase {
    const char* name;
    bool overdrive;
    uint32_t sampleCount;
    // Writes the line (idle high already) and answers the records it must give.
    std::function<std::vector<Unit>(TestCapture& capture)> write;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.name;
}

class OneWireEdgeTest : public OneWireDecoderTest,
                        public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(OneWireEdgeTest, GivesTheRecordsOfTheRules) {
    const EdgeCase& c = GetParam();
    TestCapture capture = IdleCapture(c.sampleCount, c.overdrive ? 10000000 : 1000000);
    const std::vector<Unit> expected = c.write(capture);
    ConfigureOneWire(kData, c.overdrive);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    ExpectRecords(decoded.records, expected);
    // The reference reader follows the same rules.
    ExpectRecords(decoded.records, ReadReference(capture, c.overdrive));
}

const OneWireTiming kStandard = NominalOneWireTiming(1000000, false);
const OneWireTiming kOverdrive = NominalOneWireTiming(10000000, true);

// A reset at 100 answered 30 us after its release by a 120 us presence (standard speed).
constexpr Unit kStandardReset{QUOR_RECORD_RESET_PRESENCE, "RP", 100, 480 + 30 + 120};
// Slots from 1060 on (100 + 480 + 480), 70 samples apart.
constexpr uint32_t kFirstSlot = 1060;

// A byte from `start` at standard speed: it ends at the last slot's sampling point (a 1) or
// at its low pulse's last sample (a 0).
Unit StandardByte(uint32_t value, uint32_t start, uint32_t bits = 8) {
    const bool lastOne = ((value >> (bits - 1)) & 1u) != 0;
    const uint32_t length = (bits - 1) * 70 + (lastOne ? 15 : 60);
    return {bits == 8 ? QUOR_RECORD_DATA : QUOR_RECORD_INCOMPLETE_WORD, Hex(value), start, length};
}

const EdgeCase kEdgeCases[] = {
    {"ResetInTheMiddleOfAByte", false, 6000,
     [](TestCapture& capture) {
         uint32_t at = WriteOneWireReset(capture, kData, 100, kStandard, true);
         at = WriteOneWireBits(capture, kData, at, kStandard, 0x5, 3); // 1, 0, 1
         WriteOneWireReset(capture, kData, at + 100, kStandard, true);
         WriteOneWireBits(capture, kData, at + 100 + 960, kStandard, 0x96);
         return std::vector<Unit>{kStandardReset,
                                  StandardByte(0x5, kFirstSlot, 3),
                                  {QUOR_RECORD_RESET_PRESENCE, "RP", 1370, 630},
                                  StandardByte(0x96, 2330)};
     }},
    {"LineHeldLowIsOneReset", false, 40000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 30000);
         WriteOneWireLow(capture, kData, 30130, 100); // the presence, 30 us after the release
         WriteOneWireBits(capture, kData, 30600, kStandard, 0x3C);
         return std::vector<Unit>{{QUOR_RECORD_RESET_PRESENCE, "RP", 100, 30130}, // to 30229
                                  StandardByte(0x3C, 30600)};
     }},
    {"LineLowToTheCapturesEnd", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireBits(capture, kData, 100, kStandard, 0xF0);
         WriteOneWireLow(capture, kData, 1000, 2000);
         return std::vector<Unit>{StandardByte(0xF0, 100),
                                  {QUOR_RECORD_RESET_NO_PRESENCE, "R", 1000, 2000}};
     }},
    {"ShortestReset", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 384);
         WriteOneWireBits(capture, kData, 1000, kStandard, 0x81);
         return std::vector<Unit>{{QUOR_RECORD_RESET_NO_PRESENCE, "R", 100, 384},
                                  StandardByte(0x81, 1000)};
     }},
    {"JustTooShortForAResetIsAZeroSlot", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 383);
         WriteOneWireBits(capture, kData, 500, kStandard, 0x7F, 7);
         return std::vector<Unit>{{QUOR_RECORD_DATA, "FE", 100, 400 + 6 * 70 + 15}};
     }},
    {"PresenceTooShort", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 480);
         WriteOneWireLow(capture, kData, 610, 47); // 48 us would do
         WriteOneWireBits(capture, kData, kFirstSlot, kStandard, 0x55);
         return std::vector<Unit>{{QUOR_RECORD_RESET_NO_PRESENCE, "R", 100, 480},
                                  StandardByte(0x55, kFirstSlot)};
     }},
    {"ShortestPresence", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 480);
         WriteOneWireLow(capture, kData, 610, 48);
         WriteOneWireBits(capture, kData, kFirstSlot, kStandard, 0x55);
         return std::vector<Unit>{{QUOR_RECORD_RESET_PRESENCE, "RP", 100, 558},
                                  StandardByte(0x55, kFirstSlot)};
     }},
    {"PresenceTooLateIsNoPresenceAndNoSlot", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 480);
         WriteOneWireLow(capture, kData, 580 + 76, 120); // 75 us would do
         WriteOneWireBits(capture, kData, kFirstSlot, kStandard, 0xAA);
         return std::vector<Unit>{{QUOR_RECORD_RESET_NO_PRESENCE, "R", 100, 480},
                                  StandardByte(0xAA, kFirstSlot)};
     }},
    {"LatestPresence", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 480);
         WriteOneWireLow(capture, kData, 580 + 75, 120);
         WriteOneWireBits(capture, kData, kFirstSlot, kStandard, 0xAA);
         return std::vector<Unit>{{QUOR_RECORD_RESET_PRESENCE, "RP", 100, 675},
                                  StandardByte(0xAA, kFirstSlot)};
     }},
    {"GlitchBeforeThePresence", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 480);
         WriteOneWireLow(capture, kData, 582, 2);
         WriteOneWireLow(capture, kData, 610, 120);
         WriteOneWireBits(capture, kData, kFirstSlot, kStandard, 0x01);
         return std::vector<Unit>{kStandardReset, StandardByte(0x01, kFirstSlot)};
     }},
    {"ResetDuringTheAnswerIsAResetOfItsOwn", false, 4000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 480);
         WriteOneWireReset(capture, kData, 700, kStandard, true);
         WriteOneWireBits(capture, kData, 1660, kStandard, 0x0F);
         return std::vector<Unit>{{QUOR_RECORD_RESET_NO_PRESENCE, "R", 100, 480},
                                  {QUOR_RECORD_RESET_PRESENCE, "RP", 700, 630},
                                  StandardByte(0x0F, 1660)};
     }},
    {"RingingBeforeTheSamplingPointStaysInItsSlot", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireBits(capture, kData, 100, kStandard, 0xFF);
         for (uint32_t slot = 0; slot < 8; slot += 2) {
             WriteOneWireLow(capture, kData, 100 + 70 * slot + 8, 1); // 1 us after the release
             WriteOneWireLow(capture, kData, 100 + 70 * slot + 10, 2);
         }
         return std::vector<Unit>{StandardByte(0xFF, 100)};
     }},
    {"ResetLowSinceTheCapturesStart", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 0, 400);
         WriteOneWireLow(capture, kData, 420, 100);
         WriteOneWireBits(capture, kData, 900, kStandard, 0x99);
         return std::vector<Unit>{{QUOR_RECORD_RESET_PRESENCE, "RP", 0, 520},
                                  StandardByte(0x99, 900)};
     }},
    {"ShortLowSinceTheCapturesStartIsNoSlot", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 0, 50);
         WriteOneWireBits(capture, kData, 100, kStandard, 0x99);
         return std::vector<Unit>{StandardByte(0x99, 100)};
     }},
    {"BitsCutOffByTheCapturesEnd", false, 100 + 3 * 70 + 14,
     [](TestCapture& capture) {
         // The fourth slot's sampling point would be the sample after the last.
         WriteOneWireBits(capture, kData, 100, kStandard, 0x6, 4);
         return std::vector<Unit>{StandardByte(0x6, 100, 3)};
     }},
    {"LastSlotSampledAtTheCapturesLastSample", false, 100 + 7 * 70 + 15,
     [](TestCapture& capture) {
         WriteOneWireBits(capture, kData, 100, kStandard, 0x80);
         return std::vector<Unit>{{QUOR_RECORD_DATA, "80", 100, 7 * 70 + 15}};
     }},
    {"OverdriveTraffic", true, 6000,
     [](TestCapture& capture) {
         // Reset 700 samples, presence 25 after the release for 100; slots of 100 samples
         // from 1000 + 700 + 485, sampled 19 samples after their fall.
         const uint32_t at = WriteOneWireReset(capture, kData, 1000, kOverdrive, true);
         WriteOneWireBits(capture, kData, at, kOverdrive, 0x3A);
         return std::vector<Unit>{{QUOR_RECORD_RESET_PRESENCE, "RP", 1000, 825},
                                  {QUOR_RECORD_DATA, "3A", at, 7 * 100 + 75}};
     }},
    {"StandardResetInOverdriveIsOneReset", true, 12000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 1000, 4800);
         WriteOneWireLow(capture, kData, 5830, 100);
         WriteOneWireBits(capture, kData, 6400, kOverdrive, 0xC5);
         return std::vector<Unit>{{QUOR_RECORD_RESET_PRESENCE, "RP", 1000, 4930},
                                  {QUOR_RECORD_DATA, "C5", 6400, 7 * 100 + 20}};
     }},
    {"OverdriveLimits", true, 12000,
     [](TestCapture& capture) {
         // A 38.3 us low is a 0; 38.4 us is a reset, whose 6.3 us answer is too short; a
         // 6.4 us one 10 us after the next reset is the presence, 10.1 us is too late.
         WriteOneWireLow(capture, kData, 1000, 383);
         WriteOneWireBits(capture, kData, 1500, kOverdrive, 0x7F, 7);
         WriteOneWireLow(capture, kData, 3000, 384);
         WriteOneWireLow(capture, kData, 3400, 63);
         WriteOneWireLow(capture, kData, 5000, 500);
         WriteOneWireLow(capture, kData, 5600, 64);
         WriteOneWireLow(capture, kData, 7000, 500);
         WriteOneWireLow(capture, kData, 7601, 64);
         return std::vector<Unit>{{QUOR_RECORD_DATA, "FE", 1000, 500 + 6 * 100 + 20},
                                  {QUOR_RECORD_RESET_NO_PRESENCE, "R", 3000, 384},
                                  {QUOR_RECORD_RESET_PRESENCE, "RP", 5000, 664},
                                  {QUOR_RECORD_RESET_NO_PRESENCE, "R", 7000, 500}};
     }},
    {"OverdriveResetAtStandardSpeedIsAZeroSlot", false, 3000,
     [](TestCapture& capture) {
         WriteOneWireLow(capture, kData, 100, 70);
         return std::vector<Unit>{{QUOR_RECORD_INCOMPLETE_WORD, "00", 100, 70}};
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, OneWireEdgeTest, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(info.param.name);
                         });

// --- display formats ---

struct FormatCase {
    uint32_t format;
    const char* byte;       // 0x41
    const char* incomplete; // 3 bits, 0b101
};

class OneWireFormatTest : public OneWireDecoderTest,
                          public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OneWireFormatTest, ValuesInTheDisplayFormatResetsAlike) {
    const FormatCase& c = GetParam();
    TestCapture capture = IdleCapture(6000, 1000000);
    uint32_t at = WriteOneWireReset(capture, kData, 100, kStandard, true);
    at = WriteOneWireBits(capture, kData, at, kStandard, 0x41);
    at = WriteOneWireBits(capture, kData, at, kStandard, 0x5, 3);
    WriteOneWireReset(capture, kData, at, kStandard, false);
    ConfigureOneWire(kData, false, c.format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    ASSERT_EQ(decoded.records.size(), 4u);
    EXPECT_EQ(ValueOf(decoded.records[0]), "RP");
    EXPECT_EQ(ValueOf(decoded.records[1]), c.byte);
    EXPECT_EQ(ValueOf(decoded.records[2]), c.incomplete);
    EXPECT_EQ(ValueOf(decoded.records[3]), "R");
    for (const DecodedRecord& record : decoded.records) {
        EXPECT_EQ(record.text, c.format) << Describe(record);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, OneWireFormatTest,
                         ::testing::Values(FormatCase{QUOR_FORMAT_HEX, "41", "05"},
                                           FormatCase{QUOR_FORMAT_DECIMAL, "65", "5"},
                                           FormatCase{QUOR_FORMAT_BINARY, "01000001", "101"},
                                           FormatCase{QUOR_FORMAT_ASCII, "A", "05"}));

// --- set-ups that cannot decode, and the lowest rates that can ---

struct SetupCase {
    const char* name;
    bool overdrive;
    uint32_t sampleRate;
    uint32_t data; // 0-based channel, kNoLine for none
    int32_t result;
};

void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << c.name;
}

class OneWireSetupTest : public OneWireDecoderTest,
                         public ::testing::WithParamInterface<SetupCase> {};

TEST_P(OneWireSetupTest, RefusedSlotDecodesNothingAndOthersStillDo) {
    const SetupCase& c = GetParam();
    TestCapture capture = IdleCapture(20000, c.sampleRate);
    const OneWireTiming timing =
        NominalOneWireTiming(std::max<uint32_t>(c.sampleRate, 1), c.overdrive);
    const uint32_t at = WriteOneWireReset(capture, kData, 10, timing, true);
    WriteOneWireBits(capture, kData, at, timing, 0x42);
    // A UART slot on another line decodes whatever the 1-Wire slot does.
    constexpr uint32_t kUartLine = 6;
    SetLevel(capture, kUartLine, 0, 20000, true);
    const UartFormat uart{9600, 8, 1, 2};
    const bool uartDecodes = c.sampleRate >= uart.baud;
    if (uartDecodes) {
        WriteUartFrame(capture, kUartLine, uart, 5, 0x55);
    }
    ConfigureUart(kUartLine, kNoLine, uart);
    QUOR_EXP_setInterpreter(kUartInterpreterNumber, 2, 1);
    ConfigureOneWire(c.data, c.overdrive);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, c.result);
    size_t oneWire = 0;
    for (const DecodedRecord& record : decoded.records) {
        oneWire += record.color == kColor ? 1 : 0;
    }
    EXPECT_EQ(oneWire, c.result == QUOR_OK ? 2u : 0u);
    if (uartDecodes) {
        EXPECT_EQ(decoded.records.size() - oneWire, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, OneWireSetupTest,
    ::testing::Values(
        SetupCase{"StandardRateZero", false, 0, kData, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        SetupCase{"OverdriveRateZero", true, 0, kData, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        SetupCase{"StandardBelow400kHz", false, 399999, kData, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        SetupCase{"OverdriveBelow2MHz", true, 1999999, kData, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        SetupCase{"OverdriveAtAStandardRate", true, 1000000, kData,
                  QUOR_ERR_INCONSISTENT_CONFIGURATION},
        SetupCase{"DataUnset", false, 1000000, kNoLine, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        SetupCase{"DataBeyondTheCapture", false, 1000000, 8, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        SetupCase{"StandardAt400kHz", false, 400000, kData, QUOR_OK},
        SetupCase{"OverdriveAt2MHz", true, 2000000, kData, QUOR_OK}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

} // namespace
