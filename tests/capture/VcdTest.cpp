// Value change dumps written by hand for the odd cases: scopes, vectors, shared identifiers,
// x and z, initial values, rates from the timestamps, resampling, and the refusals.
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two scopes that both hold a `clk`, a vector in each bit order, one without a range, a real
// variable, and an identifier two variables share.
const std::string kDefinitions = "$date today $end\n"
                                 "$version by hand $end\n"
                                 "$comment odd cases $end\n"
                                 "$timescale 10 ns $end\n"
                                 "$scope module top $end\n"
                                 "$var wire 1 ! clk $end\n"
                                 "$var wire 4 \" bus [3:0] $end\n"
                                 "$scope module inner $end\n"
                                 "$var wire 1 # clk $end\n"
                                 "$var reg 2 $ pair [0:1] $end\n"
                                 "$var real 64 % level $end\n"
                                 "$var wire 1 ! alias $end\n"
                                 "$var wire 2 & w $end\n"
                                 "$upscope $end\n"
                                 "$upscope $end\n"
                                 "$enddefinitions $end\n";

const std::vector<std::string> kNames{"top.clk", "bus[0]",        "bus[1]",  "bus[2]",
                                      "bus[3]",  "top.inner.clk", "pair[0]", "pair[1]",
                                      "alias",   "w[0]",          "w[1]"};

TEST(Vcd, ReadsScopesVectorsSharedIdentifiersAndInitialValuesWithOrWithoutDumpvars) {
    const std::string changes = "#2 1! b11 \"\n#4 0! z#\n#6\n";
    const std::vector<std::string> dumps{
        kDefinitions + "0! b1010 \" x# b01 $ r1.5 % b10 &\n#0\n" + changes,
        kDefinitions + "#0\n$dumpvars\n0!\nb1010 \"\nx#\nb01 $\nr1.5 %\nb10 &\n$end\n" + changes};
    for (const std::string& dump : dumps) {
        const CaptureReading reading = ReadBytes(dump, "odd.vcd");
        ASSERT_EQ(reading.failure.message, "");
        EXPECT_EQ(reading.format, CaptureFormat::kVcd);
        const Capture& capture = reading.capture;
        EXPECT_EQ(capture.channelNames, kNames);
        // Timestamps 2 units of 10 ns apart: 50 MHz; #6 ends the dump after three samples.
        EXPECT_EQ(capture.sampleRate, 50000000u);
        ASSERT_EQ(capture.info.sampleCount, 3u);
        EXPECT_EQ(capture.info.bytesPerSample, 2u);
        const std::vector<std::string> levels{"010", "011", "111", "000", "100", "000",
                                              "000", "111", "010", "000", "111"};
        for (uint32_t channel = 0; channel < kNames.size(); ++channel) {
            EXPECT_EQ(LevelsOf(capture, channel), levels[channel]) << kNames[channel];
        }
        EXPECT_EQ(reading.warnings,
                  (std::vector<std::string>{"odd.vcd: real variable level skipped",
                                            "odd.vcd: 2 x or z levels read as 0"}));
    }
}

struct RateCase {
    const char* name;
    std::string dump;
    uint32_t sampleRate; // given; 0: from the timestamps
    uint32_t expectedRate;
    std::string expectedLevels;
    std::vector<std::string> warnings;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

class VcdRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(VcdRate, PutsEveryChangeOnASample) {
    const RateCase& c = GetParam();
    CaptureReadOptions options;
    options.sampleRate = c.sampleRate;
    const CaptureReading reading = ReadBytes(c.dump, "r.vcd", options);
    ASSERT_EQ(reading.failure.message, "");
    EXPECT_EQ(reading.capture.sampleRate, c.expectedRate);
    EXPECT_EQ(LevelsOf(reading.capture, 0), c.expectedLevels);
    EXPECT_EQ(reading.warnings, c.warnings);
}

std::string Dump(const std::string& timescale, const std::string& changes) {
    return "$timescale " + timescale + " $end\n$var wire 1 ! a $end\n$enddefinitions $end\n" +
           changes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VcdRate,
    ::testing::Values(
        // A femtosecond timescale and changes 5 ns apart: 200 MHz, not 10^15 a second.
        RateCase{"FineTimescale",
                 Dump("1fs", "#0 1!\n#5000000 0!\n#15000000 1!\n#20000000\n"),
                 0,
                 200000000,
                 "1001",
                 {}},
        RateCase{"StartsLate", Dump("1 us", "#1000 1!\n#1002 0!\n#1006\n"), 0, 500000, "100", {}},
        RateCase{"RoundedRate",
                 Dump("1 ns", "#0 1!\n#3 0!\n#6\n"),
                 0,
                 333333333,
                 "10",
                 {"r.vcd: a sample every 3 ns is a sample rate rounded to 333333333 Hz"}},
        RateCase{"EndsWithAChange", Dump("1 ms", "#0 1!\n#2 0!\n"), 0, 500, "10", {}},
        // Resampled to 1 MHz, a change lands on the first sample at or after it: the pulse
        // from 1.5 us to 1.6 us falls between samples.
        RateCase{"Resampled",
                 Dump("100 ns", "#0 0!\n#15 1!\n#16 0!\n#25 1!\n#50 0!\n#60\n"),
                 1000000,
                 1000000,
                 "000110",
                 {"r.vcd: 1 pulses shorter than a sample at 1000000 Hz are not in the samples"}},
        RateCase{"VcdClose", Dump("1 s", "#0 1!\n#1 0!\n$vcdclose #4 $end\n"), 0, 1, "1000", {}}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    std::string dump;
    CaptureProblem problem;
    std::string message; // after "b.vcd: "
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class VcdRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(VcdRefused, SaysWhereAndWhat) {
    const RefusedCase& c = GetParam();
    const CaptureReading reading = ReadBytes(c.dump, "b.vcd");
    EXPECT_EQ(reading.failure.problem, c.problem);
    EXPECT_EQ(reading.failure.message, "b.vcd: " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VcdRefused,
    ::testing::Values(
        RefusedCase{"TimeGoesBack", Dump("1 ns", "#0 1!\n#5 0!\n#4 1!\n"), CaptureProblem::kCorrupt,
                    "line 6: time #4 goes back (after #5)"},
        RefusedCase{"Undeclared", Dump("1 ns", "#0 1?\n"), CaptureProblem::kCorrupt,
                    "line 4: identifier \"?\" was not declared"},
        RefusedCase{"BadValue", Dump("1 ns", "#0 b1q0 !\n"), CaptureProblem::kCorrupt,
                    "line 4: bad value \"1q0\""},
        RefusedCase{"BadTime", Dump("1 ns", "#0 1!\n#1e3 0!\n"), CaptureProblem::kCorrupt,
                    "line 5: bad time \"#1e3\""},
        RefusedCase{"BadTimescale", Dump("1 week", "#0 1!\n"), CaptureProblem::kCorrupt,
                    "line 1: bad $timescale \"1week\""},
        RefusedCase{"NotAChange", Dump("1 ns", "#0 1!\nhello\n"), CaptureProblem::kCorrupt,
                    "line 5: \"hello\" is not a value change or time"},
        RefusedCase{"EndsInTheDefinitions", "$timescale 1 ns $end\n$var wire 1 ! a",
                    CaptureProblem::kCorrupt, "ends inside $var (truncated?)"},
        RefusedCase{"NoWires",
                    "$timescale 1 ns $end\n$var real 64 ! r $end\n$enddefinitions $end\n",
                    CaptureProblem::kCorrupt, "declares no wires (no $var of a bit or vector)"},
        // A fuzz finding: a few bytes declaring a vector of 59 million bits.
        RefusedCase{"TooManyChannels",
                    "$timescale 1 ns $end\n$var wire 59453875 ! a $end\n$enddefinitions $end\n",
                    CaptureProblem::kLayoutDoesNotFit, "declares more than 1048576 channels"},
        RefusedCase{"RateBeyond32Bits", Dump("1 ps", "#0 1!\n#1 0!\n#2\n"),
                    CaptureProblem::kLayoutDoesNotFit,
                    "its timestamps lie 1 ps apart: 1000000000000 samples a second, more than "
                    "the library's 4294967295; resample to a lower rate"},
        RefusedCase{"MoreThan32BitSamples", Dump("1 ns", "#0 1!\n#1 0!\n#10000000000\n"),
                    CaptureProblem::kTooManySamples,
                    "10000000000 samples at 1000000000 Hz over 10 s, more than the library's "
                    "4294967295; resample to at most 429496729 samples a second"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

} // namespace
