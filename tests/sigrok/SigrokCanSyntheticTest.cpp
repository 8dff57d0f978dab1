// CAN captures made here, decoded by our library and by sigrok-cli: base and extended, data
// and remote frames with random contents at several bit rates, down to two samples a bit,
// and CAN FD frames of every length with and without a bit rate switch.
#include "CanCompare.h"
#include "CanLines.h"
#include "SigrokFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct SigrokCanCase {
    const char* name;
    uint32_t bitrate;
    uint32_t sampleRate;
};

void PrintTo(const SigrokCanCase& c, std::ostream* out) {
    *out << c.name;
}

using SigrokCanTest = SigrokFixtureOf<::testing::TestWithParam<SigrokCanCase>>;

TEST_P(SigrokCanTest, RandomFramesDecodeAlike) {
    const SigrokCanCase& c = GetParam();
    const uint32_t rx = 1;
    std::mt19937 random(c.bitrate);
    const CanClock clock{c.sampleRate, c.bitrate, 0};
    const uint32_t frameCount = 24;
    TestCapture capture =
        MakeCapture(2, CanBoundary(clock, 0, frameCount * 170 + 40), c.sampleRate);
    SetLevel(capture, rx, 0, capture.info.sampleCount, true);
    uint32_t next = CanBoundary(clock, 0, 11);
    for (uint32_t f = 0; f < frameCount; ++f) {
        CanFrame frame{};
        // Every kind in turn: base data, extended data, base remote, extended remote.
        frame.extended = f % 2 == 1;
        frame.remote = f % 4 >= 2;
        frame.id = static_cast<uint32_t>(random()) & (frame.extended ? 0x1FFFFFFFu : 0x7FFu);
        // sigrok-cli reads a length code above 8 as more bytes, and a remote frame's length
        // code as data bytes that follow: those frames stay out.
        frame.dlc = frame.remote ? 0 : static_cast<uint32_t>(random() % 9);
        if (!frame.remote) {
            for (uint32_t i = 0; i < frame.dlc; ++i) {
                frame.data.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0 : random()));
            }
        }
        const CanWire wire = BuildCanFrame(frame);
        next = CanBoundary(clock, WriteCanBits(capture, rx, clock, next, wire.levels),
                           3 + random() % 20);
    }
    ConfigureCan(rx, c.bitrate);
    QUOR_EXP_setInterpreter(kCanInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);
    const std::vector<Annotation> theirs =
        Sigrok(capture, {"D0", "RX"},
               "can:can_rx=RX:sample_point=75:nominal_bitrate=" + std::to_string(c.bitrate),
               kSigrokCanAnnotations);
    const std::vector<CanToken> tokens = SigrokCanTokens(theirs);
    EXPECT_GE(tokens.size(), frameCount * 3u);
    ExpectSameCanTokens(OurCanTokens(ours.records, rx + 1), tokens,
                        double(c.sampleRate) / c.bitrate);
}

INSTANTIATE_TEST_SUITE_P(Rates, SigrokCanTest,
                         ::testing::Values(SigrokCanCase{"At10k", 10000, 200000},
                                           SigrokCanCase{"At125k", 125000, 1000000},
                                           SigrokCanCase{"At500k", 500000, 5000000},
                                           SigrokCanCase{"At800kTwelveAndAHalf", 800000, 10000000},
                                           SigrokCanCase{"At1M", 1000000, 8000000},
                                           SigrokCanCase{"At250kTwoSamplesABit", 250000, 500000}),
                         [](const ::testing::TestParamInfo<SigrokCanCase>& info) {
                             return info.param.name;
                         });

} // namespace

namespace {

struct SigrokCanFdCase {
    const char* name;
    uint32_t bitrate;
    uint32_t dataBitrate;
    uint32_t sampleRate;
};

void PrintTo(const SigrokCanFdCase& c, std::ostream* out) {
    *out << c.name;
}

using SigrokCanFdTest = SigrokFixtureOf<::testing::TestWithParam<SigrokCanFdCase>>;

TEST_P(SigrokCanFdTest, RandomFdFramesDecodeAlike) {
    const SigrokCanFdCase& c = GetParam();
    const uint32_t rx = 1;
    std::mt19937 random(c.dataBitrate);
    const CanClock clock{c.sampleRate, c.bitrate, 0, c.dataBitrate};
    const uint32_t frameCount = 32;
    TestCapture capture =
        MakeCapture(2, CanBoundary(clock, 0, frameCount * 700 + 40), c.sampleRate);
    SetLevel(capture, rx, 0, capture.info.sampleCount, true);
    uint32_t next = CanBoundary(clock, 0, 11);
    for (uint32_t f = 0; f < frameCount; ++f) {
        CanFrame frame{};
        frame.extended = f % 2 == 1;
        frame.id = static_cast<uint32_t>(random()) & (frame.extended ? 0x1FFFFFFFu : 0x7FFu);
        frame.fd = true;
        // ESI stays dominant: sigrok-cli misreads a recessive ESI after a bit rate switch
        // (tests/captures/README.md).
        frame.brs = f % 4 != 0;
        frame.dlc = f % 16;
        for (uint32_t i = 0; i < CanFdDataBytes(frame.dlc); ++i) {
            frame.data.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0 : random()));
        }
        const CanWire wire = BuildCanFrame(frame);
        next = CanBoundary(clock, WriteCanWire(capture, rx, clock, next, wire), 3 + random() % 20);
    }
    ConfigureCan(rx, c.bitrate, QUOR_FORMAT_HEX, c.dataBitrate);
    QUOR_EXP_setInterpreter(kCanInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);
    const std::vector<Annotation> theirs =
        Sigrok(capture, {"D0", "RX"},
               "can:can_rx=RX:sample_point=75:nominal_bitrate=" + std::to_string(c.bitrate) +
                   ":fast_bitrate=" + std::to_string(c.dataBitrate),
               kSigrokCanAnnotations);
    const std::vector<CanToken> tokens = WithoutFdAckSlots(SigrokCanTokens(theirs));
    EXPECT_GE(tokens.size(), frameCount * 3u);
    ExpectSameCanTokens(WithoutFdAckSlots(OurCanTokens(ours.records, rx + 1)), tokens,
                        double(c.sampleRate) / c.bitrate);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SigrokCanFdTest,
    ::testing::Values(SigrokCanFdCase{"At500kAnd2M", 500000, 2000000, 20000000},
                      SigrokCanFdCase{"At1MAnd4M", 1000000, 4000000, 32000000}),
    [](const ::testing::TestParamInfo<SigrokCanFdCase>& info) { return info.param.name; });

} // namespace
